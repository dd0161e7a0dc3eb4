#ifndef N_MEDIA_FOUNDATION_MEDIA_TYPES_H_INCLUDED
#define N_MEDIA_FOUNDATION_MEDIA_TYPES_H_INCLUDED

#include <NMediaFormat.h>
#include <NPlatformMediaFoundation.h>

// A media type as a new NVideoFormat (mediaType 2) or NAudioFormat (1).
NResult MediaFoundationMediaTypeToFormat(NMediaType mediaType, IMFMediaType *pType, HNMediaFormat *phFormat);

// The media type a format stands for: for video the first native type of the
// handler that fits it, for audio a new type built from it.
NResult MediaFoundationMediaTypeFromFormat(IMFMediaTypeHandler *pHandler, HNMediaFormat hFormat,
	IMFMediaType **ppMediaType);

#endif
