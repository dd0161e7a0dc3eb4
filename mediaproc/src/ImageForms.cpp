/*
 * Turns bad handles and parameters into error results, and makes or compares images through their
 * handles. CheckKind and NotSimilarError serve the handle-form templates, while the stride, window
 * and percent checks serve the raw forms. The exported functions only choose a value type with its
 * pixel format, or a kind, for one of two local templates. Nothing is kept between calls, and
 * failures travel back as NResult.
 */
#include "ImageForms.h"

#include <NMediaProc.h>

#include <stdio.h>

namespace MediaProc
{

NResult CheckKind(HNImage hImage, HNType type, const char *name) noexcept
{
	// A NULL handle is reported as a wrong type, as every image check does.
	if (!hImage) return NSetErrorArgType(name);
	NBool isInstance = NFalse;
	// A failure of the query itself is passed on; only a completed query that answers no becomes
	// the wrong-type error.
	N_CHECK(NTypeIsInstance(type, hImage, &isInstance));
	return isInstance ? N_OK : NSetErrorArgType(name);
}

NResult NotSimilarError(const char *name, const char *otherName) noexcept
{
	// The fixed text takes 41 characters, which leaves 86 for both names together; snprintf cuts
	// off anything longer.
	char message[128];
	snprintf(message, sizeof(message), "Images specified by %s and %s are not similar", name, otherName);
	return NSetError(N_E_ARGUMENT, message);
}

NResult CheckSource(NUInt32 width, NSizeType stride, const void *pPixels) noexcept
{
	// With one byte a pixel, stride and width compare directly: width 100 accepts stride 100 and
	// rejects 99. The stride is tested before the pointer, so its error wins when both are bad.
	if (stride < width) return NSetError(N_E_ARGUMENT, "stride is less than width");
	N_CHECK_NULL(pPixels);
	return N_OK;
}

NResult CheckDestination(NUInt32 width, NSizeType dstStride, const void *pDstPixels) noexcept
{
	if (dstStride < width) return NSetError(N_E_ARGUMENT, "dstStride is less than width");
	N_CHECK_NULL(pDstPixels);
	return N_OK;
}

NResult CheckWindow(NInt32 window) noexcept
{
	// Zero is accepted.
	if (window < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "window is less than zero", "window");
	return N_OK;
}

NResult CheckPercent(NInt32 percent) noexcept
{
	// Both ends, 0 and 100, are valid.
	if (percent < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "percent is less than zero", "percent");
	if (percent > 100) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "percent is greater than 100", "percent");
	return N_OK;
}

} // namespace MediaProc

namespace
{

// TValue has to fit pixelFormat, because the declared bounds are read and handed on as
// sizeof(TValue) bytes.
template <typename TValue>
NResult CreateLike(HNImage hImage, NPixelFormat pixelFormat, HNImage *phResultImage) noexcept
{
	if (!phResultImage) return NSetErrorArgNull("pHResultImage");
	*phResultImage = nullptr;
	NUInt32 width = 0, height = 0;
	TValue minValue{}, maxValue{};
	NFloat horz = 0, vert = 0;
	NBool aspect = NFalse;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetMinValue(hImage, &minValue, sizeof(minValue)));
	N_CHECK(NImageGetMaxValue(hImage, &maxValue, sizeof(maxValue)));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &aspect));
	HNImage hResult = nullptr;
	N_CHECK(NImageCreateEx(pixelFormat, &minValue, sizeof(minValue), &maxValue, sizeof(maxValue), nullptr, 0, 0,
		width, height, 0, 0, &hResult));
	NResult result = NImageSetHorzResolution(hResult, horz);
	if (N_SUCCEEDED(result)) result = NImageSetVertResolution(hResult, vert);
	if (N_SUCCEEDED(result)) result = NImageSetResolutionIsAspectRatio(hResult, aspect);
	// Until the last step succeeds the new image is known only to this function, so it is freed
	// here and the caller's handle stays null.
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	*phResultImage = hResult;
	return N_OK;
}

template <typename Kind>
NResult IsSimilar(HNImage hImage1, HNImage hImage2, NBool *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	// The result is already false, so a failing read below never leaves a stale true.
	NUInt32 width1 = 0, height1 = 0, width2 = 0, height2 = 0;
	typename Kind::Value min1{}, max1{}, min2{}, max2{};
	N_CHECK(NImageGetWidth(hImage1, &width1));
	N_CHECK(NImageGetHeight(hImage1, &height1));
	N_CHECK(NImageGetWidth(hImage2, &width2));
	N_CHECK(NImageGetHeight(hImage2, &height2));
	N_CHECK(NImageGetMinValue(hImage1, &min1, sizeof(min1)));
	N_CHECK(NImageGetMaxValue(hImage1, &max1, sizeof(max1)));
	N_CHECK(NImageGetMinValue(hImage2, &min2, sizeof(min2)));
	N_CHECK(NImageGetMaxValue(hImage2, &max2, sizeof(max2)));
	*pResult = width1 == width2 && height1 == height2 && Kind::Equal(min1, min2) && Kind::Equal(max1, max2);
	return N_OK;
}

} // namespace

NResult NGrayscaleImageCreateLike(HNImage hImage, HNImage *phResultImage) noexcept
{
	return CreateLike<NByte>(hImage, 0x301001, phResultImage);
}

NResult NRgbImageCreateLike(HNImage hImage, HNImage *phResultImage) noexcept
{
	return CreateLike<NRgb>(hImage, 0x303003, phResultImage);
}

NResult NGrayscaleImageIsSimilar(HNImage hImage1, HNImage hImage2, NBool *pResult) noexcept
{
	return IsSimilar<MediaProc::GrayKind>(hImage1, hImage2, pResult);
}

// Bounds must agree in all three channels: maxima (255, 255, 255) and (255, 255, 254) are not
// similar.
NResult NRgbImageIsSimilar(HNImage hImage1, HNImage hImage2, NBool *pResult) noexcept
{
	return IsSimilar<MediaProc::RgbKind>(hImage1, hImage2, pResult);
}
