/*
 * Finds percentiles of a whole grayscale image and stretches its contrast between two bounds. The
 * percentile queries count the pixels into one histogram and read the answer from it. The
 * stretches first settle their bounds, from the extremes or from percentiles, and then map the
 * pixels through a table in StretchRows. The image functions unpack their handles and leave the
 * remaining checks to the raw ones.
 */
#include <NGrayscaleImageStatistics.h>

#include "ImageForms.h"
#include "Histogram.h"
#include "NumericRules.h"

using namespace MediaProc;

namespace
{

// Only the width pixels of each row are counted; the padding up to stride is skipped.
Histogram HistogramOf(NUInt32 width, NUInt32 height, const NByte *pixels, NSizeType stride) noexcept
{
	Histogram histogram;
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *row = pixels + y * stride;
		for (NUInt32 x = 0; x < width; ++x) ++histogram.counts[row[x]];
	}
	return histogram;
}

// The lower percentile and the upper one searched no lower than it.
struct PercentileBounds
{
	int lo;
	int hi;
};

// Passing lo into the second search keeps hi from being looked for below it, the same rule as in
// the local filters.
PercentileBounds BoundsOf(const Histogram &histogram, uint64_t t) noexcept
{
	const int lo = histogram.Lower(t);
	return {lo, histogram.Upper(t, lo)};
}

// The shared body of the three queries: compute gets the finished histogram and the target count,
// and its result is narrowed to a byte. pValue is checked before any pixel is counted and written
// only on success.
template <typename Compute>
NResult PercentileValueRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, NInt32 percent,
	NByte *pValue, Compute compute) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckPercent(percent));
	N_CHECK_NULL(pValue);
	// The pixel count is widened to 64 bits before multiplying: 70000 x 70000 is 4900000000, more
	// than 32 bits hold.
	const Histogram histogram = HistogramOf(width, height, static_cast<const NByte *>(pPixels), stride);
	*pValue = static_cast<NByte>(
		compute(histogram, PercentileTarget(static_cast<uint64_t>(width) * height, percent)));
	return N_OK;
}

// raw is one of the public raw queries, which also checks percent and pValue, so neither is tested
// here.
template <typename Raw>
NResult PercentileValue(HNImage hImage, NInt32 percent, NByte *pValue, Raw raw) noexcept
{
	GrayImage image;
	N_CHECK(CheckAndReadGray(hImage, "hImage", image));
	N_CHECK(raw(image.width, image.height, image.pixels, image.stride, percent, pValue));
	return N_OK;
}

void StretchRows(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst, NSizeType dstStride,
	int lo, int hi) noexcept
{
	// Bounds that meet or cross give a d of 0, which is passed on to StretchedValue as it is.
	const int d = lo < hi ? hi - lo : 0;
	NByte table[256];
	// lo and d are the same for the whole image, so the output depends on the pixel's value alone
	// and 256 results serve all pixels.
	for (int v = 0; v < 256; ++v) table[v] = StretchedValue(v, lo, d);
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *srcRow = src + y * stride;
		NByte *dstRow = dst + y * dstStride;
		// Each pixel is read just before its own place is written, so src and dst may be the same
		// image with the same stride.
		for (NUInt32 x = 0; x < width; ++x) dstRow[x] = table[srcRow[x]];
	}
}

} // namespace

NResult NGrayscaleImageGetLowerPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValueRaw(width, height, pPixels, stride, percent, pValue,
		[](const Histogram &h, uint64_t t) { return h.Lower(t); });
}

NResult NGrayscaleImageGetUpperPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValueRaw(width, height, pPixels, stride, percent, pValue,
		[](const Histogram &h, uint64_t t) { return h.Upper(t); });
}

NResult NGrayscaleImageGetPercentileRangeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValueRaw(width, height, pPixels, stride, percent, pValue, [](const Histogram &h, uint64_t t) {
		const PercentileBounds b = BoundsOf(h, t);
		// Keeps the difference from going negative, which the cast to a byte would turn into a
		// large value.
		return b.lo < b.hi ? b.hi - b.lo : 0;
	});
}

