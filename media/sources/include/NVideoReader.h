#ifndef N_VIDEO_READER_H_INCLUDED
#define N_VIDEO_READER_H_INCLUDED

/* A video file as numbered frames: its count, size and rate, and any frame
   by its index (the file seeks only when frame i is not the next picture).
   Frame i is the file's i-th picture as ffmpeg decodes it: the one at or
   just after the first picture's time plus i frame durations, whatever
   that first time (a file storing decode times only, AVI with B-frames,
   times it one or two frames after 0); the last pictures of such a file,
   which have no time, are read on to from the last frame a seek reaches.
   The count is the media reader's length (which covers the last picture,
   NMediaReader.h) divided by the frame duration.  A format without a
   usable rate counts as 30 frames a second.  A video reader remembers
   which frame comes next: one thread at a time reads its frames. */

#include <NMediaReader.h>

typedef HNObject HNVideoReader;

N_BEGIN_C

N_API HNType NVideoReaderTypeOf(void) N_NOEXCEPT;
/* A media reader of the file's video, which the video reader owns; a
   failed create frees it. */
N_API NResult NVideoReaderCreateFromFile(const NWChar *szFileName, HNVideoReader *phReader) N_NOEXCEPT;
N_API NResult NVideoReaderCreateFromFileA(const NAChar *szFileName, HNVideoReader *phReader) N_NOEXCEPT;
/* Starts hMediaReader and reads its first picture for that picture's
   time; it must have a length (-1 for live sources).  On success the video
   reader owns hMediaReader and frees it with itself; on any failure the
   caller still owns it (started, perhaps read from) and frees it. */
N_API NResult NVideoReaderCreateFromMediaReader(HNMediaReader hMediaReader, HNVideoReader *phReader) N_NOEXCEPT;
N_API NResult NVideoReaderGetFrameCount(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetWidth(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetHeight(HNVideoReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoReaderGetFrameRate(HNVideoReader hReader, NDouble *pValue) N_NOEXCEPT;
/* Frame frameIndex as a new image; NULL with success once the file ended. */
N_API NResult NVideoReaderReadFrame(HNVideoReader hReader, NInt frameIndex, HNImage *phFrame) N_NOEXCEPT;

N_END_C

#endif
