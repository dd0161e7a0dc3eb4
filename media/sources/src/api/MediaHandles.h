#ifndef N_MEDIA_HANDLES_INTERNAL_H_INCLUDED
#define N_MEDIA_HANDLES_INTERNAL_H_INCLUDED

// What the media source and reader handles share inside the library.

#include <NMediaReader.h>

#include "MediaFramework.h"

// The process's combined framework; the first call brings the media
// module's deferred init about.
NResult NMediaFrameworkGet(IMediaFramework **ppFramework) noexcept;

// A new source handle over pSource; with ownsSource the handle deletes it.
// On failure the caller still owns pSource.
NResult NMediaSourceWrap(IMediaSource *pSource, bool ownsSource, HNMediaSource *phSource) noexcept;
IMediaSource *NMediaSourceOf(HNMediaSource hSource) noexcept;

// Where a file reader's pictures start, in its length's time
// (IMediaReader::GetPicturesStart); -1 where not known.
NResult NMediaReaderGetPicturesStart(HNMediaReader hReader, NLong *pValue) noexcept;

#endif
