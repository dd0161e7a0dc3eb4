#ifndef N_MEDIA_PROC_IMAGE_FORMS_H_INCLUDED
#define N_MEDIA_PROC_IMAGE_FORMS_H_INCLUDED

// The handle forms of the grayscale and colour operations, written once:
// each checks and reads its handles, then hands the pixels to the
// operation's raw form.

#include <NCheck.h>
#include <NMediaProc.h>
#include <NScoped.hpp>
#include <NTypedImages.h>

namespace MediaProc
{

// The two image kinds the operations work on: the type an image must be,
// its declared minimum and maximum value, and how a result like it is made.
struct GrayKind
{
	using Value = NByte;
	static HNType Type() noexcept { return NGrayscaleImageTypeOf(); }
	static NResult CreateLike(HNImage hImage, HNImage *phResult) noexcept
	{
		return NGrayscaleImageCreateLike(hImage, phResult);
	}
	static bool Equal(Value a, Value b) noexcept { return a == b; }
};

struct RgbKind
{
	using Value = NRgb;
	static HNType Type() noexcept { return NRgbImageTypeOf(); }
	static NResult CreateLike(HNImage hImage, HNImage *phResult) noexcept
	{
		return NRgbImageCreateLike(hImage, phResult);
	}
	static bool Equal(const Value &a, const Value &b) noexcept
	{
		return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
	}
};

template <typename Kind>
struct KindImage
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	NByte *pixels = nullptr;
	typename Kind::Value minValue{};
	typename Kind::Value maxValue{};
};

using GrayImage = KindImage<GrayKind>;
using RgbImage = KindImage<RgbKind>;

// hImage must be an image of the kind (NULL fails as a wrong type).
NResult CheckKind(HNImage hImage, HNType type, const char *name) noexcept;
NResult NotSimilarError(const char *name, const char *otherName) noexcept;

template <typename Kind>
NResult ReadImage(HNImage hImage, KindImage<Kind> &image) noexcept
{
	void *pixels = nullptr;
	N_CHECK(NImageGetWidth(hImage, &image.width));
	N_CHECK(NImageGetHeight(hImage, &image.height));
	N_CHECK(NImageGetStride(hImage, &image.stride));
	N_CHECK(NImageGetPixels(hImage, &pixels));
	image.pixels = static_cast<NByte *>(pixels);
	N_CHECK(NImageGetMinValue(hImage, &image.minValue, sizeof(image.minValue)));
	N_CHECK(NImageGetMaxValue(hImage, &image.maxValue, sizeof(image.maxValue)));
	return N_OK;
}

template <typename Kind>
NResult CheckAndRead(HNImage hImage, const char *name, KindImage<Kind> &image) noexcept
{
	N_CHECK(CheckKind(hImage, Kind::Type(), name));
	N_CHECK(ReadImage(hImage, image));
	return N_OK;
}

// Type checks of both, then the similarity of hDstImage with hImage.
template <typename Kind>
NResult CheckAndReadPair(HNImage hImage, const char *name, HNImage hDstImage, const char *dstName,
	KindImage<Kind> &image, KindImage<Kind> &dst) noexcept
{
	N_CHECK(CheckKind(hImage, Kind::Type(), name));
	N_CHECK(CheckKind(hDstImage, Kind::Type(), dstName));
	N_CHECK(ReadImage(hImage, image));
	N_CHECK(ReadImage(hDstImage, dst));
	if (image.width != dst.width || image.height != dst.height || !Kind::Equal(image.minValue, dst.minValue) ||
		!Kind::Equal(image.maxValue, dst.maxValue))
		return NotSimilarError(name, dstName);
	return N_OK;
}

// Creates the result like hImage and runs raw(dst) into it; the result is
// freed when raw fails.
template <typename Kind, typename Raw>
NResult IntoNewLike(HNImage hImage, const char *resultName, HNImage *pHResultImage, Raw raw) noexcept
{
	if (!pHResultImage) return NSetErrorArgNull(resultName);
	*pHResultImage = nullptr;
	NHalfMadeObject result;
	N_CHECK(Kind::CreateLike(hImage, result.Out()));
	KindImage<Kind> dst;
	N_CHECK(ReadImage(result.Get(), dst));
	N_CHECK(raw(dst));
	result.Release(pHResultImage);
	return N_OK;
}

// raw(const KindImage &src, const KindImage &dst) -> NResult
template <typename Kind, typename Raw>
NResult FormNew(HNImage hImage, HNImage *pHResultImage, Raw raw) noexcept
{
	KindImage<Kind> src;
	N_CHECK(CheckAndRead(hImage, "hImage", src));
	return IntoNewLike<Kind>(hImage, "pHResultImage", pHResultImage,
		[&](const KindImage<Kind> &dst) { return raw(src, dst); });
}

template <typename Kind, typename Raw>
NResult FormDst(HNImage hImage, HNImage hDstImage, Raw raw) noexcept
{
	KindImage<Kind> src, dst;
	N_CHECK(CheckAndReadPair(hImage, "hImage", hDstImage, "hDstImage", src, dst));
	N_CHECK(raw(src, dst));
	return N_OK;
}

template <typename Kind, typename Raw>
NResult FormInPlace(HNImage hImage, Raw raw) noexcept
{
	KindImage<Kind> image;
	N_CHECK(CheckAndRead(hImage, "hImage", image));
	N_CHECK(raw(image, image));
	return N_OK;
}

// The grayscale names the grayscale operations use.
inline NResult CheckGray(HNImage hImage, const char *name) noexcept
{
	return CheckKind(hImage, NGrayscaleImageTypeOf(), name);
}

inline NResult ReadGray(HNImage hImage, GrayImage &image) noexcept
{
	return ReadImage(hImage, image);
}

inline NResult CheckAndReadGray(HNImage hImage, const char *name, GrayImage &image) noexcept
{
	return CheckAndRead(hImage, name, image);
}

inline NResult CheckAndReadGrayPair(HNImage hImage, const char *name, HNImage hDstImage, const char *dstName,
	GrayImage &image, GrayImage &dst) noexcept
{
	return CheckAndReadPair(hImage, name, hDstImage, dstName, image, dst);
}

template <typename Raw>
NResult GrayNew(HNImage hImage, HNImage *pHResultImage, Raw raw) noexcept
{
	return FormNew<GrayKind>(hImage, pHResultImage, raw);
}

template <typename Raw>
NResult GrayDst(HNImage hImage, HNImage hDstImage, Raw raw) noexcept
{
	return FormDst<GrayKind>(hImage, hDstImage, raw);
}

template <typename Raw>
NResult GrayInPlace(HNImage hImage, Raw raw) noexcept
{
	return FormInPlace<GrayKind>(hImage, raw);
}

// Raw-form checks shared by the operations, in the order the forms check.
NResult CheckSource(NUInt32 width, NSizeType stride, const void *pPixels) noexcept;
NResult CheckDestination(NUInt32 width, NSizeType dstStride, const void *pDstPixels) noexcept;
NResult CheckWindow(NInt32 window) noexcept;
NResult CheckPercent(NInt32 percent) noexcept;

} // namespace MediaProc

#endif
