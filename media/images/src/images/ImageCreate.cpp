/*
 * Builds images either on planes allocated here or on planes the caller supplies. The public
 * functions fill in defaults and lead to NImageCreateInternal, which checks the geometry, creates
 * the object, then attaches value range, palette and planes, and gives out the handle only once
 * everything has succeeded. The variants with a resolution set it afterwards and free the new
 * image if it is refused.
 */
#include "images/ImageRecord.h"

#include <NMemory.h>

#include "MediaCheck.h"
#include "formats/PixelFormatRules.h"

namespace
{

// Only these three exact formats get a type of their own; the others share the general image type.
HNType TypeFor(NPixelFormat pixelFormat) noexcept
{
	switch (pixelFormat)
	{
	case npfMonochrome: return NMonochromeImageTypeOf();
	case npfGrayscale: return NGrayscaleImageTypeOf();
	case npfRgb: return NRgbImageTypeOf();
	default: return NImageTypeOf();
	}
}

// Steps 1 to 8 of the constructor: the arguments, the stride and the sizes.
NResult CheckGeometry(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType &stride,
	void *const *arpPlanes, const NSizeType *arPlaneSizes, NInt &planeCount, HNImage *phImage) noexcept
{
	N_CHECK(NMediaFormats::CheckPixelFormat(pixelFormat));
	if (width == 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "width is zero", "width");
	if (height == 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "height is zero", "height");
	// Missing arrays are accepted only with a plane count of 0, which is how a caller asks for
	// planes to be allocated.
	if (!arpPlanes && planeCount != 0) return NSetErrorArgNull("arpPlanes");
	if (!arPlaneSizes && planeCount != 0) return NSetErrorArgNull("arPlaneSizes");
	const NInt formatPlanes = static_cast<NInt>(NSampleFormatGetPlaneCount(pixelFormat));
	if (arpPlanes && planeCount != formatPlanes) return NSetError(N_E_ARGUMENT, "planeCount do not match pixelFormat");
	N_CHECK_NULL(phImage);
	NSizeType rowSize;
	if (stride == 0)
	{
		// A stride can be chosen here only for new planes. Existing pixels already have a layout,
		// so their owner must state it.
		if (arpPlanes) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "stride is zero", "stride");
		N_CHECK(NPixelFormatGetRowSize(pixelFormat, width, 4, &stride));
	}
	else
	{
		// A given stride may be longer than a row needs but not shorter, or rows would overlap.
		N_CHECK(NPixelFormatGetRowSize(pixelFormat, width, 1, &rowSize));
		if (stride < rowSize) return NSetError(N_E_ARGUMENT, "stride is less than expected for pixelFormat and width");
	}
	if (planeCount == 0) planeCount = formatPlanes;
	const NUInt64 planesStride = static_cast<NUInt64>(planeCount) * stride;
	// The stride is tested first, so a product that wrapped in planesStride is not relied on. With
	// both factors then below 2^32, the last product fits 64 bits. Three planes of stride 1000 and
	// height 2000000 make 6000000000 bytes, above 4294967295, and are refused. The casts to
	// NUInt32 further down depend on this limit.
	if (stride > N_UINT32_MAX || planesStride > N_UINT32_MAX || planesStride * height > N_UINT32_MAX)
		return NSetError(N_E_OVERFLOW);
	return N_OK;
}

} // namespace

