#include "images/ImageCopy.h"

#include "MediaCheck.h"
#include "formats/PixelFormatRules.h"

#include <stdio.h>
#include <string.h>

namespace
{

constexpr NUInt32 callerSideFlags = 0x0F00;
constexpr NUInt32 sourceSideFlags = 0xF000;

bool Overflows(NUInt32 start, NUInt32 length) noexcept
{
	return static_cast<NUInt64>(start) + length > N_UINT32_MAX;
}

// A new image of width x height built by the constructor from the source's
// description, then filled from the source rectangle at (dstLeft, dstTop).
NResult CreateFromPlanes(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, NUInt32 dstLeft, NUInt32 dstTop, const NImagePlaneSet &src,
	NUInt32 srcWidth, NUInt32 srcHeight, NUInt32 flags, HNImage *phImage) noexcept
{
	if (phImage) *phImage = nullptr;
	if (Overflows(src.left, srcWidth) || Overflows(src.top, srcHeight)) return NSetError(N_E_OVERFLOW);
	if (src.left + srcWidth > src.width) return NSetError(N_E_ARGUMENT, "left plus width is greater than srcWidth");
	if (src.top + srcHeight > src.height) return NSetError(N_E_ARGUMENT, "top plus height is greater than srcHeight");
	N_CHECK_NULL(phImage);
	NBool useDstPalette = NFalse;
	HNImage hImage = nullptr;
	N_CHECK(NImageCreateInternal(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, width, height, stride, nullptr, nullptr, 0, NFalse, src.pixelFormat, src.pMinValue,
		src.minValueSize, src.pMaxValue, src.maxValueSize, src.pPalette, src.paletteSize, src.paletteLength, flags,
		&useDstPalette, &hImage));
	const NImagePlanesOf dst(ImageOf(hImage), dstLeft, dstTop);
	const NResult result = NImageCopyPlanes(dst.set, src, srcWidth, srcHeight, useDstPalette, flags & ~callerSideFlags);
	if (N_FAILED(result))
	{
		NObjectFree(hImage);
		return result;
	}
	*phImage = hImage;
	return N_OK;
}

// The single-plane caller-data rules.
NResult CheckDataFormat(NPixelFormat pixelFormat, const char *name) noexcept
{
	N_CHECK(NMediaFormats::CheckPixelFormat(pixelFormat, name));
	char message[64];
	if (NSampleFormatGetPlaneCount(pixelFormat) != 1)
	{
		snprintf(message, sizeof(message), "%s specifies more than one plane", name);
		return NSetError(N_E_ARGUMENT, message, name);
	}
	if (NSampleFormatIsIndexed(pixelFormat))
	{
		snprintf(message, sizeof(message), "%s is indexed", name);
		return NSetError(N_E_ARGUMENT, message, name);
	}
	return N_OK;
}

NResult CreateFromImageRect(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NSizeType stride, HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height, NUInt32 flags,
	HNImage *phImage) noexcept
{
	if (phImage) *phImage = nullptr;
	N_CHECK_TYPE(hSrcImage, NImageTypeOf);
	const NImageInstance &source = ImageOf(hSrcImage);
	if (Overflows(left, width) || Overflows(top, height)) return NSetError(N_E_OVERFLOW);
	if (left + width > source.width) return NSetError(N_E_ARGUMENT, "left plus width is greater than hSrcImage width");
	if (top + height > source.height)
		return NSetError(N_E_ARGUMENT, "top plus height is greater than hSrcImage height");
	N_CHECK_NULL(phImage);
	const NImagePlanesOf src(source, left, top);
	N_CHECK(CreateFromPlanes(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, width, height, stride, 0, 0, src.set, width, height, flags & ~sourceSideFlags, phImage));
	NImageInstance &image = ImageOf(*phImage);
	image.horzResolution = source.horzResolution;
	image.vertResolution = source.vertResolution;
	image.resolutionIsAspectRatio = source.resolutionIsAspectRatio;
	return N_OK;
}

bool SamePalettes(const NImageInstance &a, const NImageInstance &b) noexcept
{
	if (a.pixelFormat != b.pixelFormat || !NSampleFormatIsIndexed(a.pixelFormat)) return false;
	if (a.minValueSize != b.minValueSize || memcmp(a.minValue, b.minValue, a.minValueSize) != 0) return false;
	if (a.maxValueSize != b.maxValueSize || memcmp(a.maxValue, b.maxValue, a.maxValueSize) != 0) return false;
	return a.paletteLength == b.paletteLength && a.paletteSize == b.paletteSize
		&& (a.paletteSize == 0 || memcmp(a.palette, b.palette, a.paletteSize) == 0);
}

NResult ConvertTo(NPixelFormat pixelFormat, HNImage hImage, HNImage *phResultImage) noexcept
{
	NErrorClear();
	if (phResultImage) *phResultImage = nullptr;
	N_CHECK_NULL(phResultImage);
	return NImageCreateFromImage(pixelFormat, 0, hImage, 0, phResultImage);
}

} // namespace

