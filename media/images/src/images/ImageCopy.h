#ifndef N_IMAGE_COPY_H_INCLUDED
#define N_IMAGE_COPY_H_INCLUDED

// The one rectangle copy with pixel-format conversion that every pixel
// movement between images, planes and caller buffers goes through.

#include "images/ImageRecord.h"

// One side of a copy: a set of planes with its format, values and palette,
// and the rectangle's left and top.
struct NImagePlaneSet
{
	NPixelFormat pixelFormat;
	const void *pMinValue;
	NSizeType minValueSize;
	const void *pMaxValue;
	NSizeType maxValueSize;
	const void *pPalette;
	NSizeType paletteSize;
	NInt paletteLength;
	NSizeType stride;
	void *const *arpPlanes;
	const NSizeType *arPlaneSizes;
	NInt planeCount;
	NUInt32 width;
	NUInt32 height;
	NUInt32 left;
	NUInt32 top;
};

// The planes of an image as a plane set at (left, top); the plane sizes
// live in the holder.
struct NImagePlanesOf
{
	NSizeType sizes[15];
	NImagePlaneSet set;

	NImagePlanesOf(const NImageInstance &image, NUInt32 left, NUInt32 top) noexcept;
};

// Converts the source rectangle (src.left, src.top, width, height) into the
// destination at (dst.left, dst.top); destination pixels outside it,
// including other pixels sharing its edge bytes, keep their values.
NResult NImageCopyPlanes(const NImagePlaneSet &dst, const NImagePlaneSet &src, NUInt32 width, NUInt32 height,
	NBool bMatchColors, NUInt32 flags) noexcept;

#endif
