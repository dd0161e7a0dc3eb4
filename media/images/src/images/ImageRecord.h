#ifndef N_IMAGE_RECORD_H_INCLUDED
#define N_IMAGE_RECORD_H_INCLUDED

// The image record.  Geometry, format and planes are fixed by the
// constructor; every plane is stride * height bytes and all planes together
// fit in 32 bits.

#include <NImage.h>

struct NImageInstance
{
	NObject header;
	NPixelFormat pixelFormat;
	NByte *minValue; // owned, canonical order
	NUInt32 minValueSize;
	NByte *maxValue; // owned, canonical order
	NUInt32 maxValueSize;
	NByte *palette; // owned, NULL when there is none
	NUInt32 paletteSize;
	NInt32 paletteLength;
	NUInt32 width;
	NUInt32 height;
	NUInt32 stride;
	NFloat horzResolution;
	NFloat vertResolution;
	NBool resolutionIsAspectRatio;
	NByte *planes[15];
	NUInt32 planeSizes[15];
	NInt32 planeCount;
	NBool ownsPixels;
	NUInt32 size;
};

inline NImageInstance &ImageOf(HNImage hImage) noexcept
{
	return *reinterpret_cast<NImageInstance *>(hImage);
}

// The constructor every create form goes through.  The src arguments
// describe pixels that will be copied into the new image (0 when none);
// *pUseDstPalette receives the palette rule's flag.
NResult NImageCreateInternal(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NBool ownsPixels, NPixelFormat srcPixelFormat, const void *pSrcMinValue,
	NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *pSrcPalette,
	NSizeType srcPaletteSize, NInt srcPaletteLength, NUInt32 flags, NBool *pUseDstPalette, HNImage *phImage) noexcept;

// Ends a create form "with resolution": sets both resolutions on the image
// that created made (and with notAspectRatio clears its aspect-ratio flag),
// or frees it and clears *phImage when they are refused.
NResult NImageSetResolutionOrFree(NResult created, NFloat horzResolution, NFloat vertResolution,
	HNImage *phImage, bool notAspectRatio = false) noexcept;

// Whether start + length leaves the 32-bit range of image coordinates.
inline bool NImageRectOverflows(NUInt32 start, NUInt32 length) noexcept
{
	return static_cast<NUInt64>(start) + length > N_UINT32_MAX;
}

#endif
