/*
 * Checks a recursive filter that approximates a Gaussian blur, from its coefficients to whole
 * images. The Blur helper sets up a filter for one image and sigma and returns the filtered copy.
 * Results are compared with known answers, with OpenCV's GaussianBlur, and between the plain and
 * vector routines. The last case changes the extent after Setup to filter just the top left part
 * of an image.
 */
#include "FeatureTestSupport.h"
#include <KitClassTest.h>
#include <ScaleLevelFilter.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <cstdio>

namespace ScaleLevelFilterCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using FeatureTest::MakeFloatImage;

namespace
{

// The source must stay alive during the call only. The result is a new image of the same size, and
// the caller's pointer owns it.
FeatureTest::FloatImagePtr Blur(const FloatImage &source, float sigma, NInt32 simdLevel)
{
	ScaleLevelFilter filter;
	filter.simdLevel = simdLevel;
	filter.Setup(source.cols, source.rows, source.paddedCols, sigma);
	auto result = MakeFloatImage(source.rows, source.cols);
	filter.Apply(&source, result.get());
	return result;
}

TEST(ScaleLevelFilterTest, ConstantImageComesOutUnchangedBorderIncluded)
{
	// The first three sigmas lie below 3.556 and the last above, so both formulas for q in the
	// next test are exercised. The tolerance works out at 0.0128 grey levels.
	for (float sigma : {0.8f, 1.6f, 3.2f, 7.0f})
	{
		SCOPED_TRACE(sigma);
		auto image = MakeFloatImage(23, 37);
		for (int y = 0; y < 23; y++)
			for (int x = 0; x < 37; x++) image->At(y, x) = 128.0f;
		auto result = Blur(*image, sigma, ProcessorSimdLevel());
		for (int y = 0; y < 23; y++)
			for (int x = 0; x < 37; x++) ASSERT_NEAR(result->At(y, x), 128.0f, 128.0f * 1e-4f) << y << ", " << x;
	}
}

TEST(ScaleLevelFilterTest, CoefficientsFollowThePublishedFormulas)
{
	ScaleLevelFilter filter;
	for (float sigma : {1.6f, 3.556f, 6.0f})
	{
		filter.Setup(8, 8, 8, sigma);
		const double s = sigma;
		// Sigma is turned into q by one of two formulas that meet at 3.556, where both give about
		// 2.5091. For sigma 1.6, q is 0.1436 + 0.9254 - 0.2568 = 0.8123.
		const double q = sigma < 3.556f ? 0.0561 * s * s + 0.5784 * s - 0.2568 : 0.9804 * (s - 3.556) + 2.5091;
		if (sigma == 3.556f)
		{
			EXPECT_NEAR(q, 2.5091, 1e-6);
		}
		// The feedback weights are stored outwards from the input weight at index 3: b1, b2 and b3
		// go down from index 2 to 0, and b1 and b3 reappear at 4 and 6.
		const double b1 = filter.coefficients[2], b2 = filter.coefficients[1], b3 = filter.coefficients[0];
		// The four weights sum to 1. That gives the filter unit gain, which is why a constant
		// image passes unchanged.
		EXPECT_NEAR(filter.coefficients[3], 1 - b1 - b2 - b3, 1e-12);
		EXPECT_EQ(filter.coefficients[4], b1);
		EXPECT_EQ(filter.coefficients[6], b3);
		// b3 = q³ / scale with the published m0, m1, m2.
		const double scale = (q * q + 2.21566 * q + 3.2037296485) * (q + 1.1668);
		EXPECT_NEAR(b3, q * q * q / scale, 1e-12);
		EXPECT_EQ(filter.sigma, sigma);
	}
	// After Release the sigma is -1, which no real blur uses.
	filter.Release();
	EXPECT_EQ(filter.sigma, -1.0f);
}

TEST(ScaleLevelFilterTest, AgreesWithOpenCvGaussianBlurAwayFromTheBorders)
{
	const cv::Mat grey = FeatureTest::LoadGrey("box.png");
	ASSERT_FALSE(grey.empty());
	auto image = FeatureTest::ToFloatImage(grey, 1.0f);
	// The level sigmas of an octave, in its own pixels.
	for (float sigma : {1.6f, 1.9f, 2.26f, 2.69f, 3.2f, 3.81f})
	{
		SCOPED_TRACE(sigma);
		auto ours = Blur(*image, sigma, ProcessorSimdLevel());
		cv::Mat reference;
		// The empty size makes OpenCV choose the kernel size from sigma.
		cv::GaussianBlur(FeatureTest::AsMat(*image), reference, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
		// Five sigmas keep pixels influenced by the border handling out of the comparison. For
		// 3.81 the margin is 19.05 rounded up to 20, so the image must be larger than 40 pixels
		// each way.
		const int margin = static_cast<int>(std::ceil(5 * sigma));
		const cv::Rect inner(margin, margin, grey.cols - 2 * margin, grey.rows - 2 * margin);
		// The norm of the difference is divided by the norm of the reference, so the limit of 0.01
		// means one percent whatever the brightness of the picture.
		const double relative =
			cv::norm(FeatureTest::AsMat(*ours)(inner), reference(inner), cv::NORM_L2) /
			cv::norm(reference(inner), cv::NORM_L2);
		std::printf("sigma %.2f: relative L2 difference to GaussianBlur %.4f %%\n", sigma, 100 * relative);
		EXPECT_LT(relative, 0.01);
	}
}

TEST(ScaleLevelFilterTest, BrightPixelSpreadsSymmetrically)
{
	auto image = MakeFloatImage(41, 61);
	image->At(20, 30) = 1000.0f;
	auto result = Blur(*image, 2.5f, ProcessorSimdLevel());
	// A recursive filter runs in one direction at a time, so a bright pixel would leave a
	// one-sided tail if the return pass did not balance the first. Twelve pixels either way stay
	// inside the 41 x 61 image.
	for (int d = 1; d <= 12; d++)
	{
		EXPECT_NEAR(result->At(20, 30 - d), result->At(20, 30 + d), 1e-4f) << d;
		EXPECT_NEAR(result->At(20 - d, 30), result->At(20 + d, 30), 1e-4f) << d;
	}
	EXPECT_GT(result->At(20, 30), result->At(20, 31));
}

TEST(ScaleLevelFilterTest, NarrowImagesAreCopied)
{
	// Nine rows by three columns: too narrow to be filtered, so the result must equal the input
	// bit for bit even at a sigma of 2.
	auto image = FeatureTest::RandomFloatImage(9, 3, 0.0f, 255.0f, 11);
	auto result = Blur(*image, 2.0f, SimdLevelPlain);
	EXPECT_TRUE(FeatureTest::BitEqual(*image, *result));
}

TEST(ScaleLevelFilterTest, VectorAndPlainRoutinesAgreeBitForBit)
{
	// Widths such as 7, 29 and 61 are not multiples of four, the number of floats in an SSE
	// register, so the leftover columns are tested too. The last two cases have fewer than four
	// rows.
	const struct
	{
		int rows, cols;
		float sigma;
	} cases[] = {{4, 4, 1.6f}, {5, 7, 1.9f}, {17, 29, 2.26f}, {64, 61, 3.81f}, {3, 10, 1.0f}, {1, 12, 2.0f}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols);
		// A seed taken from the size keeps each case repeatable.
		const unsigned seed = static_cast<unsigned>(c.rows * c.cols);
		auto image = FeatureTest::RandomFloatImage(c.rows, c.cols, 0.0f, 255.0f, seed);
		auto plain = Blur(*image, c.sigma, SimdLevelPlain);
		auto vector = Blur(*image, c.sigma, SimdLevelSse2);
		// No tolerance is allowed, so a change to the order of operations in one routine has to be
		// made in the other as well.
		EXPECT_TRUE(FeatureTest::BitEqual(*plain, *vector));
	}
}

TEST(ScaleLevelFilterTest, SmallerExtentLeavesTheRestAlone)
{
	// The detector's level filters serve every octave with the extent of the
	// octave set before each Apply.
	auto image = FeatureTest::RandomFloatImage(32, 40, 0.0f, 255.0f, 5);
	ScaleLevelFilter filter;
	// Setup takes the row stride of the full image. Only width and height are lowered afterwards,
	// because the rows of the smaller part still lie a full stride apart.
	filter.Setup(40, 32, image->paddedCols, 1.6f);
	filter.width = 20;
	filter.height = 16;
	auto result = MakeFloatImage(32, 40);
	// A marker outside the 20 x 16 extent, at row 20 and column 30. It has to survive Apply.
	result->At(20, 30) = -1.0f;
	filter.Apply(image.get(), result.get());
	EXPECT_EQ(result->At(20, 30), -1.0f);
	// The same pixels in an image of their own. Exact equality with its blur shows that pixels
	// beyond the extent do not leak into the result.
	auto small = MakeFloatImage(16, 20);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++) small->At(y, x) = image->At(y, x);
	auto expected = Blur(*small, 1.6f, filter.simdLevel);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 20; x++) ASSERT_EQ(result->At(y, x), expected->At(y, x));
}

}

} // namespace ScaleLevelFilterCases
