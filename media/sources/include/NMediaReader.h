#ifndef N_MEDIA_READER_H_INCLUDED
#define N_MEDIA_READER_H_INCLUDED

/* Reading a media source's pictures and sound.  Reader flags 0 hand out
   every sample in order as fast as they are read; nonzero ones pace them in
   real time.  Times are 100-nanosecond counts, -1 when unknown.  Readers
   left open are freed when the media module is cleaned up. */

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
N_API NResult NMediaReaderPause(HNMediaReader hReader) N_NOEXCEPT;
/* The next sample; NULL with success when the reader is not running or the
   stream ended.  The time stamp and duration may be NULL.  These two keep
   the thread's error record as it was unless they fail. */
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
   (AVI) every time is -1, one for each picture's packet.  *pComplete is NFalse when
   the file ended before what it says it holds or could not be read on:
   the times are those of the packets read up to there.  The caller frees
   the array with NFree.  -7 for a reader without video, -6 for a device or
   a URL. */
N_API NResult NMediaReaderGetImageTimes(HNMediaReader hReader, NLong **parTimes, NInt *pTimeCount,
	NBool *pComplete) N_NOEXCEPT;

N_END_C

#endif
