#ifndef N_VIDEO_READER_H_INCLUDED
#define N_VIDEO_READER_H_INCLUDED

/* A video file as numbered frames: its count, size and rate, and any
   frame by its index, read in any order.  Frame i stands at the target
   time first + i x frame duration, first being the first picture's time
   (a file storing decode times only, AVI with B-frames, times it one or
   two frames after 0), and is the picture on screen there, each picture
   counting from half a frame duration (truncated) before its start: the
   last picture, in the order shown, that starts at or before the target
   plus half a duration.  On a file of constant rate that is its i-th
   picture as ffmpeg decodes it, also where the container rounds times to
   milliseconds.  Across a gap in the times the picture before the gap
   stays (frames 50 to 74 of 100 pictures at 25/1 with 1 s missing after
   the 50th all show it); where pictures are dropped the one before stays,
   and where pictures come faster than the rate those between two targets
   are passed over, as ffmpeg's constant-rate output has them.  A picture
   without a time (the last ones of a file that stores decode times only)
   starts where the one before it ends.  The same index gives the same
   picture whether frames are read forward, backward or at random, on both
   paths (at one rate, below).  Reading frames in order reads on without
   seeking; any other frame seeks.  The count is the pictures' frame
   slots: the span from where the file's video stream starts (its
   container's first time, the same on both paths) to the media reader's
   length, over the duration, rounded to the nearest (so a length a
   container rounded down keeps its last frame).  Sound that starts before
   the pictures adds no frame, nor, for a media reader of the video alone,
   whose length is where the last picture ends (NMediaReader.h), sound that
   runs on after them; over a media reader of both the count runs to the
   end of the sound.  The last picture stays to the length, so every index
   within the count gives a picture, unless the file is cut short
   (NMediaReader.h: its length is what it states, its pictures end
   before): a frame past the end of its last picture fails as the media
   reader's read there does, with -92 "The file is cut short: ...", in
   whatever order frames are read, while the frames within its pictures
   read as in a whole file.  A Matroska whose segment is unsized (written
   to a pipe, a copy of a recording taken between two of its clusters) is
   counted by its pictures, whatever duration its head states: no frame
   lies past them, and its last frame is its last picture.  The rate is the media
   reader's current video format's; a format without a usable rate counts
   as 30 frames a second.  The filter graph gives a rate as the nearest
   fraction with a denominator up to 9 (29.97 as 30/1, 59.94 as 539/9), so
   a file at such a rate is numbered by that rate there: beyond some 500
   frames its indices name other pictures than on the media session.  A
   frame is the picture as coded, the width and height the coded
   picture's: a turn the container asks of a player (a phone's portrait
   recording, an MP4 track matrix of a quarter turn) is not applied
   (NMediaReader.h).  A
   video reader remembers where it stands and holds up to two pictures
   (the one shown and the next): one thread at a time reads its frames. */

#include <NMediaReader.h>

typedef HNObject HNVideoReader;

N_BEGIN_C

N_API HNType NVideoReaderTypeOf(void) N_NOEXCEPT;
/* A media reader of the file's video, which the video reader owns; a
   failed create frees it. */
N_API NResult NVideoReaderCreateFromFile(const NWChar *szFileName, HNVideoReader *phReader) N_NOEXCEPT;
N_API NResult NVideoReaderCreateFromFileA(const NAChar *szFileName, HNVideoReader *phReader) N_NOEXCEPT;
/* Starts hMediaReader and reads its first picture for that picture's
   time.  It must have a length: one without (-1: a live source, or a file
   whose end lies beyond the part of it looked through, NMediaReader.h)
   fails with -1 "Cannot retrieve file length: ..." saying so and what
   would help.  It must stand still: one already started, on either path,
   fails with -7 "Already capturing", as it has handed out pictures the
   video reader would number from.  On success the video
   reader owns hMediaReader and frees it with itself; on any failure the
   caller still owns it (started, perhaps read from) and frees it. */
N_API NResult NVideoReaderCreateFromMediaReader(HNMediaReader hMediaReader, HNVideoReader *phReader) N_NOEXCEPT;
N_API NResult NVideoReaderGetFrameCount(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetWidth(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetHeight(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetFrameRate(HNVideoReader hReader, NDouble *pValue) N_NOEXCEPT;
/* Frame frameIndex (0 .. count - 1) as a new image, which the caller
   frees; on failure *phFrame is NULL.  NULL with success only where the
   media reader gives no picture at all.  An index below 0 fails with -12
   "frameIndex is less than zero"; one not below the count (the count
   itself too) with -12 "frameIndex is greater than frame count: index i of
   n frames, which are numbered 0 to n - 1". */
N_API NResult NVideoReaderReadFrame(HNVideoReader hReader, NInt frameIndex, HNImage *phFrame) N_NOEXCEPT;

N_END_C

#endif
