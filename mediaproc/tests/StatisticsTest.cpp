/*
 * Pins the global measures of 8-bit gray images and the operations built on them: normalizing to a
 * target mean and deviation, percentiles, and contrast stretching. Images small enough to work out
 * by hand go in, and the exact output bytes are compared, so rounding and clamping are part of
 * what is fixed. The same results recur through new-image, destination, in-place and raw-memory
 * forms. Flat, empty and extreme-percent inputs have their own defined answers, which the tests
 * hold in place.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageStatistics.h>

#include <numeric>

namespace StatisticsCases
{

using namespace ProcTest;

namespace
{

// Pixel i holds the value i, so ranks and values coincide. Values are bytes, so a count above 256
// would wrap and break that.
Pixels Ramp(int count)
{
	Pixels pixels(static_cast<size_t>(count));
	std::iota(pixels.begin(), pixels.end(), 0);
	return pixels;
}

TEST(MediaProcStatistics, MeasuresOfASmallImage)
{
	Image image(MakeGray(3, 2, {10, 20, 30, 40, 50, 61}));
	NByte min = 0, max = 0, range = 0, mean = 0, deviation = 0;
	NUInt32 sum = 0;
	NUInt16 variance = 0;
	ASSERT_EQ(NGrayscaleImageFindMin(image.get(), &min), 0);
	ASSERT_EQ(NGrayscaleImageFindMax(image.get(), &max), 0);
	ASSERT_EQ(NGrayscaleImageFindRange(image.get(), &range), 0);
	ASSERT_EQ(NGrayscaleImageGetSum(image.get(), &sum), 0);
	ASSERT_EQ(NGrayscaleImageGetMean(image.get(), &mean), 0);
	// The variance subtracts the square of the already rounded mean. With 35 it is 312, where
	// exact arithmetic would give about 300.
	ASSERT_EQ(NGrayscaleImageGetVariance(image.get(), &variance), 0);
	ASSERT_EQ(NGrayscaleImageGetDeviation(image.get(), &deviation), 0);
	EXPECT_EQ(min, 10);
	EXPECT_EQ(max, 61);
	EXPECT_EQ(range, 51);
	EXPECT_EQ(sum, 211u);
	EXPECT_EQ(mean, 35);          // 35.17
	EXPECT_EQ(variance, 312);     // rounded mean of squares 1537 - 35^2
	EXPECT_EQ(deviation, 18);     // sqrt(312) = 17.66
}

TEST(MediaProcStatistics, MeanRoundsHalfUpAndVarianceWrapsWithinOneLevel)
{
	Image pair(MakeGray(2, 1, {1, 2}));
	NByte mean = 0;
	ASSERT_EQ(NGrayscaleImageGetMean(pair.get(), &mean), 0);
	EXPECT_EQ(mean, 2);
	// The mean 100.5 rounds to 101 and the mean of squares 20201 / 2 to 10101. Subtracting 101^2 =
	// 10201 gives -100, which is 65436 in 16 bits. The deviation comes out as 0 rather than the
	// root of the wrapped number, and it starts at 1 so that the 0 must be written.
	Image halves(MakeGray(2, 1, {100, 101}));
	NUInt16 variance = 0;
	NByte deviation = 1;
	ASSERT_EQ(NGrayscaleImageGetVariance(halves.get(), &variance), 0);
	ASSERT_EQ(NGrayscaleImageGetDeviation(halves.get(), &deviation), 0);
	EXPECT_EQ(variance, 65436);  // 10151 - 101^2 kept modulo 65 536
	EXPECT_EQ(deviation, 0);
}

TEST(MediaProcStatistics, EmptyImageHasDefinedMeasures)
{
	// The pointer is real although no pixel is read from it. Each result starts at a value other
	// than the expected one. Minimum and maximum keep the values a scan would start from, 255 and
	// 0, while the range is 0 instead of their negative difference.
	uint8_t none = 0;
	NByte min = 0, max = 1, range = 1, mean = 1;
	ASSERT_EQ(NGrayscaleImageFindMinRaw(0, 0, &none, 0, &min), 0);
	ASSERT_EQ(NGrayscaleImageFindMaxRaw(0, 0, &none, 0, &max), 0);
	ASSERT_EQ(NGrayscaleImageFindRangeRaw(0, 0, &none, 0, &range), 0);
	ASSERT_EQ(NGrayscaleImageGetMeanRaw(0, 0, &none, 0, &mean), 0);
	EXPECT_EQ(min, 255);
	EXPECT_EQ(max, 0);
	EXPECT_EQ(range, 0);
	EXPECT_EQ(mean, 0);
}

TEST(MediaProcNormalize, BlackAndWhiteHalvesGoTo64And192)
{
	// Equal halves of 0 and 255 lie about one deviation from the mean on either side, so they move
	// to 128 - 64 and 128 + 64.
	Image image(MakeGray(4, 2, {0, 255, 0, 255, 255, 0, 255, 0}));
	Image result;
	ASSERT_EQ(NGrayscaleImageNormalize(image.get(), 128, 64, result.out()), 0);
	EXPECT_EQ(ReadGray(result.get()), (Pixels{64, 192, 64, 192, 192, 64, 192, 64}));
}

TEST(MediaProcNormalize, UniformImageTakesTheTargetMeanAndFarPixelsSaturate)
{
	// With a deviation of 0 there is nothing to scale by, so all pixels become the target mean.
	Image uniform(MakeGray(3, 3, Pixels(9, 77)));
	ASSERT_EQ(NGrayscaleImageNormalizeInPlace(uniform.get(), 100, 50), 0);
	EXPECT_EQ(ReadGray(uniform.get()), Pixels(9, 100));
	// The 98 pixels of 100 keep the deviation near 18, so the two outliers lie over five
	// deviations out. A target deviation of 200 would send them more than 1000 levels away, and
	// they must clamp to 0 and 255, not wrap.
	Pixels pixels(100, 100);
	pixels[0] = 0;
	pixels[1] = 255;
	Image spiky(MakeGray(10, 10, pixels));
	Image result;
	ASSERT_EQ(NGrayscaleImageNormalize(spiky.get(), 128, 200, result.out()), 0);
	const Pixels out = ReadGray(result.get());
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(out[1], 255);
}

TEST(MediaProcNormalize, FormsAgree)
{
	const Pixels pixels = ScenePixels(23, 17, 3);
	Image src(MakeGray(23, 17, pixels));
	// The destination starts as zeros and the in-place image as a copy of the source, so agreement
	// can only come from the operation itself.
	Image created, dst(MakeGray(23, 17, Pixels(23 * 17, 0))), inPlace(MakeGray(23, 17, pixels));
	ASSERT_EQ(NGrayscaleImageNormalize(src.get(), 128, 64, created.out()), 0);
	ASSERT_EQ(NGrayscaleImageNormalizeDst(src.get(), dst.get(), 128, 64), 0);
	ASSERT_EQ(NGrayscaleImageNormalizeInPlace(inPlace.get(), 128, 64), 0);
	EXPECT_EQ(ReadGray(dst.get()), ReadGray(created.get()));
	EXPECT_EQ(ReadGray(inPlace.get()), ReadGray(created.get()));
	EXPECT_EQ(ReadGray(src.get()), pixels);
}

TEST(MediaProcPercentiles, RampOfHundredAtTenPercent)
{
	// Ten percent of 100 pixels is a count of 10. Counting up from black, values 0 to 9 reach it
	// at 9; counting down from white, 99 to 90 reach it at 90.
	Image ramp(MakeGray(10, 10, Ramp(100)));
	NByte lower = 0, upper = 0, range = 0;
	ASSERT_EQ(NGrayscaleImageGetLowerPercentile(ramp.get(), 10, &lower), 0);
	ASSERT_EQ(NGrayscaleImageGetUpperPercentile(ramp.get(), 10, &upper), 0);
	ASSERT_EQ(NGrayscaleImageGetPercentileRange(ramp.get(), 10, &range), 0);
	EXPECT_EQ(lower, 9);
	EXPECT_EQ(upper, 90);
	EXPECT_EQ(range, 81);
	Image stretched;
	ASSERT_EQ(NGrayscaleImageStretchPercentile(ramp.get(), 10, stretched.out()), 0);
	const Pixels out = ReadGray(stretched.get());
	EXPECT_EQ(out[9], 0);
	EXPECT_EQ(out[90], 255);
	// (50 - 9) * 255 / 81 = 129.07. Values outside 9 to 90, such as 3 and 97, clamp to the ends.
	EXPECT_EQ(out[50], 129);
	EXPECT_EQ(out[3], 0);
	EXPECT_EQ(out[97], 255);
}

TEST(MediaProcPercentiles, ExtremePercentsAndUniformImages)
{
	Image ramp(MakeGray(10, 10, Ramp(100)));
	NByte lower = 0, upper = 0, range = 1;
	// A count of 0 is met before any pixel is seen, so the results are the ends of the scale, 0
	// and 255, and not the image's own extremes.
	ASSERT_EQ(NGrayscaleImageGetLowerPercentile(ramp.get(), 0, &lower), 0);
	ASSERT_EQ(NGrayscaleImageGetUpperPercentile(ramp.get(), 0, &upper), 0);
	EXPECT_EQ(lower, 0);
	EXPECT_EQ(upper, 255);
	// At 100 percent the scans run through the whole image and cross: lower is 99 and upper 0. The
	// range then stops at 0 instead of going negative.
	ASSERT_EQ(NGrayscaleImageGetLowerPercentile(ramp.get(), 100, &lower), 0);
	ASSERT_EQ(NGrayscaleImageGetUpperPercentile(ramp.get(), 100, &upper), 0);
	ASSERT_EQ(NGrayscaleImageGetPercentileRange(ramp.get(), 100, &range), 0);
	EXPECT_EQ(lower, 99);
	EXPECT_EQ(upper, 0);
	EXPECT_EQ(range, 0);
	// With lower not below upper there is no span to stretch, and the image becomes middle gray,
	// 128. A uniform image meets the same rule below.
	ASSERT_EQ(NGrayscaleImageStretchPercentileInPlace(ramp.get(), 100), 0);
	EXPECT_EQ(ReadGray(ramp.get()), Pixels(100, 128));
	Image uniform(MakeGray(4, 4, Pixels(16, 9)));
	Image stretched;
	ASSERT_EQ(NGrayscaleImageStretch(uniform.get(), stretched.out()), 0);
	EXPECT_EQ(ReadGray(stretched.get()), Pixels(16, 128));
}

TEST(MediaProcPercentiles, StretchMapsSmallestAndLargestToTheEnds)
{
	Image image(MakeGray(4, 1, {50, 100, 150, 200}));
	Image dst(MakeGray(4, 1, Pixels(4, 0)));
	ASSERT_EQ(NGrayscaleImageStretchDst(image.get(), dst.get()), 0);
	// (v - 50) * 255 / 150 rounded half up.
	EXPECT_EQ(ReadGray(dst.get()), (Pixels{0, 85, 170, 255}));
}

} // namespace

} // namespace StatisticsCases
