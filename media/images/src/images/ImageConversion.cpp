/*
 * Passes an image's stored format, value range, palette and planes to the pixel format library as
 * the source of a conversion. One function builds a row conversion into the caller's planes, the
 * other converts only the palette. In both, the channel-order flags describe the destination,
 * while the image's own side is given as NFalse.
 */
#include "images/ImageRecord.h"

#include <NPixelFormatConversion.h>

#include "MediaCheck.h"

NResult NImageCreatePixelFormatConversion(HNImage hImage, NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, const void *pDstPalette,
	NSizeType dstPaletteSize, NInt dstPaletteLength, void *const *arpDstPlanes, NInt dstPlaneCount,
	NSSizeType dstStride, NBool bMatchColors, NUInt32 flags, HNObject *phConversion) noexcept
{
	// Cleared ahead of the handle check, so a wrong hImage also leaves the caller with null.
	if (phConversion) *phConversion = nullptr;
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(phConversion);
	const NImageInstance &image = ImageOf(hImage);
	// The image's stride must fit a positive signed value, because it may be negated below.
	if (dstStride < 0 || image.stride > N_INT32_MAX) return NSetError(N_E_OVERFLOW);
	NSSizeType stride = static_cast<NSSizeType>(image.stride);
	const void *planes[15];
	const bool bottomToTop = (flags & nifBottomToTop) != 0;
	if (bottomToTop && stride == N_INT32_MAX) return NSetError(N_E_OVERFLOW);
	// A bottom-to-top walk starts at the last row: with height 480 and stride 1920 each plane
	// begins 479 * 1920 = 919680 bytes in. Creation refuses a zero height, so height - 1 can't
	// wrap.
	for (NInt32 p = 0; p < image.planeCount; p++)
		planes[p] = image.planes[p] + (bottomToTop ? static_cast<NSizeType>(image.height - 1) * image.stride : 0);
	// Negated only now, after the start offsets were computed, so that each further row lies one
	// stride lower in memory.
	if (bottomToTop) stride = -stride;
	return NPixelFormatConversionCreate(dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize,
		pDstPalette, dstPaletteSize, dstPaletteLength, arpDstPlanes, dstPlaneCount, dstStride,
		(flags & nifReverseChannels) != 0, (flags & nifExtraChannelFirst) != 0, image.pixelFormat, image.minValue,
		image.minValueSize, image.maxValue, image.maxValueSize, image.palette, image.paletteSize, image.paletteLength,
		planes, image.planeCount, stride, NFalse, NFalse, static_cast<NInt>(image.width), bMatchColors, phConversion);
}

NResult NImageConvertPalette(HNImage hImage, NPixelFormat dstPixelFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, NUInt32 flags, void **ppDstPalette,
	NSizeType *pDstPaletteSize, NInt *pDstPaletteLength, NBool *pUseDstPalette) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(ppDstPalette);
	N_CHECK_NULL(pDstPaletteSize);
	N_CHECK_NULL(pDstPaletteLength);
	const NImageInstance &image = ImageOf(hImage);
	const NBool reversed = (flags & nifReverseChannels) != 0, extraFirst = (flags & nifExtraChannelFirst) != 0;
	return NPixelFormatGetConvertedPalette(dstPixelFormat, pDstMinValue, dstMinValueSize, pDstMaxValue,
		dstMaxValueSize, image.pixelFormat, image.minValue, image.minValueSize, image.maxValue, image.maxValueSize,
		image.palette, image.paletteSize, image.paletteLength, NFalse, NFalse, reversed, extraFirst, ppDstPalette,
		pDstPaletteSize, pDstPaletteLength, pUseDstPalette);
}
