#ifndef JPEG_FORMAT_TYPES_H_INCLUDED
#define JPEG_FORMAT_TYPES_H_INCLUDED

#include <NJpegFormat.h>
#include <NPixelFormat.h>

#include "formats/ImageFileTypes.h"

struct JpegInfoInstance
{
	NImageInfoInstance base;
	NUInt32 width, height;
	NBool isLossless;
	NInt32 quality;
	NInt32 colourSpace;
	NInt32 components;
	NFloat horzResolution, vertResolution;
	NBool resolutionIsAspectRatio;
};

// Checks the info (and, when given, the image); with pPixelFormat the
// 8-bit pixel format of the info's colour space.
NResult JpegInfoValidate(HNImageInfo hInfo, HNImage hImage, NUInt32 flags, NPixelFormat *pPixelFormat) noexcept;

// The codec halves: the whole stream in memory is decoded by libjpeg, or by
// the kit's own decoder for a lossless frame.  *pConsumed: the bytes the
// decoder took, up to its end-of-image marker.
NResult JpegReadImage(const NByte *pData, NSizeType size, NUInt32 flags, JpegInfoInstance &info,
	HNImage *phImage, NSizeType *pConsumed) noexcept;
NResult JpegWriteLossy(HNStream hStream, HNImage hImage, const JpegInfoInstance &info, NPixelFormat rowFormat) noexcept;
NResult JpegWriteLossless(HNStream hStream, HNImage hImage) noexcept;

#endif