NResult NImageCreateFromDataRect(NPixelFormat pixelFormat, NSizeType stride, NUInt32 srcWidth, NUInt32 srcHeight,
	NSizeType srcStride, const void *pSrcPixels, NSizeType srcPixelsSize, NUInt32 left, NUInt32 top, NUInt32 width,
	NUInt32 height, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	N_CHECK(CheckDataFormat(pixelFormat, "pixelFormat"));
	N_CHECK_NULL(pSrcPixels);
	N_CHECK_NULL(phImage);
	void *const planes[1] = {const_cast<void *>(pSrcPixels)};
	const NSizeType sizes[1] = {srcPixelsSize};
	const NImagePlaneSet src{pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcStride, planes, sizes, 1, srcWidth,
		srcHeight, left, top};
	return CreateFromPlanes(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, width, height, stride, 0, 0, src, width,
		height, flags, phImage);
}

NResult NImageCreateFromDataEx(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NSizeType srcStride, const void *pSrcPixels, NSizeType srcPixelsSize, NUInt32 flags, HNImage *phImage) noexcept
{
	return NImageCreateFromDataRect(pixelFormat, stride, width, height, srcStride, pSrcPixels, srcPixelsSize, 0, 0, width,
		height, flags, phImage);
}

NResult NImageCreateFromImageEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NSizeType stride, HNImage hSrcImage, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	N_CHECK_TYPE(hSrcImage, NImageTypeOf);
	const NImageInstance &source = ImageOf(hSrcImage);
	return CreateFromImageRect(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, stride, hSrcImage, 0, 0, source.width, source.height, flags, phImage);
}

NResult NImageCreateFromImage(NPixelFormat pixelFormat, NSizeType stride, HNImage hSrcImage, NUInt32 flags,
	HNImage *phImage) noexcept
{
	return NImageCreateFromImageEx(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, stride, hSrcImage, flags, phImage);
}

NResult NImageCreateFromImageRect(NPixelFormat pixelFormat, NSizeType stride, HNImage hSrcImage, NUInt32 left,
	NUInt32 top, NUInt32 width, NUInt32 height, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	return CreateFromImageRect(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, stride, hSrcImage, left, top, width,
		height, flags, phImage);
}

NResult NImageCreateFromDataWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NFloat horzResolution, NFloat vertResolution, NSizeType srcStride, const void *pSrcPixels, HNImage *phImage) noexcept
{
	return NImageSetResolutionOrFree(NImageCreateFromDataEx(pixelFormat, width, height, stride, srcStride, pSrcPixels,
		srcStride * height, 0, phImage), horzResolution, vertResolution, phImage);
}

NResult NImageCreateFromDataRectWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	NSizeType stride, NFloat horzResolution, NFloat vertResolution, NSizeType srcStride, const void *pSrcPixels,
	NUInt32 left, NUInt32 top, HNImage *phImage) noexcept
{
	// The block holds the rectangle and the pixels left of and above it.
	if (NImageRectOverflows(left, width) || NImageRectOverflows(top, height))
	{
		NErrorClear();
		if (phImage) *phImage = nullptr;
		return NSetError(N_E_OVERFLOW);
	}
	return NImageSetResolutionOrFree(NImageCreateFromDataRect(pixelFormat, stride, width + left, height + top,
		srcStride, pSrcPixels, srcStride * (static_cast<NSizeType>(height) + top), left, top, width, height, 0,
		phImage), horzResolution, vertResolution, phImage);
}