NResult NGrayscaleImageGetLowerPercentile(HNImage hImage, NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValue(hImage, percent, pValue, NGrayscaleImageGetLowerPercentileRaw);
}

NResult NGrayscaleImageGetUpperPercentile(HNImage hImage, NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValue(hImage, percent, pValue, NGrayscaleImageGetUpperPercentileRaw);
}

NResult NGrayscaleImageGetPercentileRange(HNImage hImage, NInt32 percent, NByte *pValue) noexcept
{
	return PercentileValue(hImage, percent, pValue, NGrayscaleImageGetPercentileRangeRaw);
}

NResult NGrayscaleImageStretchRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	const NByte *src = static_cast<const NByte *>(pPixels);
	// Start at opposite ends so that the first pixel replaces both. Pixels 10, 50 and 200 end with
	// lo = 10 and hi = 200, so d is 190; with no pixels the bounds stay crossed and d is 0.
	int lo = 255, hi = 0;
	for (NUInt32 y = 0; y < height; ++y)
	{
		const NByte *row = src + y * stride;
		for (NUInt32 x = 0; x < width; ++x)
		{
			lo = row[x] < lo ? row[x] : lo;
			hi = row[x] > hi ? row[x] : hi;
		}
	}
	// Runs only after the whole image has been scanned, so writing over the source cannot disturb
	// the bounds.
	StretchRows(width, height, src, stride, static_cast<NByte *>(pDstPixels), dstStride, lo, hi);
	return N_OK;
}

NResult NGrayscaleImageStretchPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 percent) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	N_CHECK(CheckPercent(percent));
	const NByte *src = static_cast<const NByte *>(pPixels);
	// The histogram is complete before the first write, which lets this function too work in
	// place.
	const PercentileBounds b = BoundsOf(HistogramOf(width, height, src, stride),
		PercentileTarget(static_cast<uint64_t>(width) * height, percent));
	StretchRows(width, height, src, stride, static_cast<NByte *>(pDstPixels), dstStride, b.lo, b.hi);
	return N_OK;
}

namespace
{

// Fits the raw stretch to the two-image signature that the Gray helpers call. It serves the
// in-place form as well, because no pixel depends on its neighbours once the bounds are known.
NResult StretchForm(const GrayImage &src, const GrayImage &dst) noexcept
{
	return NGrayscaleImageStretchRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride);
}

// Carries percent by value inside the returned function, as the helpers pass only the two images.
auto StretchPercentileWith(NInt32 percent) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return NGrayscaleImageStretchPercentileRaw(src.width, src.height, src.pixels, src.stride, dst.pixels,
			dst.stride, percent);
	};
}

} // namespace

NResult NGrayscaleImageStretch(HNImage hImage, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, StretchForm);
}

NResult NGrayscaleImageStretchDst(HNImage hImage, HNImage hDstImage) noexcept
{
	return GrayDst(hImage, hDstImage, StretchForm);
}

NResult NGrayscaleImageStretchInPlace(HNImage hImage) noexcept
{
	return GrayInPlace(hImage, StretchForm);
}

NResult NGrayscaleImageStretchPercentile(HNImage hImage, NInt32 percent, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, StretchPercentileWith(percent));
}

NResult NGrayscaleImageStretchPercentileDst(HNImage hImage, HNImage hDstImage, NInt32 percent) noexcept
{
	return GrayDst(hImage, hDstImage, StretchPercentileWith(percent));
}

// Uses the same function as the other two forms, unlike the local filters, which need a separate
// one to read from row copies.
NResult NGrayscaleImageStretchPercentileInPlace(HNImage hImage, NInt32 percent) noexcept
{
	return GrayInPlace(hImage, StretchPercentileWith(percent));
}
