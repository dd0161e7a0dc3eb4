/*
 * Exercises operations that take two gray images: blending, absolute difference, correlation over
 * the whole image and over windows, fading by a criteria image, and highlighting changes. Results
 * are compared with OpenCV, with hand-worked bytes, or with another form of the same operation.
 * The in-place forms overwrite one of their inputs, so the order of calls matters wherever an
 * image is used twice. Failing calls are followed at once by a look at the last error, which names
 * the argument at fault where there is a single one.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImagePointOperations.h>
#include <NGrayscaleImageTwoImageOperations.h>

#include <opencv2/core.hpp>

namespace TwoImageOperationsCases
{

using namespace ProcTest;

namespace
{

// A second image of another stride than MakeGray's, so stores into image 2
// must use image 2's own stride.
HNImage MakeGrayPacked(uint32_t width, uint32_t height, const Pixels &pixels)
{
	// The caller owns the returned handle and must free it, here by wrapping it in an Image.
	HNImage h = nullptr;
	EXPECT_EQ(NImageCreate(0x301001, width, height, width, 0, &h), 0);
	void *p = nullptr;
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	// One copy covers all rows because the stride equals the width; any row padding would shift
	// every row after the first.
	std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t *>(p));
	return h;
}

TEST(MediaProcTwoImages, BlendAndAbsDiffAgreeWithOpenCv)
{
	const uint32_t width = 31, height = 9;
	const Pixels p1 = RandomPixels(width * height, 1), p2 = RandomPixels(width * height, 2);
	Image a(MakeGray(width, height, p1)), b(MakeGrayPacked(width, height, p2));
	// The matrices borrow the vectors' memory without copying, so p1 and p2 must outlive them. The
	// const_cast only satisfies the constructor, as OpenCV just reads these inputs.
	cv::Mat m1(height, width, CV_8U, const_cast<uint8_t *>(p1.data())), m2(height, width, CV_8U, const_cast<uint8_t *>(p2.data()));
	cv::Mat diff, blend;
	cv::absdiff(m1, m2, diff);
	Image result;
	ASSERT_EQ(NGrayscaleImageAbsDiff(a.get(), b.get(), result.out()), 0);
	EXPECT_EQ(ReadGray(result.get()), Pixels(diff.begin<uint8_t>(), diff.end<uint8_t>()));
	// addWeighted rounds half to even on exact halves, ours half up: compare
	// at a weight whose products never end in .5.
	cv::addWeighted(m1, 0.3, m2, 0.7, 0.0, blend);
	// Weight 30 belongs to the first image and leaves 70 for the second, matching 0.3 and 0.7
	// above. The result replaces b, so the difference had to be taken before this call.
	ASSERT_EQ(NGrayscaleImageBlendInPlaceSecond(a.get(), b.get(), 30), 0);
	const Pixels ours = ReadGray(b.get());
	// A single index into the matrix runs through its rows in order, which matches the layout
	// ReadGray returns.
	for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], blend.at<uint8_t>(static_cast<int>(i)), 1) << i;
	Image c(MakeGray(2, 1, {0, 0})), d(MakeGray(2, 1, {255, 255}));
	// (0 * 50 + 255 * 50) / 100 = 127.5, an exact half that must go up to 128.
	ASSERT_EQ(NGrayscaleImageBlendInPlace(c.get(), d.get(), 50), 0);
	EXPECT_EQ(ReadGray(c.get()), (Pixels{128, 128}));
	EXPECT_EQ(NGrayscaleImageBlendInPlace(c.get(), d.get(), 101), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "weight1 is greater than 100", "weight1");
	// One pixel against two: the sizes differ. Since the fault lies in the pair, the error carries
	// no parameter name.
	Image small(MakeGray(1, 1, {0}));
	EXPECT_EQ(NGrayscaleImageAbsDiffInPlace(c.get(), small.get()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Images specified by hImage1 and hImage2 are not similar", nullptr);
}

TEST(MediaProcTwoImages, MeanAbsDiffAndCorrelation)
{
	const Pixels pixels = ScenePixels(20, 10, 3);
	Image a(MakeGray(20, 10, pixels)), inverted;
	// An image against its inverse correlates at -1. Negative correlation is reported as 0, so the
	// byte does not tell opposite images from unrelated ones.
	ASSERT_EQ(NGrayscaleImageInvert(a.get(), inverted.out()), 0);
	NByte value = 0;
	ASSERT_EQ(NGrayscaleImageGetCorrelation(a.get(), a.get(), &value), 0);
	EXPECT_EQ(value, 255);
	ASSERT_EQ(NGrayscaleImageGetCorrelation(a.get(), inverted.get(), &value), 0);
	EXPECT_EQ(value, 0);
	// A flat image has no variance to divide by; the correlation is then defined as 0.
	Image uniform(MakeGray(20, 10, Pixels(200, 7)));
	ASSERT_EQ(NGrayscaleImageGetCorrelation(a.get(), uniform.get(), &value), 0);
	EXPECT_EQ(value, 0);
	Image x(MakeGray(2, 1, {10, 20})), y(MakeGray(2, 1, {11, 22}));
	ASSERT_EQ(NGrayscaleImageGetMeanAbsDiff(x.get(), y.get(), &value), 0);
	EXPECT_EQ(value, 2);  // 1.5 rounds up
}

TEST(MediaProcTwoImages, CriteriaFade)
{
	// Criteria 255 keeps the pixel and 0 turns it white. The third pixel shows that the fade is
	// not linear: a linear one would give 127, while a weight of (128 / 255)^2 gives 255 - 64.25 =
	// 190.75, hence 191.
	Image image(MakeGray(4, 1, {40, 40, 0, 90}));
	Image criteria(MakeGray(4, 1, {255, 0, 128, 255}));
	Image result;
	ASSERT_EQ(NGrayscaleImageCriteriaFade(image.get(), criteria.get(), 0, 255, result.out()), 0);
	EXPECT_EQ(ReadGray(result.get()), (Pixels{40, 255, 191, 90}));
	// Equal bounds are refused too, since they leave no interval to fade over.
	EXPECT_EQ(NGrayscaleImageCriteriaFadeInPlace(image.get(), criteria.get(), 9, 9), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "lo is not less than hi", "lo");
	// A null criteria image fails the type check, so the code is the general argument error and
	// not the null one.
	EXPECT_EQ(NGrayscaleImageCriteriaFadeInPlace(image.get(), nullptr, 0, 9), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hCriteriaImage type is not the one that is expected", "hCriteriaImage");
}

} // namespace

namespace
{

TEST(MediaProcTwoImages, LocalCorrelationFormsAgreeAndWholeWindowIsGlobal)
{
	const uint32_t width = 17, height = 13;
	const Pixels p1 = ScenePixels(width, height, 1), p2 = ScenePixels(width, height, 2);
	Image a(MakeGray(width, height, p1)), b(MakeGray(width, height, p2));
	NByte global = 0;
	ASSERT_EQ(NGrayscaleImageGetCorrelation(a.get(), b.get(), &global), 0);
	Image whole;
	// Half-size 30 exceeds both sides of the 17 x 13 image, so each pixel's clipped window is the
	// whole image and must yield the global value.
	ASSERT_EQ(NGrayscaleImageCorrelationLocal(a.get(), b.get(), 30, whole.out()), 0);
	EXPECT_EQ(ReadGray(whole.get()), Pixels(p1.size(), global));
	Image created;
	ASSERT_EQ(NGrayscaleImageCorrelationLocal(a.get(), b.get(), 2, created.out()), 0);
	const Pixels expected = ReadGray(created.get());
	// Each in-place form destroys a different input, so each gets its own copy while a and b stay
	// intact for the calls that follow.
	Image first(MakeGray(width, height, p1)), second(MakeGray(width, height, p2));
	ASSERT_EQ(NGrayscaleImageCorrelationLocalInPlace(first.get(), b.get(), 2), 0);
	ASSERT_EQ(NGrayscaleImageCorrelationLocalInPlaceSecond(a.get(), second.get(), 2), 0);
	EXPECT_EQ(ReadGray(first.get()), expected);
	EXPECT_EQ(ReadGray(second.get()), expected);
	Image self;
	ASSERT_EQ(NGrayscaleImageCorrelationLocal(a.get(), a.get(), 1, self.out()), 0);
	for (uint8_t v : ReadGray(self.get())) EXPECT_TRUE(v == 255 || v == 0);  // 0 only for uniform windows
}

} // namespace

namespace
{

TEST(MediaProcTwoImages, HighlightChangesTouchesOnlyTheCommonRectangle)
{
	const Pixels prevPixels = ScenePixels(12, 10, 4);
	Pixels currentPixels = ScenePixels(14, 8, 4);
	// The images share 12 columns and 8 rows. Columns 12 and 13 exist only in the current image
	// and must keep their bytes.
	Image prev(MakeGray(12, 10, prevPixels)), current(MakeGray(14, 8, currentPixels));
	ASSERT_EQ(NGrayscaleImageHighlightChanges(prev.get(), current.get(), 2, 10, 1, 50, 1, 10, 60), 0);
	const Pixels out = ReadGray(current.get());
	for (uint32_t y = 0; y < 8; ++y)
		for (uint32_t x = 12; x < 14; ++x) EXPECT_EQ(out[y * 14 + x], currentPixels[y * 14 + x]) << x << "," << y;
	// Without this, a call that changed nothing would satisfy the loop above.
	EXPECT_NE(out, currentPixels);
	// Identical uniform images: no change and no contrast, so all fades to
	// 255 (at 50 percent even the 4-pixel corner windows have a target count).
	Image same1(MakeGray(6, 6, Pixels(36, 90))), same2(MakeGray(6, 6, Pixels(36, 90)));
	ASSERT_EQ(NGrayscaleImageHighlightChanges(same1.get(), same2.get(), 1, 50, 1, 50, 1, 10, 60), 0);
	EXPECT_EQ(ReadGray(same2.get()), Pixels(36, 255));
	// The second image is valid, so the error can only come from the first. Null is again reported
	// as a wrong type.
	EXPECT_EQ(NGrayscaleImageHighlightChanges(nullptr, same2.get(), 1, 10, 1, 50, 1, 10, 60), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hPrevImage type is not the one that is expected", "hPrevImage");
}

} // namespace

} // namespace TwoImageOperationsCases
