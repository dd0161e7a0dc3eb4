#ifndef PNG_FORMAT_TYPES_H_INCLUDED
#define PNG_FORMAT_TYPES_H_INCLUDED

#include <NPngFormat.h>
#include <NPixelFormat.h>

#include "formats/ImageFileTypes.h"

struct PngInfoInstance
{
	NImageInfoInstance base;
	NUInt32 width, height;
	NFloat horzResolution, vertResolution;
	NBool resolutionIsAspectRatio;
	NInt32 compressionLevel;
	NInt32 bitDepth;
	NInt32 colourType;
	NInt32 interlaceType;
};

// Checks the info (and, when given, the image) before a read or write;
// with pPixelFormat the pixel format of the info's bit depth and colour type.
NResult PngInfoValidate(HNImageInfo hInfo, HNImage hImage, NPixelFormat *pPixelFormat) noexcept;

// The libpng halves of the reader and the writer.
NResult PngReadImage(HNStream hStream, PngInfoInstance &info, HNImage *phImage) noexcept;
NResult PngWriteImage(HNStream hStream, HNImage hImage, const PngInfoInstance &info, NPixelFormat rowFormat) noexcept;

#endif
