/*
 * Makes images that view a rectangle of existing pixels without copying them. Every form ends in
 * NImageCreateWrapperForRectEx, which checks the rectangle against the source's size and stride,
 * moves each plane pointer to the rectangle's first byte and keeps the stride. The other forms
 * prepare its arguments from a single-plane buffer or from an image, whose range, palette and
 * resolution carry over. The viewed pixels must outlive the wrapper. The forms with a resolution
 * pass their result through NImageSetResolutionOrFree, so a refused resolution leaves no image
 * behind.
 */
#include "images/ImageRecord.h"

#include "MediaCheck.h"

NResult NImageCreateWrapperForRectEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 srcWidth, NUInt32 srcHeight, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	NSizeType leftBytes;
	// The size of a row of left pixels is also the byte offset of the rectangle's first column: 10
	// pixels of 3 bytes give 30.
	N_CHECK(NPixelFormatGetRowSize(pixelFormat, left, 1, &leftBytes));
	N_CHECK_NULL(arpPlanes);
	// This match also bounds the loop below, which indexes the caller's arrays and the local ones
	// by planeCount.
	if (planeCount != static_cast<NInt>(NSampleFormatGetPlaneCount(pixelFormat)))
		return NSetError(N_E_ARGUMENT, "planeCount do not match pixelFormat");
	// Must come before the sums below, which are taken in 32 bits. A left of 4294967295 plus a
	// width of 2 would wrap to 1 and pass as inside the source.
	if (NImageRectOverflows(left, width) || NImageRectOverflows(top, height)) return NSetError(N_E_OVERFLOW);
	if (left + width > srcWidth) return NSetError(N_E_ARGUMENT, "left plus width is greater than srcWidth");
	if (top + height > srcHeight) return NSetError(N_E_ARGUMENT, "top plus height is greater than srcHeight");
	// The stride is measured against the full source width, not the rectangle's, because the rows
	// stepped over are the source's.
	NSizeType rowSize;
	N_CHECK(NPixelFormatGetRowSize(pixelFormat, srcWidth, 1, &rowSize));
	if (stride < rowSize) return NSetError(N_E_ARGUMENT, "stide is less than expected for pixelFormat and srcWidth");
	if (static_cast<NUInt64>(stride) * top > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	const NUInt32 bitsPerPixel = NPixelFormatGetBitsPerPixel(pixelFormat);
	// A plane pointer can address whole bytes only. At 1 bit per pixel a left of 8 is accepted and
	// 4 is refused; at 4 bits a left of 2 is accepted and 3 is refused.
	if (bitsPerPixel < 8 && (static_cast<NUInt64>(left) * bitsPerPixel) % 8 != 0)
		return NSetError(N_E_ARGUMENT, "left does not start on byte boundary");
	// Planes are limited to 32-bit sizes. As the rectangle lies within srcHeight, this bounds
	// stride * height too.
	if (static_cast<NUInt64>(stride) * srcHeight > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	N_CHECK_NULL(phImage);
	if (!arPlaneSizes) return NSetErrorArgNull("arPlaneSizes");
	void *planes[15];
	NSizeType sizes[15];
	for (NInt p = 0; p < planeCount; p++)
	{
		if (!arpPlanes[p]) return NSetError(N_E_ARGUMENT_NULL, "One of arpPlanes elements is NULL", "arpPlanes");
		// The size must match exactly; a larger buffer is refused as well.
		if (arPlaneSizes[p] != stride * srcHeight)
			return NSetError(N_E_ARGUMENT, "One of arPlaneSizes elements is not equal to stride * srcHeight");
		// Skips the rows above, then the columns to the left. With a stride of 100, top 2 and 10
		// left bytes, the view starts at byte 210.
		planes[p] = static_cast<NByte *>(arpPlanes[p]) + top * stride + leftBytes;
		// Rows stay a full source stride apart, so the bytes beyond the view's width in a row
		// belong to the source's neighbouring pixels.
		sizes[p] = stride * height;
	}
	return NImageCreateWrapperEx(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, width, height, stride, planes, sizes, planeCount, NFalse, flags, phImage);
}

NResult NImageCreateWrapperForDataRect(NPixelFormat pixelFormat, NUInt32 srcWidth, NUInt32 srcHeight,
	NSizeType stride, void *pPixels, NSizeType pixelsSize, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	if (!NPixelFormatIsValid(pixelFormat)) return NSetError(N_E_ARGUMENT, "pixelFormat is invalid", "pixelFormat");
	// One buffer can supply one plane only.
	if (NSampleFormatGetPlaneCount(pixelFormat) != 1)
		return NSetError(N_E_ARGUMENT, "pixelFormat specifies more than one plane", "pixelFormat");
	// This form has no palette argument, so an indexed format could not be given its colours.
	if (NSampleFormatIsIndexed(pixelFormat)) return NSetError(N_E_ARGUMENT, "pixelFormat is indexed", "pixelFormat");
	N_CHECK_NULL(pPixels);
	N_CHECK_NULL(phImage);
	// The buffer becomes a one-plane set. NImageCreateWrapperForRectEx then insists that
	// pixelsSize equals stride * srcHeight.
	void *const planes[1] = {pPixels};
	const NSizeType sizes[1] = {pixelsSize};
	return NImageCreateWrapperForRectEx(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcWidth, srcHeight, stride,
		planes, sizes, 1, left, top, width, height, flags, phImage);
}

NResult NImageCreateWrapperForRect(HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	N_CHECK_TYPE(hSrcImage, NImageTypeOf);
	const NImageInstance &source = ImageOf(hSrcImage);
	// The bounds are tested here as well as in the general form, so that the errors speak of
	// hSrcImage.
	if (NImageRectOverflows(left, width) || NImageRectOverflows(top, height)) return NSetError(N_E_OVERFLOW);
	if (left + width > source.width) return NSetError(N_E_ARGUMENT, "left plus width is greater than hSrcImage width");
	if (top + height > source.height)
		return NSetError(N_E_ARGUMENT, "top plus height is greater than hSrcImage height");
	N_CHECK_NULL(phImage);
	NSizeType sizes[15];
	for (NInt32 p = 0; p < source.planeCount; p++) sizes[p] = source.planeSizes[p];
	// Bits 8 to 15 of flags are cleared before the call; the rest pass through.
	N_CHECK(NImageCreateWrapperForRectEx(source.pixelFormat, source.minValue, source.minValueSize, source.maxValue,
		source.maxValueSize, source.palette, source.paletteSize, source.paletteLength, source.width, source.height,
		source.stride, reinterpret_cast<void *const *>(source.planes), sizes, source.planeCount, left, top, width,
		height, flags & ~0xFF00u, phImage));
	NImageInstance &image = ImageOf(*phImage);
	// The general form takes no resolution, so it is copied once the wrapper exists.
	image.horzResolution = source.horzResolution;
	image.vertResolution = source.vertResolution;
	image.resolutionIsAspectRatio = source.resolutionIsAspectRatio;
	return N_OK;
}

NResult NImageCreateWrapperForDataRectWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, void *pPixels, NUInt32 left, NUInt32 top,
	HNImage *phImage) noexcept
{
	// The buffer holds the rectangle and the pixels left of and above it.
	if (NImageRectOverflows(left, width) || NImageRectOverflows(top, height))
	{
		// The sums cannot be passed on once they overflow, so this path does the clearing that the
		// inner call would have done.
		NErrorClear();
		if (phImage) *phImage = nullptr;
		return NSetError(N_E_OVERFLOW);
	}
	// The source size is rebuilt from the rectangle: width 50, left 10, height 20 and top 5 with
	// stride 64 give a 60 by 25 source of 1600 bytes. Height is widened before the addition, and
	// the product meets the exact size check.
	return NImageSetResolutionOrFree(NImageCreateWrapperForDataRect(pixelFormat, width + left, height + top, stride,
		pPixels, stride * (static_cast<NSizeType>(height) + top), left, top, width, height, 0, phImage),
		horzResolution, vertResolution, phImage);
}

NResult NImageCreateWrapperForRectWithResolution(HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width,
	NUInt32 height, NFloat horzResolution, NFloat vertResolution, HNImage *phImage) noexcept
{
	// The last argument clears the aspect-ratio flag copied from the source, which described the
	// source's resolution and not the values given here.
	return NImageSetResolutionOrFree(NImageCreateWrapperForRect(hSrcImage, left, top, width, height, 0, phImage),
		horzResolution, vertResolution, phImage, true);
}
