#ifndef N_MEDIA_SOURCE_H_INCLUDED
#define N_MEDIA_SOURCE_H_INCLUDED

/* Things that can be read as video and sound: files, stream URLs and capture
   devices.  A source made here names what to read; the source a reader
   hands out (NMediaReaderGetSource) also reaches that reader's formats.
   Media-type sets are bit sets of NMediaType values.  Source flags: 1 leave
   the DirectShow half out, 2 the Media Foundation half, 4 DirectShow first,
   8 list a device once per half. */

#include <NMediaFormat.h>

typedef HNObject HNMediaSource;

N_BEGIN_C

N_API HNType NMediaSourceTypeOf(void) N_NOEXCEPT;

N_API NResult NMediaSourceCreateFromFileA(const NAChar *szFileName, NUInt32 flags, HNMediaSource *phSource) N_NOEXCEPT;
N_API NResult NMediaSourceCreateFromFile(const NWChar *szFileName, NUInt32 flags, HNMediaSource *phSource) N_NOEXCEPT;
N_API NResult NMediaSourceCreateFromUrlA(const NAChar *szUrl, NUInt32 flags, HNMediaSource *phSource) N_NOEXCEPT;
N_API NResult NMediaSourceCreateFromUrl(const NWChar *szUrl, NUInt32 flags, HNMediaSource *phSource) N_NOEXCEPT;
/* The capture devices of one media type; the caller frees the array with
   NObjectFreeArray. */
N_API NResult NMediaSourceGetDevices(NMediaType mediaType, NUInt32 flags, HNMediaSource **parhDevices,
	NInt *pDeviceCount) N_NOEXCEPT;

/* Text getters return the character count; with a NULL buffer they only
   count. */
N_API NInt NMediaSourceGetIdA(HNMediaSource hSource, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NMediaSourceGetIdW(HNMediaSource hSource, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NMediaSourceGetDisplayNameA(HNMediaSource hSource, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NMediaSourceGetDisplayNameW(HNMediaSource hSource, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

/* Only on the source of a reader (-7 otherwise): the reader's media types
   and formats. */
N_API NResult NMediaSourceGetMediaTypes(HNMediaSource hSource, NMediaType *pValue) N_NOEXCEPT;
N_API NResult NMediaSourceGetFormats(HNMediaSource hSource, NMediaType mediaType, HNMediaFormat **parhMediaFormats,
	NInt *pFormatCount) N_NOEXCEPT;
N_API NResult NMediaSourceGetCurrentFormat(HNMediaSource hSource, NMediaType mediaType,
	HNMediaFormat *phMediaFormat) N_NOEXCEPT;
N_API NResult NMediaSourceSetCurrentFormat(HNMediaSource hSource, NMediaType mediaType,
	HNMediaFormat hMediaFormat) N_NOEXCEPT;

N_END_C

#endif