NResult NImageCreateInternal(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NBool ownsPixels, NPixelFormat srcPixelFormat, const void *pSrcMinValue,
	NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *pSrcPalette,
	NSizeType srcPaletteSize, NInt srcPaletteLength, NUInt32 flags, NBool *pUseDstPalette, HNImage *phImage) noexcept
{
	// The null test for phImage comes late in CheckGeometry, so the pointer is cleared here only
	// if there is one.
	if (phImage) *phImage = nullptr;
	N_CHECK(CheckGeometry(pixelFormat, width, height, stride, arpPlanes, arPlaneSizes, planeCount, phImage));

	HNObject hImage = nullptr;
	N_CHECK(NObjectCreate(TypeFor(pixelFormat), &hImage));
	if (!hImage) return NSetError(N_E_NULL_REFERENCE);
	NImageInstance &image = ImageOf(hImage);
	// From here on the half-built object exists, so errors must leave through this helper; a plain
	// N_CHECK would leak it.
	auto fail = [hImage](NResult code) noexcept
	{
		NObjectFree(hImage);
		return code;
	};
	const NBool reversed = (flags & nifReverseChannels) != 0, extraFirst = (flags & nifExtraChannelFirst) != 0;
	void *pValue = nullptr;
	NSizeType size = 0;
	// The flags describe the channel order of the caller's values, while the stored ones are
	// prepared with NFalse for both.
	NResult result = NPixelFormatPrepareMinValue(&pValue, &size, NFalse, NFalse, pMinValue, minValueSize, reversed,
		extraFirst, pixelFormat);
	if (N_FAILED(result)) return fail(result);
	// Moved into the record at once, because pValue is reused by the next call and the object has
	// to hold the value if a later step fails.
	image.minValue = static_cast<NByte *>(pValue);
	image.minValueSize = static_cast<NUInt32>(size);
	result = NPixelFormatPrepareMaxValue(&pValue, &size, NFalse, NFalse, pMaxValue, maxValueSize, reversed, extraFirst,
		pixelFormat);
	if (N_FAILED(result)) return fail(result);
	image.maxValue = static_cast<NByte *>(pValue);
	image.maxValueSize = static_cast<NUInt32>(size);

	NBool useDstPalette = NFalse;
	NInt length = 0;
	// Chooses between the caller's palette and one converted from the source format. useDstPalette
	// reports the outcome and is passed on only if the caller asked for it.
	result = NPixelFormatConvertPalette(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette,
		paletteSize, paletteLength, reversed, extraFirst, srcPixelFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue,
		srcMaxValueSize, pSrcPalette, srcPaletteSize, srcPaletteLength, (flags & nifSrcReverseChannels) != 0,
		(flags & nifSrcExtraChannelFirst) != 0, NFalse, NFalse, &pValue, &size, &length, &useDstPalette);
	if (N_FAILED(result)) return fail(result);
	image.palette = static_cast<NByte *>(pValue);
	image.paletteSize = static_cast<NUInt32>(size);
	image.paletteLength = length;

	// Fits 32 bits, since CheckGeometry has bounded the size of all planes together.
	const NSizeType planeSize = stride * height;
	if (arpPlanes)
	{
		for (NInt p = 0; p < planeCount; p++)
		{
			if (!arpPlanes[p])
				return fail(NSetError(N_E_ARGUMENT_NULL, "One of arpPlanes elements is NULL", "arpPlanes"));
			// The size must match exactly, so a larger buffer is refused as well: stride 1920 and
			// height 480 require 921600.
			if (arPlaneSizes[p] != planeSize)
				return fail(NSetError(N_E_ARGUMENT, "One of arPlaneSizes elements is not equal to stride * height"));
			image.planes[p] = static_cast<NByte *>(arpPlanes[p]);
			image.planeSizes[p] = static_cast<NUInt32>(planeSize);
			// A running total over the planes, which relies on a new record starting at zero.
			image.size += static_cast<NUInt32>(planeSize);
		}
		// Set after the last plane has passed, so when an entry is refused, this code has not yet
		// marked the caller's pixels as owned.
		image.planeCount = planeCount;
		image.ownsPixels = ownsPixels;
	}
	else
	{
		// Set before the first allocation, and planeCount grows with each plane. If the third of
		// three fails, the record owns exactly the two that exist when the object is freed.
		image.ownsPixels = NTrue;
		for (NInt p = 0; p < planeCount; p++)
		{
			result = NAlloc(planeSize, &pValue);
			if (N_FAILED(result)) return fail(result);
			image.planes[p] = static_cast<NByte *>(pValue);
			image.planeCount = p + 1;
			image.planeSizes[p] = static_cast<NUInt32>(planeSize);
			image.size += static_cast<NUInt32>(planeSize);
		}
	}
	// Nothing from here on can fail, so the caller receives either a complete image or null.
	image.height = height;
	image.planeCount = planeCount;
	image.pixelFormat = pixelFormat;
	image.width = width;
	image.stride = static_cast<NUInt32>(stride);
	if (pUseDstPalette) *pUseDstPalette = useDstPalette;
	*phImage = hImage;
	return N_OK;
}

// Null arrays and a plane count of 0 select the allocating branch, and the empty source arguments
// mean that there is no palette to convert from.
NResult NImageCreateEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	return NImageCreateInternal(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, width, height, stride, nullptr, nullptr, 0, NFalse, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
		flags, nullptr, phImage);
}

