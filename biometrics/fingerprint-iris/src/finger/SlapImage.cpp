/*
 * Gives slap code direct access to 8-bit rows and rejects images whose figures its signed
 * arithmetic cannot hold. Open converts only when the format is not grayscale; SlapCheckImage
 * reads properties alone and does not depend on an open view.
 */
#include <NCheck.h>
#include <NTypedImages.h>

#include "finger/SlapImage.h"

namespace Biometrics
{

// Without a conversion the rows belong to hImage, which must then outlive this view. Width, height
// and the pixel pointer are assigned last, so a failed first call leaves them zero and null.
NResult SlapPixels::Open(HNImage hImage) noexcept
{
	NPixelFormat format;
	N_CHECK(NImageGetPixelFormat(hImage, &format));
	HNImage hGray = hImage;
	if (format != npfGrayscale)
	{
		// Kept in a member because the row pointers lead into this copy; the destructor frees it.
		N_CHECK(NImageToGrayscale(hImage, &hCopy_));
		hGray = hCopy_;
	}
	NUInt32 width, height;
	void *pixels;
	N_CHECK(NImageGetWidth(hGray, &width));
	N_CHECK(NImageGetHeight(hGray, &height));
	N_CHECK(NImageGetStride(hGray, &stride_));
	N_CHECK(NImageGetPixels(hGray, &pixels));
	if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
		return NSetError(N_E_ARGUMENT, "The specified hImage width or height is greater than N_INT_MAX");
	width_ = static_cast<NInt32>(width);
	height_ = static_cast<NInt32>(height);
	pixels_ = static_cast<const NByte *>(pixels);
	return N_OK;
}

NResult SlapCheckImage(HNImage hImage) noexcept
{
	NByte minValue, maxValue;
	N_CHECK(NGrayscaleImageGetMinValue(hImage, &minValue));
	N_CHECK(NGrayscaleImageGetMaxValue(hImage, &maxValue));
	if (minValue != 0 || maxValue != 255)
		return NSetError(N_E_ARGUMENT, "The specified hImage has non-default min or max value");
	NUInt32 width, height;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
		return NSetError(N_E_ARGUMENT, "The specified hImage width or height is greater than N_INT_MAX");
	NFloat horz, vert;
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	if (horz > 2147483648.0f || vert > 2147483648.0f)
		return NSetError(N_E_ARGUMENT, "The specified hImage horizontal or vertical resolution is greater than N_INT_MAX");
	return N_OK;
}

}
