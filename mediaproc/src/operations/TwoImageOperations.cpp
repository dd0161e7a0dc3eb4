/*
 * Combines two 8-bit grayscale images pixel by pixel into a third, by weighted blend, absolute
 * difference or a fade steered by a criteria image, or reduces the pair to one byte, the mean
 * absolute difference or the correlation. The Raw functions that produce an image check their
 * buffers and run a small lambda through CombineRows. Their handle functions all go through
 * PairForm, where Target decides whether the output is a new image, a given one or one of the
 * sources. The functions that yield a number go through PairValue. In both, the size is taken from
 * the first image, so the pair check has to come before the pixel work.
 */
#include <NGrayscaleImageTwoImageOperations.h>

#include "ImageForms.h"

#include <cmath>

using namespace MediaProc;

namespace
{

// Checks the first source completely before the second, so the error names the first one at fault.
NResult CheckTwoSources(NUInt32 width, NSizeType stride1, const void *pPixels1, NSizeType stride2,
	const void *pPixels2) noexcept
{
	if (stride1 < width) return NSetError(N_E_ARGUMENT, "stride1 is less than width");
	N_CHECK_NULL(pPixels1);
	if (stride2 < width) return NSetError(N_E_ARGUMENT, "stride2 is less than width");
	N_CHECK_NULL(pPixels2);
	return N_OK;
}

// out = combine(p1, p2) over rows; the destination may be either source.
template <typename Combine>
void CombineRows(NUInt32 width, NUInt32 height, const NByte *src1, NSizeType stride1, const NByte *src2,
	NSizeType stride2, NByte *dst, NSizeType dstStride, Combine combine) noexcept
{
	// The three buffers share width and height but each keeps its own stride. Both inputs are read
	// before the output pixel is written, which is what lets the destination coincide with a
	// source.
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *row1 = src1 + y * stride1;
		const NByte *row2 = src2 + y * stride2;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x) out[x] = combine(row1[x], row2[x]);
	}
}

// The handle forms: both sources (and a destination) checked for type,
// then for similarity with the first.
enum class Target
{
	// PairForm creates the image and hands it over through pHResultImage.
	result,
	// The caller's hDstImage is written; it is checked against the first source.
	destination,
	// The first source is overwritten with the output.
	first,
	// The second source is overwritten; the order of the operands does not change.
	second
};

// hDstImage is used only for Target::destination and pHResultImage only for Target::result, so
// callers pass nullptr for the one that does not apply. name1 and name2 are the caller's own
// parameter names, handed to the checks.
template <typename Raw>
NResult PairForm(HNImage hImage1, const char *name1, HNImage hImage2, const char *name2, HNImage hDstImage,
	HNImage *pHResultImage, Target target, Raw raw) noexcept
{
	GrayImage image1, image2, dst;
	// All type checks come before the pair checks, so a destination of the wrong type is reported
	// ahead of a mismatch between the sources.
	N_CHECK(CheckGray(hImage1, name1));
	N_CHECK(CheckGray(hImage2, name2));
	if (target == Target::destination) N_CHECK(CheckGray(hDstImage, "hDstImage"));
	// The pair check on the destination reads the first image a second time; that copy goes here,
	// as image1 is already filled.
	GrayImage ignored;
	N_CHECK(CheckAndReadGrayPair(hImage1, name1, hImage2, name2, image1, image2));
	if (target == Target::destination) N_CHECK(CheckAndReadGrayPair(hImage1, name1, hDstImage, "hDstImage", ignored, dst));
	// Copying the GrayImage copies its pixel pointer, not the pixels, so raw then writes straight
	// into the source.
	if (target == Target::first) dst = image1;
	if (target == Target::second) dst = image2;
	if (target != Target::result)
	{
		N_CHECK(raw(image1, image2, dst));
		return N_OK;
	}
	// Tested only for this target, and after the sources. Once set to null, the caller's pointer
	// stays null if a later step fails.
	if (!pHResultImage) return NSetErrorArgNull("pHResultImage");
	*pHResultImage = nullptr;
	HNImage hResult = nullptr;
	N_CHECK(NGrayscaleImageCreateLike(hImage1, &hResult));
	// From here on a failure has to free hResult, so the codes are collected in result and not
	// returned through N_CHECK.
	NResult result = ReadGray(hResult, dst);
	if (N_SUCCEEDED(result)) result = raw(image1, image2, dst);
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	*pHResultImage = hResult;
	return N_OK;
}

