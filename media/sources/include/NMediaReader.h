#ifndef N_MEDIA_READER_H_INCLUDED
#define N_MEDIA_READER_H_INCLUDED

/* Reading a media source's pictures and sound.  Reader flags 0 hand out
   every sample in order as fast as they are read; nonzero ones (any value)
   pace them in real time from the Start: a sample is handed over no
   sooner than its time.  On the media session that is all: a sample that
   is late comes at once, and none is lost.  On the filter graph a sample
   (picture or sound buffer) that is ready only after its end (its time
   plus its duration; one without a duration ends as it begins) is
   dropped, unless none of its stream was handed over in the second
   before, so that a reader falling behind (a slow decode, a loaded
   machine, a caller taking a sample later than the next one's end)
   catches up with the clock.  A reader whose samples are ready in time
   loses none on either path.  A stream read over a URL (an RTSP camera) is
   paced by its sender, whose clock is not the reader's: each picture is
   handed over as it arrives, timed by its own RTP time stamp from the
   first picture on, however much slower or faster the sender runs than its
   stamps; with nonzero flags a picture that waited longer than its own
   duration since it arrived (the reader fell behind) is dropped, unless
   none was handed over in the second before.  A stream over a URL whose
   server closes the session's connection ends when the connection closes
   (within a second, unless its packets still come): the
   reader's thread reports -1 "The camera closed its RTSP stream" to the
   error-report callbacks and the reads end as for a stream that failed.
   A Start after such a stream, or after one that failed or fell silent,
   opens a new session (connect, DESCRIBE, SETUP, PLAY) and fails with
   that session's reason when it cannot be opened; it never succeeds on
   the session that is gone.  A failure a call returns is not printed.
   Times are 100-nanosecond counts, -1 when unknown.  Readers left open are
   freed when the media module is cleaned up.

   A reader reads through one of two paths, chosen by the source flags: the
   media session (flag 1 keeps to it; the default where it exists) or the
   filter graph (flag 2).  What follows holds on both unless it says which.
   The filter graph gives a video's rate as the nearest fraction with a
   denominator up to 9 (a 29.97 or 23.976 file as 30/1 or 24/1): a video
   reader over it numbers such a file's frames by that rate, so beyond some
   500 frames its indices name other pictures than over the media session,
   and its count may be one higher (NVideoReader.h).

   Threads.  Every function may be called from any thread, and from several
   at once.  The controls (Start, Stop, SetPosition, GetPosition, the
   format functions) take turns; a read waits for its sample without
   keeping them out, and a read waiting meanwhile gets its turn between
   two controls.  A file's pictures and its sound may be read on two
   threads, or on one in turn or in time order, and each arrives whole;
   one left untaken while the other is read on more than 8 s of the file
   (or 64 MiB) ahead of it makes the reads fail with -92.  While one
   thread reads:
   - SetPosition from another: the read waiting, or the next one, hands out
     the picture the seek lands on and the reader goes on from there; a
     picture handed out before the seek returned may still come first.
   - Stop from another: the waiting read returns NULL with success (or,
     on the media session, when a Start came first, the next picture).
   - GetPosition and GetState may be asked at any time.

   The end.  After the last picture (or sound buffer) of a stream the next
   read returns NULL with success, and so does every read after it; once
   every stream the reader reads has ended the reader stops (state 0).  The
   position then stands at the end of the last picture handed out.  Start
   again there stays at the end: the reads give NULL at once and the reader
   stops again.  A SetPosition after the end moves the reader, and Start
   reads from there; a SetPosition that comes after the last picture but
   before a read gave the end goes on without Start.

   Failures of a stream.  A read fails with -92 when its stream cannot go
   on: a file cut short ("The file is cut short: ..." where the file says
   it holds more than it does: an index, a RIFF size of any RIFF form
   (RIFX, RF64's and BW64's ds64 sizes, Wave64), an AIFF or AIFF-C FORM or
   'SSND' size, an AU header's data size, a CAF 'data' size, the file size
   an FLV's onMetaData gives, a Matroska size past its end, or a count of
   samples that the stream falls short of: a FLAC file's STREAMINFO total
   or an MP3's Xing, Info or VBRI frame count, less one frame for an MP3,
   as writers differ on whether the count takes in the frame that holds
   it; a last frame that holds fewer bytes than it needs, wherever the cut
   falls in it, falls short), a file that
   cannot be read on, a picture of another size, a stream that cannot be
   decoded, or one left untaken past the bound above.  Every picture and sound buffer decoded before the failure is
   handed out first; then every read of that stream fails the same way
   until Stop or Start.  A file whose stream failed cannot be read on from
   where it failed: once the reader stopped there (GetPosition 0), Stop
   and Start, or Start alone, read it again from its beginning, or from
   where a SetPosition meanwhile put it.  A file that says nothing of its
   length (MPEG-TS, MPEG-PS, Ogg, FLV or Matroska written live, a RIFF,
   AIFF, AU or CAF file whose sizes are a writer's placeholders, 0 or all
   ones) ends as a whole file does; one cut before its first whole picture
   hands out no picture.  A file cut short that cannot be opened without
   what it lost (an MP4 whose index was to come after the cut, also one
   whose data runs "to the end of the file" with no index before it; a
   FLAC cut in its metadata, or ending with it though STREAMINFO counts
   samples; an MP3 whose Xing, Info or VBRI frame counts frames, cut
   before the first whole one; a Matroska that ends before its first
   cluster though its segment runs past the end or its head states a
   duration) is refused with -92 and the same "The file
   is cut short: ..." on both paths when the reader is made.  A Matroska
   whose segment its writer never sized (written to a pipe, or a recording
   under way) shows a cut only by a cluster or other element whose size
   runs past the file's end: one that ends between two clusters cannot be
   told from a whole file that holds less than the duration its head
   states (a source that ended first, a picture that stopped changing, a
   trim), and is read as a whole file: its pictures, a length that is
   theirs (below) and the end with success, never -92 on a guess that it
   was cut.
   Chunks after a RIFF file's RIFF chunk are read as the file's (the
   pictures of a recording that ended before its writer sized its RIFF
   chunk, an index after a RIFF size that stops before it, an AVI's further
   RIFF parts); from the first bytes after it that hold no chunk (zeros a
   recorder pre-allocated, binary bytes a tool appended), or from a list
   after it that declares more than the file holds, the file is passed
   over, unread, whatever their size.  So are bytes between packets that
   hold none (zeros closing or within an MPEG-TS) up to the bound below:
   what the file and its decoders still hold before them is handed out.

   Length.  GetLength of a file is where its last picture or sound ends,
   in the reader's own time (which starts at the file's first picture or
   sound, however late the container starts it, or however early: a
   Matroska's blocks timed before its zero, which its clusters cannot
   hold, are read, timed and found by seeks as any others), the same on
   both paths:
   the length its container states (less the start where the container
   counts from its own zero: Matroska, MP4, FLV), or, where it states none
   or one a writer could not complete (Matroska, AVI or FLV written to a
   pipe, an AVI whose recording stopped before its index, any FLV; a
   Matroska whose segment is unsized states the duration its writer was
   told to record) or where
   the length is only guessed from packet times (MPEG-PS, MPEG-TS), where
   the file's packets end, a last picture without a time ending one frame
   after the one before.  A length counts only packets the reader reads, none
   among bytes it passes over (after a RIFF chunk, above).  A reader of a file's pictures alone (mediaTypes
   video) has the pictures' length: where its last picture ends, though the
   file's sound runs on after it.  Those packets are looked for in a bounded part of
   the file, so that a file of any size, whatever its bytes, opens in about
   the time and memory of a small one: zeros closing the file (a recorder's
   pre-allocated file) are passed over up to 64 MiB, a Matroska's Void
   elements (space its writer reserved for its index) by their size,
   unread, and the packets of at
   most the last 16 MiB before them are read, without decoding (of the
   whole file where it holds no more; of a larger one only in MPEG-PS,
   MPEG-TS, Matroska and FLV, whose packets carry their times wherever the
   file is entered).  Where that finds no end (a longer zero tail, a large
   MP3, AAC or raw H.264 stream without a stated length, a large AVI
   without its index) the length is unknown (-1), and the file still has
   a place on both paths: SetPosition takes any time from 0 on (past the
   file's end the reader ends) and lands as in any file (except where its
   pictures have no first time either: see Positions), and GetPosition
   answers as in any file, where the last sample handed out ends; Stop then Start reads on from where it
   stood, on the media session without a seek.  Making a reader of a file
   reads, besides that, at most 32 MiB for what its streams are, each time
   it opens the file (the filter graph opens it twice, the media session
   once or twice).  A file with a length has a position and seeks as any
   other.  A video reader counts its frames by the length.  Reading on
   through bytes that hold no packet (such a tail, whatever its length, or
   bytes of no known kind) looks through at most 8 MiB of them (twice
   the largest picture uncompressed, up to 288 MiB, where that is more:
   a file of large raw pictures holds that much in one packet), in about
   the time and memory a small file costs, and the file's packets end
   there: the reader ends as at the end of a whole file, or fails as for a
   file cut short where the file says it holds more.  A file whose packets
   go on after such a stretch is read up to it.  An MPEG-TS's own packets
   are never such bytes, though they hold no picture or sound: a
   constant-rate stream fills a gap in its pictures with null packets, its
   clock's packets and its tables, for as long as the gap lasts, and the
   pictures after the gap come, on both paths and in a video reader.  Stop, freeing the reader
   and cleaning the media module up end within a bound whatever the file,
   and a Stop never fails for a file that is only long: the filter graph,
   which reads ahead of the reader, ends a read that is looking through
   bytes that hold no packet instead of waiting for it, as freeing a
   reader on the media session does; a Stop on the media session waits at
   most for the rest of one such read.

   Positions.  SetPosition(t) on a file (0 <= t <= length, else -12) makes
   the next picture the one at or just after t, as ffmpeg decodes the file
   from its start (a seek into an open group of pictures decodes from the
   key picture before it, whose group the open one needs);
   sound goes on from t.  A position read back is never past the length,
   though the last sample handed out may end a little later (a sound
   frame's padding, rounding): the position then is the length.  So a
   position read back is one SetPosition takes.  SetPosition(0) goes back
   to the file's start: sound read again from 0 (SetPosition(0) on a
   stopped reader or a new one, then Start) is, sample for sample, what its
   first read gave, on both paths and whichever streams the reader reads,
   also where the file starts its sound before its pictures (sound a
   recorder started first; Opus timed before 0) and where a Matroska's
   blocks are timed before its zero: each buffer timed and with its
   duration, as in the first read.  A SetPosition to a time before the
   pictures start (in a file whose sound starts first) hands out the sound
   from that time on.  After a seek elsewhere
   each sound buffer is labelled with its own samples' time, to the unit
   the container times its packets in (a millisecond in Matroska).  With reader flags 0, GetPosition gives the end
   of the last picture handed out (the next picture's time; of the last
   sound buffer for a reader without pictures), or where SetPosition put
   the reader before a picture came: from the moment the read returned,
   whatever the reader's threads are still doing and however busy the
   machine.  A picture handed out without a time
   (the last ones of an AVI with B-frames, of an MPEG file cut short)
   leaves the position at the end of the last one that had one.  Stop on
   the way, then Start:
   - media session: goes on from the picture after the last one handed
     out, and GetPosition on the stopped reader names that picture's time;
   - filter graph: goes back to the start of the file (GetPosition 0).
   A control repeated changes nothing: Stop on a reader that stands still
   keeps its place and a position set meanwhile, SetPosition twice is one
   seek, and Start on a running reader fails with -7 on the media session
   and does nothing on the filter graph.
   A file whose length was not found and whose pictures have no first
   time (a large raw H.264 stream, timed only by counting from its start)
   has no times to seek by: SetPosition on it fails at once on both paths,
   running or not, with -7 ("Seeking is not supported for this file: its
   length was not found and its pictures carry no times to seek by") and
   leaves the reader as it was.
   Devices and streams have no position (-1); SetPosition does nothing
   there on the filter graph and fails with -7 on the media session
   ("Seeking is not support for this stream: a device or a network stream
   has no position to seek to"). */