NResult NImageCreateFromImageWithResolution(NPixelFormat pixelFormat, NSizeType stride, NFloat horzResolution,
	NFloat vertResolution, HNImage hSrcImage, HNImage *phImage) noexcept
{
	return NImageSetResolutionOrFree(NImageCreateFromImage(pixelFormat, stride, hSrcImage, 0, phImage),
		horzResolution, vertResolution, phImage, true);
}

NResult NImageCreateFromImageRectWithResolution(NPixelFormat pixelFormat, NSizeType stride, NFloat horzResolution,
	NFloat vertResolution, HNImage hSrcImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	HNImage *phImage) noexcept
{
	return NImageSetResolutionOrFree(NImageCreateFromImageRect(pixelFormat, stride, hSrcImage, left, top, width,
		height, 0, phImage), horzResolution, vertResolution, phImage, true);
}

NResult NImageClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	NErrorClear();
	if (phClonedObject) *phClonedObject = nullptr;
	N_CHECK_TYPE(hObject, NImageTypeOf);
	N_CHECK_NULL(phClonedObject);
	const NImageInstance &image = ImageOf(hObject);
	// The object header's flags word means nothing to images: a clone keeps
	// its source's layout whatever the core keeps there.
	return NImageCreateFromImageEx(image.pixelFormat, image.minValue, image.minValueSize, image.maxValue,
		image.maxValueSize, nullptr, 0, 0, image.stride, hObject, 0, phClonedObject);
}

NResult NImageCrop(HNImage hImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height,
	HNImage *phResultImage) noexcept
{
	NErrorClear();
	if (phResultImage) *phResultImage = nullptr;
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(phResultImage);
	const NImageInstance &image = ImageOf(hImage);
	return CreateFromImageRect(image.pixelFormat, image.minValue, image.minValueSize, image.maxValue,
		image.maxValueSize, nullptr, 0, 0, 0, hImage, left, top, width, height, 0, phResultImage);
}

NResult NImageToMonochrome(HNImage hImage, HNImage *phResultImage) noexcept
{
	return ConvertTo(npfMonochrome, hImage, phResultImage);
}

NResult NImageToGrayscale(HNImage hImage, HNImage *phResultImage) noexcept
{
	return ConvertTo(npfGrayscale, hImage, phResultImage);
}

NResult NImageToRgb(HNImage hImage, HNImage *phResultImage) noexcept
{
	return ConvertTo(npfRgb, hImage, phResultImage);
}

NResult NImageCopy(HNImage hImage, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_TYPE(hDstImage, NImageTypeOf);
	const NImageInstance &source = ImageOf(hImage), &target = ImageOf(hDstImage);
	if (Overflows(dstLeft, source.width) || Overflows(dstTop, source.height)) return NSetError(N_E_OVERFLOW);
	if (dstLeft + source.width > target.width)
		return NSetError(N_E_ARGUMENT, "dstLeft plus width is greater than hDstImage width");
	if (dstTop + source.height > target.height)
		return NSetError(N_E_ARGUMENT, "dstTop plus height is greater than hDstImage height");
	// Equal indexed formats, ranges and palettes copy their indices as they are.
	const NBool matchColors = SamePalettes(source, target) ? NFalse : NTrue;
	const NImagePlanesOf src(source, 0, 0), dst(target, dstLeft, dstTop);
	return NImageCopyPlanes(dst.set, src.set, source.width, source.height, matchColors, 0);
}

NResult NImageCopyToData(HNImage hImage, NPixelFormat dstPixelFormat, NUInt32 dstWidth, NUInt32 dstHeight,
	NSizeType dstStride, void *pDstPixels, NSizeType dstPixelsSize, NUInt32 dstLeft, NUInt32 dstTop,
	NUInt32 flags) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK(CheckDataFormat(dstPixelFormat, "dstPixelFormat"));
	N_CHECK_NULL(pDstPixels);
	const NImageInstance &image = ImageOf(hImage);
	void *const planes[1] = {pDstPixels};
	const NSizeType sizes[1] = {dstPixelsSize};
	const NImagePlaneSet dst{dstPixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstStride, planes, sizes, 1, dstWidth,
		dstHeight, dstLeft, dstTop};
	const NImagePlanesOf src(image, 0, 0);
	return NImageCopyPlanes(dst, src.set, image.width, image.height, NFalse, flags & ~sourceSideFlags);
}