// One width and height are passed for both images, which is valid only after the pair check. A
// null pValue is left to the Raw function, so it is reported after image errors.
template <typename TValue, typename Raw>
NResult PairValue(HNImage hImage1, HNImage hImage2, TValue *pValue, Raw raw) noexcept
{
	GrayImage image1, image2;
	N_CHECK(CheckGray(hImage1, "hImage1"));
	N_CHECK(CheckGray(hImage2, "hImage2"));
	N_CHECK(CheckAndReadGrayPair(hImage1, "hImage1", hImage2, "hImage2", image1, image2));
	N_CHECK(raw(image1.width, image1.height, image1.pixels, image1.stride, image2.pixels, image2.stride, pValue));
	return N_OK;
}

// weight1 is not checked here but in the Raw function. For a new result that happens after the
// image was created, and PairForm frees it again.
auto BlendWith(NInt32 weight1) noexcept
{
	return [=](const GrayImage &a, const GrayImage &b, const GrayImage &d) {
		return NGrayscaleImageBlendRaw(a.width, a.height, a.pixels, a.stride, b.pixels, b.stride, d.pixels, d.stride,
			weight1);
	};
}

NResult AbsDiffForm(const GrayImage &a, const GrayImage &b, const GrayImage &d) noexcept
{
	return NGrayscaleImageAbsDiffRaw(a.width, a.height, a.pixels, a.stride, b.pixels, b.stride, d.pixels, d.stride);
}

// The second operand is the criteria image, which only steers the fade. The order of lo and hi is
// tested in the Raw function.
auto CriteriaFadeWith(NByte lo, NByte hi) noexcept
{
	return [=](const GrayImage &a, const GrayImage &criteria, const GrayImage &d) {
		return NGrayscaleImageCriteriaFadeRaw(a.width, a.height, a.pixels, a.stride, criteria.pixels, criteria.stride,
			d.pixels, d.stride, lo, hi);
	};
}

} // namespace

NResult NGrayscaleImageBlendRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride, NInt32 weight1) noexcept
{
	N_CHECK(CheckTwoSources(width, stride1, pPixels1, stride2, pPixels2));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	// weight1 is the first image's share in percent, 0 to 100 inclusive; the second image gets the
	// rest. At 100 the output equals the first image, at 0 the second.
	if (weight1 < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "weight1 is less than zero", "weight1");
	if (weight1 > 100) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "weight1 is greater than 100", "weight1");
	const int w1 = weight1, w2 = 100 - weight1;
	// Adding 50 before dividing rounds halves up: weight 30 with pixels 15 and 10 gives (450 + 700
	// + 50) / 100 = 12 for an exact 11.5. As the weights add up to 100, the result cannot exceed
	// 255 and needs no clamp.
	CombineRows(width, height, static_cast<const NByte *>(pPixels1), stride1, static_cast<const NByte *>(pPixels2),
		stride2, static_cast<NByte *>(pDstPixels), dstStride,
		[=](int p1, int p2) { return static_cast<NByte>((w1 * p1 + w2 * p2 + 50) / 100); });
	return N_OK;
}

NResult NGrayscaleImageAbsDiffRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride) noexcept
{
	N_CHECK(CheckTwoSources(width, stride1, pPixels1, stride2, pPixels2));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	// The lambda takes ints, and the smaller value is subtracted from the larger, so the
	// difference stays within 0 to 255.
	CombineRows(width, height, static_cast<const NByte *>(pPixels1), stride1, static_cast<const NByte *>(pPixels2),
		stride2, static_cast<NByte *>(pDstPixels), dstStride,
		[](int p1, int p2) { return static_cast<NByte>(p1 > p2 ? p1 - p2 : p2 - p1); });
	return N_OK;
}