#include <NImage.h>
#include <NMediaSource.h>
#include <NSoundBuffer.h>

typedef HNObject HNMediaReader;

N_BEGIN_C

N_API HNType NMediaReaderTypeOf(void) N_NOEXCEPT;

/* The reader reads its own copy of hMediaSource; reserved has no effect. */
N_API NResult NMediaReaderCreate(HNMediaSource hMediaSource, NMediaType mediaTypes, NUInt32 flags, NUInt32 reserved,
	HNMediaReader *phReader) N_NOEXCEPT;
N_API NResult NMediaReaderCreateFromFileA(const NAChar *szFileName, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) N_NOEXCEPT;
N_API NResult NMediaReaderCreateFromFile(const NWChar *szFileName, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) N_NOEXCEPT;
N_API NResult NMediaReaderCreateFromUrlA(const NAChar *szUrl, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) N_NOEXCEPT;
N_API NResult NMediaReaderCreateFromUrl(const NWChar *szUrl, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) N_NOEXCEPT;

/* The reader's own source, owned by the reader. */
N_API NResult NMediaReaderGetSource(HNMediaReader hReader, HNMediaSource *phSource) N_NOEXCEPT;
N_API NResult NMediaReaderGetMediaTypes(HNMediaReader hReader, NMediaType *pValue) N_NOEXCEPT;
N_API NResult NMediaReaderGetFlags(HNMediaReader hReader, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NMediaReaderStart(HNMediaReader hReader) N_NOEXCEPT;
N_API NResult NMediaReaderStop(HNMediaReader hReader) N_NOEXCEPT;
/* No reader pauses: after checking the handle this always fails with -5
   (not implemented), whatever the reader's state and path, and changes
   nothing.  Stop on the media session keeps the reader's place. */
N_API NResult NMediaReaderPause(HNMediaReader hReader) N_NOEXCEPT;
/* The next sample; NULL with success when the reader is not running or the
   stream ended.  Plain sound hands out the samples a plain WAV file of the
   same samples gives, on both paths, whatever byte order and sign its form
   stores them in (RIFX, AIFF, AIFF-C, AU and CAF: big-endian; 8-bit AIFF,
   AU and CAF: signed).  The time stamp and duration may be NULL.  These two keep
   the thread's error record as it was unless they fail.  A picture is
   handed out as it is coded, on both paths: a turn or mirror the container
   asks of a player (an MP4 track's matrix, a phone's portrait recording
   stored a quarter turn off) is not applied, and the format's width and
   height are the coded picture's; a caller that shows it upright turns it
   itself. */
N_API NResult NMediaReaderReadSound(HNMediaReader hReader, NLong *pTimeStamp, NLong *pDuration,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NMediaReaderReadImage(HNMediaReader hReader, NLong *pTimeStamp, NLong *pDuration,
	HNImage *phImage) N_NOEXCEPT;
/* 2 while running, else 0. */
N_API NResult NMediaReaderGetState(HNMediaReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NMediaReaderGetLength(HNMediaReader hReader, NLong *pValue) N_NOEXCEPT;
N_API NResult NMediaReaderGetPosition(HNMediaReader hReader, NLong *pValue) N_NOEXCEPT;
N_API NResult NMediaReaderSetPosition(HNMediaReader hReader, NLong value) N_NOEXCEPT;
/* The formats of one stream (mediaType 1 or 2, one the reader reads); the
   caller frees the array with NObjectFreeArray. */
N_API NResult NMediaReaderGetFormats(HNMediaReader hReader, NMediaType mediaType, HNMediaFormat **parhMediaFormats,
	NInt *pFormatCount) N_NOEXCEPT;
N_API NResult NMediaReaderGetCurrentFormat(HNMediaReader hReader, NMediaType mediaType,
	HNMediaFormat *phMediaFormat) N_NOEXCEPT;
N_API NResult NMediaReaderSetCurrentFormat(HNMediaReader hReader, NMediaType mediaType,
	HNMediaFormat hMediaFormat) N_NOEXCEPT;
/* The times of every picture of a file reader's video stream, read from
   the file's packets without decoding them, in the order the pictures are
   shown: the times NMediaReaderReadImage gives them, so that a seek to one
   finds its picture without reading those before it.  A picture whose
   packet is in the file but cannot be decoded keeps its time here; a gap
   in the times holds no picture.  Where the file stores decode times only
   (AVI) a picture's time is the decode time of the packet the decoder's
   reorder delay places after it, as the decoder gives it, and the last
   pictures, which the decoder gives untimed, are -1; where the packets'
   times cannot say that, every time is -1, one for each picture's packet.
   *pComplete is NFalse when the file ended before what it says it holds or
   could not be read on: the times are those of the packets read up to
   there.  The caller frees the array with NFree.  -7 for a reader without video, -6 for a device or
   a URL. */
N_API NResult NMediaReaderGetImageTimes(HNMediaReader hReader, NLong **parTimes, NInt *pTimeCount,
	NBool *pComplete) N_NOEXCEPT;

N_END_C

#endif
