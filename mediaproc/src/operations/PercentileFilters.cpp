/*
 * Computes percentile filters over a square window around each pixel: the lower or upper
 * percentile, the range between them, or the pixel stretched by that range. Each public function,
 * generated by one macro, ends in PercentileRaw or PercentileRawInPlace, which check the
 * arguments. RunPercentileWindow then chooses between the 3 x 3 routine and the sliding histogram.
 * The output kind travels unchanged from the macro down to the pixel loop.
 */
#include <NGrayscaleImageFilters.h>

#include "ImageForms.h"
#include "Histogram.h"
#include "NumericRules.h"
#include "PercentileWindow.h"
#include "SourceRows.h"

using namespace MediaProc;

// A column enters the row's histogram on the right and leaves on the left,
// so a pixel costs the window's height twice plus the search.
NResult MediaProc::RunSlidingHistogram(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride,
	NByte *dst, NSizeType dstStride, NUInt32 window, NInt32 percent, bool inPlace, PercentileOutput output) noexcept
{
	if (width == 0 || height == 0) return N_OK;
	SourceRows rows;
	N_CHECK(rows.Init(width, height, src, stride, window, inPlace));
	const uint64_t w = window;
	const NUInt32 firstRows = static_cast<NUInt32>(w < height ? w + 1 : height);
	// Rows 0 to w cover the first window. After that one new row, y + w, is loaded per output row,
	// before row y is written, so an in-place run still sees its original values.
	for (NUInt32 y = 0; y < firstRows; ++y) rows.Load(y);
	Histogram histogram;
	for (NUInt32 y = 0; y < height; ++y)
	{
		if (y > 0 && y + w < height) rows.Load(static_cast<NUInt32>(y + w));
		// The window's rows are clipped to the image, not padded: with height 10 and w = 2, row 0
		// uses rows 0 to 2 and row 9 uses rows 7 to 9.
		const NUInt32 top = static_cast<NUInt32>(y >= w ? y - w : 0);
		const NUInt32 bottom = static_cast<NUInt32>(y + w < height ? y + w : height - 1);
		const uint64_t rowCount = bottom - top + 1;
		// Adds or removes one column over the current rows top to bottom. Both ends stay fixed
		// along a row, so a column leaves with exactly the counts it brought in.
		const auto countColumn = [&](NUInt32 x, bool add) {
			for (NUInt32 r = top; r <= bottom; ++r)
			{
				if (add) ++histogram.counts[rows.Row(r)[x]];
				else --histogram.counts[rows.Row(r)[x]];
			}
		};
		// Rebuilt for each row, since the counts of the previous row cover a different set of
		// rows.
		histogram = Histogram{};
		uint64_t n = 0;
		const NUInt32 firstColumns = static_cast<NUInt32>(w < width ? w + 1 : width);
		for (NUInt32 x = 0; x < firstColumns; ++x) countColumn(x, true);
		n = rowCount * firstColumns;
		// Taken from rows and not from src, because in place the stretch needs the pixel's value
		// from before this row is overwritten.
		const NByte *centre = rows.Row(y);
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x)
		{
			if (x > 0)
			{
				// Near the borders a column may enter without one leaving, or the reverse, so n
				// has to follow each change separately.
				if (x + w < width)
				{
					countColumn(static_cast<NUInt32>(x + w), true);
					n += rowCount;
				}
				if (x >= w + 1)
				{
					countColumn(static_cast<NUInt32>(x - w - 1), false);
					n -= rowCount;
				}
			}
			// Depends on n, so it is worked out again at each pixel: with w = 2 a corner window
			// holds 9 values and an inner one 25.
			const uint64_t t = PercentileTarget(n, percent);
			if (output == PercentileOutput::upper)
			{
				out[x] = static_cast<NByte>(histogram.Upper(t));
				continue;
			}
			const int lo = histogram.Lower(t);
			if (output == PercentileOutput::lower)
			{
				out[x] = static_cast<NByte>(lo);
				continue;
			}
			// The search for the upper end starts from lo, and d is held at 0 or more, so
			// percentiles that cross give an empty range and not a negative one.
			const int hi = histogram.Upper(t, lo);
			const int d = lo < hi ? hi - lo : 0;
			out[x] = output == PercentileOutput::range ? static_cast<NByte>(d) : StretchedValue(centre[x], lo, d);
		}
	}
	return N_OK;
}

