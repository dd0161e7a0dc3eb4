#ifndef N_MEDIA_PROC_GRAY_FORMS_H_INCLUDED
#define N_MEDIA_PROC_GRAY_FORMS_H_INCLUDED

// The handle forms of the grayscale operations, written once: each checks
// and reads its handles, then hands the pixels to the operation's raw form.

#include <NMediaProc.h>

#include "ProcCheck.h"

namespace MediaProc
{

struct GrayImage
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	NByte *pixels = nullptr;
	NByte minValue = 0;
	NByte maxValue = 255;
};

// hImage must be an NGrayscaleImage (NULL fails as a wrong type).
NResult CheckGray(HNImage hImage, const char *name) noexcept;
NResult ReadGray(HNImage hImage, GrayImage &image) noexcept;
NResult CheckAndReadGray(HNImage hImage, const char *name, GrayImage &image) noexcept;
// Type checks of both, then the similarity of hDstImage with hImage.
NResult CheckAndReadGrayPair(HNImage hImage, const char *name, HNImage hDstImage, const char *dstName,
	GrayImage &image, GrayImage &dst) noexcept;

// raw(const GrayImage &src, const GrayImage &dst) -> NResult
template <typename Raw>
NResult GrayNew(HNImage hImage, HNImage *pHResultImage, Raw raw) noexcept
{
	GrayImage src;
	N_CHECK(CheckAndReadGray(hImage, "hImage", src));
	if (!pHResultImage) return NSetErrorArgNull("pHResultImage");
	*pHResultImage = nullptr;
	HNImage hResult = nullptr;
	N_CHECK(NGrayscaleImageCreateLike(hImage, &hResult));
	GrayImage dst;
	NResult result = ReadGray(hResult, dst);
	if (N_SUCCEEDED(result)) result = raw(src, dst);
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	*pHResultImage = hResult;
	return N_OK;
}

template <typename Raw>
NResult GrayDst(HNImage hImage, HNImage hDstImage, Raw raw) noexcept
{
	GrayImage src, dst;
	N_CHECK(CheckAndReadGrayPair(hImage, "hImage", hDstImage, "hDstImage", src, dst));
	N_CHECK(raw(src, dst));
	return N_OK;
}

template <typename Raw>
NResult GrayInPlace(HNImage hImage, Raw raw) noexcept
{
	GrayImage image;
	N_CHECK(CheckAndReadGray(hImage, "hImage", image));
	N_CHECK(raw(image, image));
	return N_OK;
}

// Raw-form checks shared by the operations, in the order the forms check.
NResult CheckSource(NUInt32 width, NSizeType stride, const void *pPixels) noexcept;
NResult CheckDestination(NUInt32 width, NSizeType dstStride, const void *pDstPixels) noexcept;
NResult CheckWindow(NInt32 window) noexcept;
NResult CheckPercent(NInt32 percent) noexcept;

} // namespace MediaProc

#endif