NResult NImageCreate(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride, NUInt32 flags,
	HNImage *phImage) noexcept
{
	return NImageCreateEx(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, width, height, stride, flags, phImage);
}

// Takes the result of the create call as an argument, so that call has already filled *phImage
// when it is read here. If creation failed, its error is returned and the image is not touched.
NResult NImageSetResolutionOrFree(NResult created, NFloat horzResolution, NFloat vertResolution,
	HNImage *phImage, bool notAspectRatio) noexcept
{
	N_CHECK(created);
	NResult result = NImageSetHorzResolution(*phImage, horzResolution);
	if (N_SUCCEEDED(result)) result = NImageSetVertResolution(*phImage, vertResolution);
	if (N_FAILED(result))
	{
		// The caller hasn't seen the handle yet, so the image is freed and the pointer cleared, as
		// with any failed create.
		NObjectFree(*phImage);
		*phImage = nullptr;
		return result;
	}
	if (notAspectRatio) ImageOf(*phImage).resolutionIsAspectRatio = NFalse;
	return N_OK;
}

NResult NImageCreateWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NFloat horzResolution, NFloat vertResolution, HNImage *phImage) noexcept
{
	return NImageSetResolutionOrFree(NImageCreate(pixelFormat, width, height, stride, 0, phImage), horzResolution,
		vertResolution, phImage);
}

NResult NImageCreateWrapperEx(NPixelFormat pixelFormat, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, const void *pPalette, NSizeType paletteSize, NInt paletteLength,
	NUInt32 width, NUInt32 height, NSizeType stride, void *const *arpPlanes, const NSizeType *arPlaneSizes,
	NInt planeCount, NBool ownsPixels, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	// Must be refused here: with a plane count of 0, NImageCreateInternal would take null arrays
	// as a request to allocate and return an image unrelated to the caller's pixels.
	N_CHECK_NULL(arpPlanes);
	N_CHECK_NULL(arPlaneSizes);
	N_CHECK_NULL(phImage);
	return NImageCreateInternal(pixelFormat, pMinValue, minValueSize, pMaxValue, maxValueSize, pPalette, paletteSize,
		paletteLength, width, height, stride, arpPlanes, arPlaneSizes, planeCount, ownsPixels, 0, nullptr, 0, nullptr,
		0, nullptr, 0, 0, flags, nullptr, phImage);
}

NResult NImageCreateWrapper(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	void *pPixels, NSizeType pixelsSize, NBool ownsPixels, NUInt32 flags, HNImage *phImage) noexcept
{
	NErrorClear();
	if (phImage) *phImage = nullptr;
	N_CHECK(NMediaFormats::CheckPixelFormat(pixelFormat));
	// One pixel pointer can describe only one plane.
	if (NSampleFormatGetPlaneCount(pixelFormat) != 1)
		return NSetError(N_E_ARGUMENT, "pixelFormat specifies more than one plane", "pixelFormat");
	// This signature has no palette parameters, so indexed pixels need NImageCreateWrapperEx.
	if (NSampleFormatIsIndexed(pixelFormat)) return NSetError(N_E_ARGUMENT, "pixelFormat is indexed", "pixelFormat");
	N_CHECK_NULL(pPixels);
	N_CHECK_NULL(phImage);
	// Local arrays are enough, because the plane pointers and sizes are copied into the image
	// record before the call returns.
	void *const planes[1] = {pPixels};
	const NSizeType sizes[1] = {pixelsSize};
	return NImageCreateWrapperEx(pixelFormat, nullptr, 0, nullptr, 0, nullptr, 0, 0, width, height, stride, planes,
		sizes, 1, ownsPixels, flags, phImage);
}

// Takes no pixel size and computes stride * height itself, so the caller must make sure the buffer
// really holds that much. A zero stride is refused, as for other wrapped planes.
NResult NImageCreateWrapperWithResolution(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride,
	NFloat horzResolution, NFloat vertResolution, void *pPixels, NBool ownsPixels, HNImage *phImage) noexcept
{
	// Owning comes last: a refused resolution leaves the pixels to the caller.
	N_CHECK(NImageSetResolutionOrFree(NImageCreateWrapper(pixelFormat, width, height, stride, pPixels,
		static_cast<NSizeType>(stride) * height, NFalse, 0, phImage), horzResolution, vertResolution, phImage));
	ImageOf(*phImage).ownsPixels = ownsPixels;
	return N_OK;
}