namespace
{

NResult RunPercentileWindow(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst,
	NSizeType dstStride, NUInt32 window, NInt32 percent, bool inPlace, PercentileOutput output) noexcept
{
	// window is a radius, so 1 means 3 x 3. Both routines have to keep the same rank rules, or
	// results would change character between window sizes.
	if (window == 1) return RunPercentileWindow3x3(width, height, src, stride, dst, dstStride, percent, inPlace, output);
	return RunSlidingHistogram(width, height, src, stride, dst, dstStride, window, percent, inPlace, output);
}

// Passes inPlace as false without comparing the pointers, so a caller that writes over its source
// has to use PercentileRawInPlace.
NResult PercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, void *pDstPixels,
	NSizeType dstStride, NInt32 window, NInt32 percent, PercentileOutput output) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	N_CHECK(CheckWindow(window));
	N_CHECK(CheckPercent(percent));
	N_CHECK(RunPercentileWindow(width, height, static_cast<const NByte *>(pPixels), stride,
		static_cast<NByte *>(pDstPixels), dstStride, static_cast<NUInt32>(window), percent, false, output));
	return N_OK;
}

NResult PercentileRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window,
	NInt32 percent, PercentileOutput output) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckWindow(window));
	N_CHECK(CheckPercent(percent));
	NByte *pixels = static_cast<NByte *>(pPixels);
	N_CHECK(RunPercentileWindow(width, height, pixels, stride, pixels, stride, static_cast<NUInt32>(window), percent,
		true, output));
	return N_OK;
}

// Binds the settings by value, so the returned function can be handed on after this call has
// ended.
auto PercentileForm(NInt32 window, NInt32 percent, PercentileOutput output) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return PercentileRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride, window, percent,
			output);
	};
}

// The second image is ignored: source and destination are both the first one.
auto PercentileInPlaceForm(NInt32 window, NInt32 percent, PercentileOutput output) noexcept
{
	return [=](const GrayImage &image, const GrayImage &) {
		return PercentileRawInPlace(image.width, image.height, image.pixels, image.stride, window, percent, output);
	};
}

} // namespace

// Defines five functions per filter: raw, raw in place, new image, given destination and image in
// place. The settings are checked in the raw helpers, so the image forms report a bad window or
// percent from there.
#define N_PERCENTILE_FILTER_FORMS(name, output) \
	NResult NGrayscaleImage##name##Raw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, \
		void *pDstPixels, NSizeType dstStride, NInt32 window, NInt32 percent) noexcept \
	{ \
		return PercentileRaw(width, height, pPixels, stride, pDstPixels, dstStride, window, percent, output); \
	} \
	NResult NGrayscaleImage##name##RawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, \
		NInt32 window, NInt32 percent) noexcept \
	{ \
		return PercentileRawInPlace(width, height, pPixels, stride, window, percent, output); \
	} \
	NResult NGrayscaleImage##name(HNImage hImage, NInt32 window, NInt32 percent, HNImage *pHResultImage) noexcept \
	{ \
		return GrayNew(hImage, pHResultImage, PercentileForm(window, percent, output)); \
	} \
	NResult NGrayscaleImage##name##Dst(HNImage hImage, HNImage hDstImage, NInt32 window, NInt32 percent) noexcept \
	{ \
		return GrayDst(hImage, hDstImage, PercentileForm(window, percent, output)); \
	} \
	NResult NGrayscaleImage##name##InPlace(HNImage hImage, NInt32 window, NInt32 percent) noexcept \
	{ \
		return GrayInPlace(hImage, PercentileInPlaceForm(window, percent, output)); \
	}

N_PERCENTILE_FILTER_FORMS(LocalLowerPercentile, PercentileOutput::lower)
N_PERCENTILE_FILTER_FORMS(LocalUpperPercentile, PercentileOutput::upper)
N_PERCENTILE_FILTER_FORMS(LocalPercentileRange, PercentileOutput::range)
N_PERCENTILE_FILTER_FORMS(StretchPercentileLocal, PercentileOutput::stretch)
