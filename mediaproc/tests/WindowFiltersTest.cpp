/*
 * Exercises filters that compute each output pixel from a square window around it: mean,
 * deviation, normalizing, thresholding and percentiles. The window argument w is a half-size, so
 * the window has 2w + 1 pixels a side and is clipped at the image border, where the divisor
 * shrinks with it. Results are held against hand-worked bytes, OpenCV, the global measures and a
 * plain sliding histogram. The forms of one operation are also compared with each other, because
 * the in-place ones must not let pixels already written leak into later windows. Percentiles
 * depend on a target count, a rounded percentage of the pixels in the window.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageStatistics.h>

#include "NumericRules.h"
#include "PercentileWindow.h"

#include <opencv2/imgproc.hpp>

#include <functional>

namespace WindowFiltersCases
{

using namespace ProcTest;

namespace
{

TEST(MediaProcWindowFilters, CentreSpotGivesCornersEdgesAndCentre)
{
	// Only the pixel count differs from window to window, since all of them contain the spot. A
	// corner has 4 pixels, 255 / 4 = 63.75, giving 64; an edge has 6, 42.5, giving 43; the centre
	// has 9, 28.33, giving 28.
	Image spot(MakeGray(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}));
	Image mean, smooth;
	ASSERT_EQ(NGrayscaleImageLocalMean(spot.get(), 1, mean.out()), 0);
	// Smoothing is the local mean with half-size 1, so both outputs share one expectation.
	ASSERT_EQ(NGrayscaleImageSmooth(spot.get(), smooth.out()), 0);
	const Pixels expected{64, 43, 64, 43, 28, 43, 64, 43, 64};
	EXPECT_EQ(ReadGray(mean.get()), expected);
	EXPECT_EQ(ReadGray(smooth.get()), expected);
	// Each clipped window is the whole 2 x 2 image, and 1 / 4 rounds to 0.
	Image tiny(MakeGray(2, 2, {0, 0, 0, 1}));
	ASSERT_EQ(NGrayscaleImageSmoothInPlace(tiny.get()), 0);
	EXPECT_EQ(ReadGray(tiny.get()), Pixels(4, 0));
}

TEST(MediaProcWindowFilters, WindowZeroAndWindowsLargerThanTheImage)
{
	const Pixels pixels = ScenePixels(9, 7, 1);
	Image image(MakeGray(9, 7, pixels));
	Image mean, deviation, normal, threshold;
	// Half-size 0 leaves a window of one pixel. The mean is that pixel and the deviation 0, so
	// normalizing gives the target mean. Thresholding gives 255 because a pixel equal to its
	// window's mean counts as white.
	ASSERT_EQ(NGrayscaleImageLocalMean(image.get(), 0, mean.out()), 0);
	ASSERT_EQ(NGrayscaleImageLocalDeviation(image.get(), 0, deviation.out()), 0);
	ASSERT_EQ(NGrayscaleImageNormalizeLocal(image.get(), 0, 128, 64, normal.out()), 0);
	ASSERT_EQ(NGrayscaleImageThresholdLocal(image.get(), 0, threshold.out()), 0);
	EXPECT_EQ(ReadGray(mean.get()), pixels);
	EXPECT_EQ(ReadGray(deviation.get()), Pixels(63, 0));
	EXPECT_EQ(ReadGray(normal.get()), Pixels(63, 128));
	EXPECT_EQ(ReadGray(threshold.get()), Pixels(63, 255));

	NByte globalMean = 0;
	ASSERT_EQ(NGrayscaleImageGetMean(image.get(), &globalMean), 0);
	// Half-size 50 reaches past every border, so all windows hold the same 63 pixels and the local
	// mean equals the global one.
	ASSERT_EQ(NGrayscaleImageLocalMean(image.get(), 50, mean.out()), 0);
	EXPECT_EQ(ReadGray(mean.get()), Pixels(63, globalMean));
	// A flat image puts each pixel exactly on its mean, the tie that must fall to 255.
	Image uniform(MakeGray(5, 5, Pixels(25, 40)));
	ASSERT_EQ(NGrayscaleImageThresholdLocalInPlace(uniform.get(), 2), 0);
	EXPECT_EQ(ReadGray(uniform.get()), Pixels(25, 255));
}

// Every form of every window operation gives the same image, and the new
// and Dst forms leave their source alone.
struct FormSet
{
	// Goes into the trace message, as the loop over operations would otherwise not tell which one
	// failed.
	const char *name;
	// Creates a new image and hands its handle to the caller, who must free it.
	std::function<NResult(HNImage, HNImage *)> created;
	// Takes the source first and an existing destination of the same size second.
	std::function<NResult(HNImage, HNImage)> dst;
	std::function<NResult(HNImage)> inPlace;
	// Arguments are width, height, pixels and the stride in bytes.
	std::function<NResult(NUInt32, NUInt32, void *, NSizeType)> rawInPlace;
};

// Binds the half-size and fixed extra arguments, so operations with different signatures can run
// through one loop. The lambdas capture w by value because they are called after this function has
// returned. Within one entry the extra arguments must be the same in all four forms, or their
// images would rightly differ.
std::vector<FormSet> FormsAtWindow(NInt32 w)
{
	return {
		{"LocalMean", [=](HNImage h, HNImage *p) { return NGrayscaleImageLocalMean(h, w, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageLocalMeanDst(h, d, w); },
			[=](HNImage h) { return NGrayscaleImageLocalMeanInPlace(h, w); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) { return NGrayscaleImageLocalMeanRawInPlace(x, y, p, s, w); }},
		{"LocalDeviation", [=](HNImage h, HNImage *p) { return NGrayscaleImageLocalDeviation(h, w, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageLocalDeviationDst(h, d, w); },
			[=](HNImage h) { return NGrayscaleImageLocalDeviationInPlace(h, w); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) {
				return NGrayscaleImageLocalDeviationRawInPlace(x, y, p, s, w);
			}},
		{"NormalizeLocal", [=](HNImage h, HNImage *p) { return NGrayscaleImageNormalizeLocal(h, w, 128, 128, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageNormalizeLocalDst(h, d, w, 128, 128); },
			[=](HNImage h) { return NGrayscaleImageNormalizeLocalInPlace(h, w, 128, 128); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) {
				return NGrayscaleImageNormalizeLocalRawInPlace(x, y, p, s, w, 128, 128);
			}},
		{"ThresholdLocal", [=](HNImage h, HNImage *p) { return NGrayscaleImageThresholdLocal(h, w, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageThresholdLocalDst(h, d, w); },
			[=](HNImage h) { return NGrayscaleImageThresholdLocalInPlace(h, w); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) {
				return NGrayscaleImageThresholdLocalRawInPlace(x, y, p, s, w);
			}},
		{"StretchPercentileLocal",
			[=](HNImage h, HNImage *p) { return NGrayscaleImageStretchPercentileLocal(h, w, 20, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageStretchPercentileLocalDst(h, d, w, 20); },
			[=](HNImage h) { return NGrayscaleImageStretchPercentileLocalInPlace(h, w, 20); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) {
				return NGrayscaleImageStretchPercentileLocalRawInPlace(x, y, p, s, w, 20);
			}},
		{"LocalPercentileRange",
			[=](HNImage h, HNImage *p) { return NGrayscaleImageLocalPercentileRange(h, w, 10, p); },
			[=](HNImage h, HNImage d) { return NGrayscaleImageLocalPercentileRangeDst(h, d, w, 10); },
			[=](HNImage h) { return NGrayscaleImageLocalPercentileRangeInPlace(h, w, 10); },
			[=](NUInt32 x, NUInt32 y, void *p, NSizeType s) {
				return NGrayscaleImageLocalPercentileRangeRawInPlace(x, y, p, s, w, 10);
			}},
	};
}

TEST(MediaProcWindowFilters, AllFormsGiveTheSameImage)
{
	const uint32_t width = 29, height = 19;
	const Pixels pixels = ScenePixels(width, height, 7);
	// The half-sizes run from a single pixel, through 1, which has its own percentile path, to 40,
	// which exceeds both sides of the image.
	for (NInt32 w : {0, 1, 2, 4, 12, 40})
		for (const FormSet &forms : FormsAtWindow(w))
		{
			SCOPED_TRACE(std::string(forms.name) + " window " + std::to_string(w));
			// Images are rebuilt for each operation, since the in-place forms destroy their input.
			Image src(MakeGray(width, height, pixels));
			Image created, dst(MakeGray(width, height, Pixels(width * height, 0)));
			Image inPlace(MakeGray(width, height, pixels));
			ASSERT_EQ(forms.created(src.get(), created.out()), 0);
			ASSERT_EQ(forms.dst(src.get(), dst.get()), 0);
			ASSERT_EQ(forms.inPlace(inPlace.get()), 0);
			// The stride passed below equals the width, so the vector has no padding and compares
			// directly with what ReadGray returns.
			Pixels raw = pixels;
			ASSERT_EQ(forms.rawInPlace(width, height, raw.data(), width), 0);
			const Pixels expected = ReadGray(created.get());
			EXPECT_EQ(ReadGray(dst.get()), expected);
			EXPECT_EQ(ReadGray(inPlace.get()), expected);
			EXPECT_EQ(raw, expected);
			EXPECT_EQ(ReadGray(src.get()), pixels);
		}
}

// Window sums from OpenCV's integral images, with the same rounding rules:
// an independent check of the running sums and of the clipping.
TEST(MediaProcWindowFilters, MeanAndDeviationAgreeWithIntegralImages)
{
	const int width = 64, height = 48;
	const Pixels pixels = ScenePixels(width, height, 11);
	cv::Mat src(height, width, CV_8U, const_cast<uint8_t *>(pixels.data())), sum, sqsum;
	// The integral images have one more row and column than the source: entry (y, x) sums the
	// pixels above y and left of x. Doubles hold these sums exactly, as the largest, 64 * 48 *
	// 255^2, is about 2 * 10^8.
	cv::integral(src, sum, sqsum, CV_64F, CV_64F);
	for (int w : {1, 2, 5, 15})
	{
		Pixels mean(pixels.size()), deviation(pixels.size());
		ASSERT_EQ(NGrayscaleImageLocalMeanRaw(width, height, pixels.data(), width, mean.data(), width, w), 0);
		ASSERT_EQ(NGrayscaleImageLocalDeviationRaw(width, height, pixels.data(), width, deviation.data(), width, w), 0);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
			{
				// The upper ends are exclusive, which suits the extra row and column of the
				// integral images. At x = 0 with w = 1 the window is columns 0 and 1.
				const int x0 = std::max(0, x - w), x1 = std::min(width, x + w + 1);
				const int y0 = std::max(0, y - w), y1 = std::min(height, y + w + 1);
				// Takes the sum up to the far corner, removes the strips above and to the left,
				// and adds back the corner removed twice. The four values are whole numbers, so
				// the cast loses nothing.
				const auto box = [&](const cv::Mat &m) {
					return static_cast<uint64_t>(
						m.at<double>(y1, x1) - m.at<double>(y0, x1) - m.at<double>(y1, x0) + m.at<double>(y0, x0));
				};
				const uint64_t n = static_cast<uint64_t>((x1 - x0) * (y1 - y0)), s = box(sum), q = box(sqsum);
				// The variance is (q n - s^2) / n^2, rounded half up in integers by adding n^2 to
				// twice the numerator and dividing by 2 n^2. Pixels 0, 0, 0, 2 give n = 4, s = 2,
				// q = 4: (16 + 2 * 12) / 32 = 1, from 0.75. The difference cannot be negative, so
				// unsigned types serve, but 64 bits are needed: with n = 961, q n can reach 6 *
				// 10^10.
				const uint64_t var = (n * n + 2 * (q * n - s * s)) / (2 * n * n);
				// The sums are independent of the filter, while the final rounding uses the
				// helpers from NumericRules.h, so equality can be exact with no tolerance.
				ASSERT_EQ(mean[static_cast<size_t>(y * width + x)], MediaProc::RoundedMean(s, n)) << x << "," << y;
				ASSERT_EQ(deviation[static_cast<size_t>(y * width + x)], MediaProc::RoundedSqrt(var)) << x << "," << y;
			}
	}
}

TEST(MediaProcWindowFilters, DeviationOfLargeHighContrastWindowsDoesNotOverflow)
{
	// Half black, half white columns: every window of half-size 30 of the
	// middle has a deviation near 127.5, beyond what 32-bit sums hold.
	const uint32_t width = 120, height = 61;
	Pixels pixels(width * height);
	// The remainder is the column, so columns 0 to 59 are black and 60 to 119 white in each row.
	for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % width) < 60 ? 0 : 255;
	Pixels deviation(pixels.size());
	// In the window checked below, 61 x 61 = 3721 pixels, 1891 are white. The sum of squares times
	// the count is 1891 * 65025 * 3721, about 4.6 * 10^11, roughly a hundred times the 32-bit
	// limit.
	ASSERT_EQ(NGrayscaleImageLocalDeviationRaw(width, height, pixels.data(), width, deviation.data(), width, 30), 0);
	// Columns 30..90 around (60, 30): 30 black, 31 white; variance 16 252.
	EXPECT_EQ(deviation[30 * width + 60], 127);
}

TEST(MediaProcPercentileFilters, WindowZeroFollowsTheTargetCount)
{
	const Pixels pixels = ScenePixels(8, 6, 5);
	Image image(MakeGray(8, 6, pixels));
	Image lower, upper, range, stretch;
	// For a one-pixel window the target count is the percentage of 1, rounded half up: 50 and more
	// give 1, 49 and less give 0. With a count of 1, lower and upper are both the pixel itself, so
	// the range is 0 and stretching, having no span, gives 128.
	ASSERT_EQ(NGrayscaleImageLocalLowerPercentile(image.get(), 0, 50, lower.out()), 0);
	ASSERT_EQ(NGrayscaleImageLocalUpperPercentile(image.get(), 0, 100, upper.out()), 0);
	ASSERT_EQ(NGrayscaleImageLocalPercentileRange(image.get(), 0, 50, range.out()), 0);
	ASSERT_EQ(NGrayscaleImageStretchPercentileLocal(image.get(), 0, 70, stretch.out()), 0);
	EXPECT_EQ(ReadGray(lower.get()), pixels);
	EXPECT_EQ(ReadGray(upper.get()), pixels);
	EXPECT_EQ(ReadGray(range.get()), Pixels(48, 0));
	EXPECT_EQ(ReadGray(stretch.get()), Pixels(48, 128));
	// With a count of 0, lower stays at 0 and upper at 255 whatever the pixel is. The range is
	// then 255, and stretching from 0..255 to 0..255 leaves the image as it was.
	ASSERT_EQ(NGrayscaleImageLocalLowerPercentile(image.get(), 0, 49, lower.out()), 0);
	ASSERT_EQ(NGrayscaleImageLocalUpperPercentile(image.get(), 0, 49, upper.out()), 0);
	ASSERT_EQ(NGrayscaleImageLocalPercentileRange(image.get(), 0, 0, range.out()), 0);
	ASSERT_EQ(NGrayscaleImageStretchPercentileLocal(image.get(), 0, 10, stretch.out()), 0);
	EXPECT_EQ(ReadGray(lower.get()), Pixels(48, 0));
	EXPECT_EQ(ReadGray(upper.get()), Pixels(48, 255));
	EXPECT_EQ(ReadGray(range.get()), Pixels(48, 255));
	EXPECT_EQ(ReadGray(stretch.get()), pixels);
}

TEST(MediaProcPercentileFilters, WholeImageWindowGivesTheGlobalResults)
{
	const Pixels pixels = ScenePixels(13, 9, 2);
	Image image(MakeGray(13, 9, pixels));
	// Half-size 20 covers the 13 x 9 image from any pixel. The percentages include 0 and 100,
	// where the scans stop at once or run through all pixels and may cross.
	for (NInt32 percent : {0, 5, 30, 50, 100})
	{
		NByte lower = 0, upper = 0, range = 0;
		ASSERT_EQ(NGrayscaleImageGetLowerPercentile(image.get(), percent, &lower), 0);
		ASSERT_EQ(NGrayscaleImageGetUpperPercentile(image.get(), percent, &upper), 0);
		ASSERT_EQ(NGrayscaleImageGetPercentileRange(image.get(), percent, &range), 0);
		Image localLower, localUpper, localRange, localStretch, globalStretch;
		ASSERT_EQ(NGrayscaleImageLocalLowerPercentile(image.get(), 20, percent, localLower.out()), 0);
		ASSERT_EQ(NGrayscaleImageLocalUpperPercentile(image.get(), 20, percent, localUpper.out()), 0);
		ASSERT_EQ(NGrayscaleImageLocalPercentileRange(image.get(), 20, percent, localRange.out()), 0);
		ASSERT_EQ(NGrayscaleImageStretchPercentileLocal(image.get(), 20, percent, localStretch.out()), 0);
		ASSERT_EQ(NGrayscaleImageStretchPercentile(image.get(), percent, globalStretch.out()), 0);
		EXPECT_EQ(ReadGray(localLower.get()), Pixels(pixels.size(), lower)) << percent;
		EXPECT_EQ(ReadGray(localUpper.get()), Pixels(pixels.size(), upper)) << percent;
		EXPECT_EQ(ReadGray(localRange.get()), Pixels(pixels.size(), range)) << percent;
		// Stretching depends on the pixel as well as on the limits, so whole images are compared
		// here and not one repeated value.
		EXPECT_EQ(ReadGray(localStretch.get()), ReadGray(globalStretch.get())) << percent;
	}
}

TEST(MediaProcPercentileFilters, MedianAgreesWithMedianBlurInTheInterior)
{
	const int width = 57, height = 41;
	const Pixels pixels = RandomPixels(static_cast<size_t>(width * height), 9);
	cv::Mat src(height, width, CV_8U, const_cast<uint8_t *>(pixels.data())), expected;
	for (int w : {1, 2, 3})
	{
		Pixels median(pixels.size());
		// The lower percentile at 50 is the median for odd windows: half of 9 is 4.5, rounded up
		// to 5, and the fifth smallest of nine is the middle one. The same holds for 25 and 49
		// pixels, with counts of 13 and 25.
		ASSERT_EQ(NGrayscaleImageLocalLowerPercentileRaw(width, height, pixels.data(), width, median.data(), width, w, 50),
			0);
		cv::medianBlur(src, expected, 2 * w + 1);
		// Only pixels at least w from the border are compared. Nearer to it medianBlur repeats
		// edge pixels, whereas the filter clips its window, so the two rightly differ there.
		for (int y = w; y < height - w; ++y)
			for (int x = w; x < width - w; ++x)
				ASSERT_EQ(median[static_cast<size_t>(y * width + x)], expected.at<uint8_t>(y, x)) << w << ":" << x << "," << y;
	}
}

// The 3 x 3 path sorts windows instead of sliding a histogram; it must give
// the sliding histogram's bytes for every output, percent and shape (ties
// from a narrow value range included), over separate memory and in place.
TEST(MediaProcPercentileFilters, ThreeByThreePathEqualsTheSlidingHistogram)
{
	using MediaProc::PercentileOutput;
	struct Form
	{
		// Selects the result the reference histogram produces. It must name the same measure as
		// the two functions beside it, or the comparison is meaningless.
		PercentileOutput output;
		NResult (*raw)(NUInt32, NUInt32, const void *, NSizeType, void *, NSizeType, NInt32, NInt32);
		NResult (*rawInPlace)(NUInt32, NUInt32, void *, NSizeType, NInt32, NInt32);
	};
	const Form forms[] = {
		{PercentileOutput::lower, NGrayscaleImageLocalLowerPercentileRaw, NGrayscaleImageLocalLowerPercentileRawInPlace},
		{PercentileOutput::upper, NGrayscaleImageLocalUpperPercentileRaw, NGrayscaleImageLocalUpperPercentileRawInPlace},
		{PercentileOutput::range, NGrayscaleImageLocalPercentileRangeRaw, NGrayscaleImageLocalPercentileRangeRawInPlace},
		{PercentileOutput::stretch, NGrayscaleImageStretchPercentileLocalRaw,
			NGrayscaleImageStretchPercentileLocalRawInPlace},
	};
	// Shapes with a side of 1 or 2 have no full 3 x 3 window at all, so they run on clipped
	// windows alone; the others mix borders with an interior.
	const std::pair<uint32_t, uint32_t> sizes[] = {
		{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 3}, {2, 9}, {9, 2}, {18, 5}, {31, 17}, {50, 4}};
	// Raised for each size and value range, so every combination gets its own pixels, yet a
	// failure repeats on the next run.
	uint32_t seed = 1;
	for (const auto &[width, height] : sizes)
		for (const auto &[lo, hi] : {std::pair{0, 255}, std::pair{100, 103}})
		{
			// Three padding bytes end each source row, while the output rows are packed. Mixing up
			// the two strides would shift the rows and show in the comparison.
			const NSizeType stride = width + 3;
			// The padding is filled with random values too, so reading it by mistake would disturb
			// the result.
			const Pixels pixels = RandomPixels(static_cast<size_t>(stride) * height, seed++, lo, hi);
			// The percentages surround the points where the count changes. Of 9 pixels, 49 percent
			// is 4.41, a count of 4, and 50 percent is 4.5, a count of 5; 1 percent gives 0 and 10
			// percent gives 1.
			for (NInt32 percent : {0, 1, 10, 33, 49, 50, 51, 66, 90, 99, 100})
				for (const Form &form : forms)
				{
					Pixels expected(static_cast<size_t>(width) * height), fast(expected.size());
					// The reference runs with half-size 1 over the same pixels and stride as the
					// function under test.
					ASSERT_EQ(MediaProc::RunSlidingHistogram(width, height, pixels.data(), stride, expected.data(), width,
						1, percent, false, form.output), 0);
					ASSERT_EQ(form.raw(width, height, pixels.data(), stride, fast.data(), width, 1, percent), 0);
					ASSERT_EQ(fast, expected) << width << "x" << height << " percent " << percent;
					// Copied with its padding, since the in-place form uses the source stride. The
					// result is therefore compared pixel by pixel, each side indexed by its own
					// stride, and not as whole vectors.
					Pixels inPlace = pixels;
					ASSERT_EQ(form.rawInPlace(width, height, inPlace.data(), stride, 1, percent), 0);
					for (uint32_t y = 0; y < height; ++y)
						for (uint32_t x = 0; x < width; ++x)
							ASSERT_EQ(inPlace[y * stride + x], expected[y * width + x])
								<< width << "x" << height << " percent " << percent << " at " << x << "," << y;
				}
		}
}

} // namespace

} // namespace WindowFiltersCases
