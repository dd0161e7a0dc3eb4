/*
 * Measures 8-bit grayscale images and normalizes them to a wanted mean and deviation. A single
 * pass, Measure, gathers count, sums and extremes; each Raw query passes ValueRaw a small lambda
 * that picks its figure from them. The handle queries go through ValueHandle, which reads the
 * image and calls the matching Raw function. Normalizing measures the whole source first, then
 * builds a 256-entry table from the result and maps the pixels through it. Mean and variance are
 * rounded integers, so what is derived from them carries that rounding.
 */
#include <NGrayscaleImageStatistics.h>

#include "ImageForms.h"
#include "NumericRules.h"

using namespace MediaProc;

namespace
{

// min and max start at the opposite ends so that the first pixel replaces both. An image without
// pixels keeps them, which is why a minimum of 255 and a maximum of 0 come out for it.
struct Moments
{
	uint64_t count = 0;
	uint64_t sum = 0;
	uint64_t squares = 0;
	int min = 255;
	int max = 0;
};

Moments Measure(NUInt32 width, NUInt32 height, const NByte *pixels, NSizeType stride) noexcept
{
	Moments m;
	m.count = static_cast<uint64_t>(width) * height;
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *row = pixels + y * stride;
		// The row's sums start at 0 and are added to the totals afterwards, while lo and hi carry
		// on from the rows before.
		uint64_t sum = 0, squares = 0;
		int lo = m.min, hi = m.max;
		for (NUInt32 x = 0; x < width; ++x)
		{
			const unsigned v = row[x];
			sum += v;
			// v * v is at most 65 025, so it fits an unsigned before it is widened.
			squares += v * v;
			lo = static_cast<int>(v) < lo ? static_cast<int>(v) : lo;
			hi = static_cast<int>(v) > hi ? static_cast<int>(v) : hi;
		}
		m.sum += sum;
		m.squares += squares;
		m.min = lo;
		m.max = hi;
	}
	return m;
}

// The rounded mean and the 16-bit variance (the rounded mean of squares
// minus the squared rounded mean, kept modulo 65 536 as the type holds it).
// An image without pixels has mean and variance 0.
struct MeanVariance
{
	int64_t mean = 0;
	NUInt16 variance = 0;
};

// Rounding the mean before squaring it shifts the variance. Pixels 10, 10, 11 have mean 10 and
// mean of squares 107, giving 7; pixels 10, 11, 11 have mean 11 and mean of squares 114, giving
// 114 - 121 = -7, stored as 65 529.
MeanVariance MeanAndVariance(const Moments &m) noexcept
{
	MeanVariance result;
	// Returns the zero defaults and keeps a count of 0 away from the divisions.
	if (m.count == 0) return result;
	const uint64_t mean = RoundedMean(m.sum, m.count);
	const uint64_t meanOfSquares = RoundedMean(m.squares, m.count);
	result.mean = static_cast<int64_t>(mean);
	result.variance = static_cast<NUInt16>(meanOfSquares - mean * mean);
	return result;
}

// Runs the checks, measures the image and stores what compute makes of the moments. *pValue is
// written only when every check has passed.
template <typename TValue, typename Compute>
NResult ValueRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, TValue *pValue,
	bool valueFirst, Compute compute) noexcept
{
	// valueFirst only settles which error wins when both the result pointer and the source are
	// bad. The mean and the deviation ask for the pointer first, the other queries for the source.
	if (valueFirst) N_CHECK_NULL(pValue);
	N_CHECK(CheckSource(width, stride, pPixels));
	if (!valueFirst) N_CHECK_NULL(pValue);
	*pValue = compute(Measure(width, height, static_cast<const NByte *>(pPixels), stride));
	return N_OK;
}

// pValue is passed on untested, as the Raw function checks it; a bad image is therefore reported
// before a null pValue, whatever order the Raw function uses.
template <typename TValue, typename Raw>
NResult ValueHandle(HNImage hImage, TValue *pValue, Raw raw) noexcept
{
	GrayImage image;
	N_CHECK(CheckAndReadGray(hImage, "hImage", image));
	N_CHECK(raw(image.width, image.height, image.pixels, image.stride, pValue));
	return N_OK;
}

} // namespace

// An image without pixels succeeds with 255, the starting value of min.
NResult NGrayscaleImageFindMinRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) noexcept
{
	return ValueRaw(width, height, pPixels, stride, pValue, false,
		[](const Moments &m) { return static_cast<NByte>(m.min); });
}

NResult NGrayscaleImageFindMaxRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) noexcept
{
	return ValueRaw(width, height, pPixels, stride, pValue, false,
		[](const Moments &m) { return static_cast<NByte>(m.max); });
}

NResult NGrayscaleImageFindRangeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) noexcept
{
	// An image without pixels has the range 0, not 0 - 255.
	return ValueRaw(width, height, pPixels, stride, pValue, false,
		[](const Moments &m) { return static_cast<NByte>(m.count == 0 ? 0 : m.max - m.min); });
}

// The total is gathered in 64 bits and its low 32 bits are returned. Up to 16 843 009 pixels it
// fits whatever their values, as 255 times that count is exactly 4 294 967 295.
NResult NGrayscaleImageGetSumRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NUInt32 *pValue) noexcept
{
	return ValueRaw(width, height, pPixels, stride, pValue, false,
		[](const Moments &m) { return static_cast<NUInt32>(m.sum); });
}

// The mean of bytes never exceeds 255, so the cast loses nothing.
NResult NGrayscaleImageGetMeanRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) noexcept
{
	return ValueRaw(width, height, pPixels, stride, pValue, true,
		[](const Moments &m) { return static_cast<NByte>(MeanAndVariance(m).mean); });
}

NResult NGrayscaleImageGetVarianceRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NUInt16 *pValue) noexcept
{
	return ValueRaw(width, height, pPixels, stride, pValue, false,
		[](const Moments &m) { return MeanAndVariance(m).variance; });
}

NResult NGrayscaleImageGetDeviationRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) noexcept
{
	// A variance that wrapped below zero is large: its rounded root does not
	// fit a byte and is kept modulo 256, 0 for the one-level case.
	return ValueRaw(width, height, pPixels, stride, pValue, true,
		[](const Moments &m) { return static_cast<NByte>(RoundedSqrt(MeanAndVariance(m).variance)); });
}

// TValue is deduced from pValue and has to match the last parameter of the Raw function: NByte
// here, NUInt32 for the sum and NUInt16 for the variance.
NResult NGrayscaleImageFindMin(HNImage hImage, NByte *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageFindMinRaw);
}

NResult NGrayscaleImageFindMax(HNImage hImage, NByte *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageFindMaxRaw);
}

NResult NGrayscaleImageFindRange(HNImage hImage, NByte *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageFindRangeRaw);
}

NResult NGrayscaleImageGetSum(HNImage hImage, NUInt32 *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageGetSumRaw);
}

NResult NGrayscaleImageGetMean(HNImage hImage, NByte *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageGetMeanRaw);
}

NResult NGrayscaleImageGetVariance(HNImage hImage, NUInt16 *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageGetVarianceRaw);
}

NResult NGrayscaleImageGetDeviation(HNImage hImage, NByte *pValue) noexcept
{
	return ValueHandle(hImage, pValue, NGrayscaleImageGetDeviationRaw);
}

NResult NGrayscaleImageNormalizeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte mean, NByte deviation) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	const NByte *src = static_cast<const NByte *>(pPixels);
	NByte *dst = static_cast<NByte *>(pDstPixels);
	// The whole source is measured before the first pixel is written, so the
	// same memory may be both.
	const MeanVariance mv = MeanAndVariance(Measure(width, height, src, stride));
	NByte table[256];
	// NormalizedValue depends only on the pixel's value once the image is measured, so 256 calls
	// cover any number of pixels.
	for (int v = 0; v < 256; ++v) table[v] = NormalizedValue(v, mv.mean, mv.variance, mean, deviation);
	// When one buffer is both, the start and the stride must agree as well, so that each write
	// lands on the pixel just read.
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *srcRow = src + y * stride;
		NByte *dstRow = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x) dstRow[x] = table[srcRow[x]];
	}
	return N_OK;
}

namespace
{

// Binds the wanted mean and deviation by value; the measured ones are taken afresh from the source
// image on each call.
auto NormalizeWith(NByte mean, NByte deviation) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return NGrayscaleImageNormalizeRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride,
			mean, deviation);
	};
}

} // namespace

NResult NGrayscaleImageNormalize(HNImage hImage, NByte mean, NByte deviation, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, NormalizeWith(mean, deviation));
}

// The statistics come from hImage alone; the former contents of hDstImage play no part.
NResult NGrayscaleImageNormalizeDst(HNImage hImage, HNImage hDstImage, NByte mean, NByte deviation) noexcept
{
	return GrayDst(hImage, hDstImage, NormalizeWith(mean, deviation));
}

NResult NGrayscaleImageNormalizeInPlace(HNImage hImage, NByte mean, NByte deviation) noexcept
{
	return GrayInPlace(hImage, NormalizeWith(mean, deviation));
}