NResult NGrayscaleImageGetMeanAbsDiffRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, NByte *pValue) noexcept
{
	N_CHECK(CheckTwoSources(width, stride1, pPixels1, stride2, pPixels2));
	N_CHECK_NULL(pValue);
	const NByte *src1 = static_cast<const NByte *>(pPixels1), *src2 = static_cast<const NByte *>(pPixels2);
	uint64_t d = 0;
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width; ++x)
		{
			const int p1 = src1[y * stride1 + x], p2 = src2[y * stride2 + x];
			d += static_cast<uint64_t>(p1 > p2 ? p1 - p2 : p2 - p1);
		}
	// The next line is d / n rounded half up in whole numbers: differences adding up to 5 over 2
	// pixels give (2 + 10) / 4 = 3. An image without pixels yields 0 and skips the division.
	const uint64_t n = static_cast<uint64_t>(width) * height;
	*pValue = n ? static_cast<NByte>((n + 2 * d) / (2 * n)) : 0;
	return N_OK;
}

// Gathers the five sums in one pass and derives the linear correlation coefficient from them, so
// no second pass for the means is needed. The coefficient is then mapped from -1..1 to a byte.
NResult NGrayscaleImageGetCorrelationRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, NByte *pValue) noexcept
{
	N_CHECK(CheckTwoSources(width, stride1, pPixels1, stride2, pPixels2));
	N_CHECK_NULL(pValue);
	const NByte *src1 = static_cast<const NByte *>(pPixels1), *src2 = static_cast<const NByte *>(pPixels2);
	uint64_t sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width; ++x)
		{
			const uint64_t a = src1[y * stride1 + x], b = src2[y * stride2 + x];
			sx += a;
			sy += b;
			sxx += a * a;
			syy += b * b;
			sxy += a * b;
		}
	const double n = static_cast<double>(width) * height;
	// n * sxx - sx * sx is n squared times the variance, so fx is n times the standard deviation
	// of the first image. It is 0 when all its pixels are equal.
	const double fx = std::sqrt(n * sxx - static_cast<double>(sx) * sx);
	const double fy = std::sqrt(n * syy - static_cast<double>(sy) * sy);
	// The negated tests catch 0, from a flat or empty image, and also NaN, which the root of a
	// difference rounded below zero would give. The result 0 is the same byte that a correlation
	// of -1 maps to.
	if (!(fx > 0) || !(fy > 0))
	{
		*pValue = 0;
		return N_OK;
	}
	const double r = (n * sxy - static_cast<double>(sx) * sy) / (fx * fy);
	// A correlation of 0 maps to 128 and 1 to 255.5, which the clamp brings to 255. The clamp also
	// takes up an r that rounding has pushed slightly beyond its limits before the cast to a byte.
	const double mapped = (r + 1) * 255 * 0.5 + 0.5;
	*pValue = static_cast<NByte>(mapped < 0 ? 0 : mapped > 255 ? 255 : mapped);
	return N_OK;
}

// Fades pixels towards white where the criteria image is low. A criteria value of lo or less gives
// 255, hi or more leaves the pixel unchanged, and between them the distance from white grows with
// the square of the position in the range.
NResult NGrayscaleImageCriteriaFadeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	const void *pCriteriaPixels, NSizeType criteriaStride, void *pDstPixels, NSizeType dstStride, NByte lo,
	NByte hi) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	if (criteriaStride < width) return NSetError(N_E_ARGUMENT, "criteriaStride is less than width");
	N_CHECK_NULL(pCriteriaPixels);
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	// An empty criteria range would divide by zero.
	if (lo >= hi) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "lo is not less than hi", "lo");
	// The squared width of the range is the common denominator, which keeps the whole calculation
	// in integers.
	const int64_t e = static_cast<int64_t>(hi - lo) * (hi - lo);
	CombineRows(width, height, static_cast<const NByte *>(pPixels), stride,
		static_cast<const NByte *>(pCriteriaPixels), criteriaStride, static_cast<NByte *>(pDstPixels), dstStride,
		[=](int v, int q) {
			// With lo 100, hi 200, criteria 150 and pixel 55: e = 10 000, f = 50, and (5 110 000 -
			// 1 000 000) / 20 000 gives 205, which is 255 - 200 / 4. The 511 stands for 255 plus
			// the half that rounds. The numerator is never below e, so the division does not meet
			// a negative value.
			const int64_t f = (q < lo ? lo : q > hi ? hi : q) - lo;
			return static_cast<NByte>((511 * e + 2 * (v - 255) * f * f) / (2 * e));
		});
	return N_OK;
}

