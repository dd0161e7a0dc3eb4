#ifndef N_MEDIA_FORMAT_RECORDS_H_INCLUDED
#define N_MEDIA_FORMAT_RECORDS_H_INCLUDED

// Records of the media format types: the base adds the compare operation,
// which the two concrete kinds override.

#include <NMediaFormat.h>

#include "MediaCheck.h"

struct NMediaFormatType
{
	NType type;
	NResult (*pCompare)(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool strict, NBool *pResult);
};

struct NMediaFormatInstance
{
	NObject header;
	NInt32 mediaType;
	NUInt32 mediaSubtype;
};

struct NVideoFormatInstance
{
	NMediaFormatInstance base;
	NInt32 width;
	NInt32 height;
	NURational frameRate;
	NInt32 interlaceMode;
	NURational pixelAspectRatio;
};

struct NAudioFormatInstance
{
	NMediaFormatInstance base;
	NInt32 channelCount;
	NInt32 sampleRate;
	NInt32 bitsPerSample;
};

namespace NMediaFormats
{

// The base's slots (equality, hash code, the failing compare), for the
// concrete kinds to inherit through registration.
void SetMediaFormatSlots(NMediaFormatType &record) noexcept;

// A field matches when equal, or, when not strict, when either side is 0.
template <typename T>
inline bool FieldMatches(T value, T otherValue, NBool strict) noexcept
{
	return value == otherValue || (!strict && (value == 0 || otherValue == 0));
}

// The checks every compare operation makes, in order, with its own names;
// on failure writes 0 through pResult (when given).  On success the caller
// gets both instances and stores the result.
template <typename TInstance>
NResult CheckCompare(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool *pResult, HNType (*typeOf)(),
	const char *formatName, const char *otherName, TInstance *&pFormat, TInstance *&pOther) noexcept
{
	if (pResult) *pResult = NFalse;
	N_CHECK(NCheckInstance(hFormat, typeOf(), formatName));
	N_CHECK(NCheckInstance(hOtherFormat, typeOf(), otherName));
	N_CHECK_NULL(pResult);
	pFormat = reinterpret_cast<TInstance *>(hFormat);
	pOther = reinterpret_cast<TInstance *>(hOtherFormat);
	return N_OK;
}

// Creates a format of the given type and sets its media type; on failure
// *phFormat is NULL.
NResult CreateMediaFormat(HNType hType, NMediaType mediaType, const char *outName, HNMediaFormat *phFormat) noexcept;

}

#endif