NResult NGrayscaleImageBlend(HNImage hImage1, HNImage hImage2, NInt32 weight1, HNImage *pHResultImage) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, pHResultImage, Target::result, BlendWith(weight1));
}

NResult NGrayscaleImageBlendDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage, NInt32 weight1) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", hDstImage, nullptr, Target::destination, BlendWith(weight1));
}

NResult NGrayscaleImageBlendInPlace(HNImage hImage1, HNImage hImage2, NInt32 weight1) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, nullptr, Target::first, BlendWith(weight1));
}

// Only the place of the output differs from the other in-place form: weight1 is still the share of
// hImage1, although hImage2 is overwritten.
NResult NGrayscaleImageBlendInPlaceSecond(HNImage hImage1, HNImage hImage2, NInt32 weight1) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, nullptr, Target::second, BlendWith(weight1));
}

NResult NGrayscaleImageAbsDiff(HNImage hImage1, HNImage hImage2, HNImage *pHResultImage) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, pHResultImage, Target::result, AbsDiffForm);
}

NResult NGrayscaleImageAbsDiffDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", hDstImage, nullptr, Target::destination, AbsDiffForm);
}

NResult NGrayscaleImageAbsDiffInPlace(HNImage hImage1, HNImage hImage2) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, nullptr, Target::first, AbsDiffForm);
}

NResult NGrayscaleImageAbsDiffInPlaceSecond(HNImage hImage1, HNImage hImage2) noexcept
{
	return PairForm(hImage1, "hImage1", hImage2, "hImage2", nullptr, nullptr, Target::second, AbsDiffForm);
}

NResult NGrayscaleImageGetMeanAbsDiff(HNImage hImage1, HNImage hImage2, NByte *pValue) noexcept
{
	return PairValue(hImage1, hImage2, pValue, NGrayscaleImageGetMeanAbsDiffRaw);
}

// A result of 0 does not prove opposite images, as a flat image on either side gives it too.
NResult NGrayscaleImageGetCorrelation(HNImage hImage1, HNImage hImage2, NByte *pValue) noexcept
{
	return PairValue(hImage1, hImage2, pValue, NGrayscaleImageGetCorrelationRaw);
}

NResult NGrayscaleImageCriteriaFade(HNImage hImage, HNImage hCriteriaImage, NByte lo, NByte hi,
	HNImage *pHResultImage) noexcept
{
	return PairForm(hImage, "hImage", hCriteriaImage, "hCriteriaImage", nullptr, pHResultImage, Target::result,
		CriteriaFadeWith(lo, hi));
}

NResult NGrayscaleImageCriteriaFadeDst(HNImage hImage, HNImage hCriteriaImage, HNImage hDstImage, NByte lo,
	NByte hi) noexcept
{
	return PairForm(hImage, "hImage", hCriteriaImage, "hCriteriaImage", hDstImage, nullptr, Target::destination,
		CriteriaFadeWith(lo, hi));
}

// The faded picture replaces hImage; the criteria image is only read.
NResult NGrayscaleImageCriteriaFadeInPlace(HNImage hImage, HNImage hCriteriaImage, NByte lo, NByte hi) noexcept
{
	return PairForm(hImage, "hImage", hCriteriaImage, "hCriteriaImage", nullptr, nullptr, Target::first,
		CriteriaFadeWith(lo, hi));
}
