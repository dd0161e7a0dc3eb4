/*
 * Checks nearest-neighbour and bilinear resizing of grayscale images, the rectangle and argument
 * checks, and the resolution given to a new image. Resized wraps the call for whole images so that
 * plain pixel vectors can be compared with hand-worked results or OpenCV. Comparisons are exact
 * where both libraries follow the same rule, and within a tolerance where their sampling positions
 * differ.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageResize.h>

#include <opencv2/imgproc.hpp>

namespace ResizeCases
{

using namespace ProcTest;

namespace
{

// Takes the whole source as its rectangle. After a failed call it returns an empty vector, so the
// caller's comparison fails without a null image being read.
Pixels Resized(uint32_t srcWidth, uint32_t srcHeight, const Pixels &pixels, uint32_t dstWidth, uint32_t dstHeight,
	NInterpolationMode mode)
{
	Image src(MakeGray(srcWidth, srcHeight, pixels));
	Image result;
	EXPECT_EQ(NGrayscaleImageResize(src.get(), 0, 0, srcWidth, srcHeight, dstWidth, dstHeight, mode, result.out()), 0);
	return result.get() ? ReadGray(result.get()) : Pixels{};
}

TEST(MediaProcResize, SmallCasesOfEachPath)
{
	// The four pixels average to 127.5, which rounds up to 128.
	EXPECT_EQ(Resized(2, 2, {0, 255, 255, 0}, 1, 1, nimBilinear), Pixels{128});
	// Heights equal: the general path, pairs averaged through weight 128.
	EXPECT_EQ(Resized(4, 1, {0, 100, 200, 50}, 2, 1, nimBilinear), (Pixels{50, 125}));
	// In a 2 x 2 source every pixel is on the border, so doubling simply repeats it.
	EXPECT_EQ(Resized(2, 2, {1, 2, 3, 4}, 4, 4, nimBilinear),
		(Pixels{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
	// Output column x reads source column x * 3 / 2 rounded down: 0 and 1, never the 30 in column
	// 2.
	EXPECT_EQ(Resized(3, 1, {10, 20, 30}, 2, 1, nimNearestNeighbor), (Pixels{10, 20}));
	// Equal sizes need no interpolation, so bicubic mode gives a plain copy here, although it is
	// refused when scaling.
	const Pixels pixels = RandomPixels(12, 4);
	EXPECT_EQ(Resized(4, 3, pixels, 4, 3, nimBicubic), pixels);
}

TEST(MediaProcResize, DoublingInteriorUsesNineThreeThreeOneWeights)
{
	Pixels pixels(9, 0);
	pixels[4] = 160;  // the centre of 3 x 3; rows and columns 0 and 2 are border blocks
	const Pixels out = Resized(3, 3, pixels, 6, 6, nimBilinear);
	// Block (1, 1): A = B = C = 0, D = 160.
	EXPECT_EQ(out[2 * 6 + 2], 10);   // (160 + 8) / 16
	// Rounding adds 8 before the division: (480 + 8) / 16 = 30.5, truncated to 30. The weight of
	// the centre pixel grows from 1 at (2, 2) through 3 to 9 at (3, 3).
	EXPECT_EQ(out[2 * 6 + 3], 30);   // 3 * 160 / 16
	EXPECT_EQ(out[3 * 6 + 2], 30);
	EXPECT_EQ(out[3 * 6 + 3], 90);   // 9 * 160 / 16
	EXPECT_EQ(out[0], 0);
}

TEST(MediaProcResize, HalvingAndIntegerRatiosAgreeWithOpenCv)
{
	const uint32_t width = 64, height = 40;
	const Pixels pixels = ScenePixels(width, height, 21);
	// The matrix only borrows the pixels, so the vector must outlive it; resize does not write to
	// its source.
	cv::Mat src(static_cast<int>(height), static_cast<int>(width), CV_8U, const_cast<uint8_t *>(pixels.data()));
	cv::Mat area, nearestDown, nearestUp;
	// OpenCV's area average of exact halves rounds half up as ours does.
	cv::resize(src, area, cv::Size(32, 20), 0, 0, cv::INTER_AREA);
	EXPECT_EQ(Resized(width, height, pixels, 32, 20, nimBilinear), Pixels(area.begin<uint8_t>(), area.end<uint8_t>()));
	// Nearest neighbour at integer ratios picks the same source pixels
	// (at other ratios OpenCV's floating-point scale may pick a neighbour).
	cv::resize(src, nearestDown, cv::Size(16, 10), 0, 0, cv::INTER_NEAREST);
	// Ratios covered are a half, a quarter and three times, each the same on both axes.
	cv::resize(src, nearestUp, cv::Size(192, 120), 0, 0, cv::INTER_NEAREST);
	EXPECT_EQ(Resized(width, height, pixels, 16, 10, nimNearestNeighbor),
		Pixels(nearestDown.begin<uint8_t>(), nearestDown.end<uint8_t>()));
	EXPECT_EQ(Resized(width, height, pixels, 192, 120, nimNearestNeighbor),
		Pixels(nearestUp.begin<uint8_t>(), nearestUp.end<uint8_t>()));
}

// The general path measures from pixel corners where OpenCV's bilinear
// resize measures from pixel centres: by design they differ, but both are
// interpolations, so a smooth ramp stays within a level or two.
TEST(MediaProcResize, GeneralBilinearStaysCloseToOpenCvOnASmoothRamp)
{
	const uint32_t width = 50, height = 30;
	// The brightest ramp value is 49 * 4 + 29 = 225, so nothing wraps in a byte.
	Pixels pixels(width * height);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x) pixels[y * width + x] = static_cast<uint8_t>(x * 4 + y);
	const Pixels ours = Resized(width, height, pixels, 35, 21, nimBilinear);
	cv::Mat src(static_cast<int>(height), static_cast<int>(width), CV_8U, pixels.data()), theirs;
	cv::resize(src, theirs, cv::Size(35, 21), 0, 0, cv::INTER_LINEAR);
	// The outermost rows and columns are left out, since there the result depends on how each side
	// treats the border. Inside, the centre convention shifts sampling by 0.5 * 50 / 35 - 0.5,
	// about 0.21 pixels, or roughly one level on this ramp, well within the 4 allowed.
	for (int y = 1; y < 20; ++y)
		for (int x = 1; x < 34; ++x)
			EXPECT_NEAR(ours[static_cast<size_t>(y * 35 + x)], theirs.at<uint8_t>(y, x), 4) << x << "," << y;
}

TEST(MediaProcResize, RectanglesAndFailures)
{
	Image src(MakeGray(6, 4, RandomPixels(24, 8)));
	Image dst(MakeGray(5, 5, Pixels(25, 0)));
	// Both rectangles are 2 x 2, so this is a copy from (2, 1) to (3, 3) and bicubic mode is
	// accepted. Pixels outside the destination rectangle must stay as they were.
	ASSERT_EQ(NGrayscaleImageResizeDst(src.get(), 2, 1, 2, 2, dst.get(), 3, 3, 2, 2, nimBicubic), 0);
	const Pixels srcPixels = ReadGray(src.get()), dstPixels = ReadGray(dst.get());
	EXPECT_EQ(dstPixels[3 * 5 + 3], srcPixels[1 * 6 + 2]);
	EXPECT_EQ(dstPixels[4 * 5 + 4], srcPixels[2 * 6 + 3]);
	EXPECT_EQ(dstPixels[0], 0);

	struct Case
	{
		NUInt32 srcLeft, srcWidth, dstLeft;
		int mode;
		NResult code;
		const char *message;
	};
	// The source is 6 wide and the destination 5, so 5 + 2 and 4 + 2 overrun them. A left edge of
	// 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, so a bounds check on that sum alone would let it
	// through. The last row shrinks 3 columns to 2, which needs real bicubic scaling.
	const Case cases[] = {
		{0, 2, 0, 6, N_E_INVALID_ENUM_ARGUMENT, "interpolationMode is an invalid enum value"},
		{5, 2, 0, 3, N_E_ARGUMENT, "Source rectangle is outside image bounds"},
		{0xFFFFFFFFu, 2, 0, 3, N_E_ARGUMENT, "Source rectangle is outside image bounds"},
		{0, 2, 4, 3, N_E_ARGUMENT, "Destination rectangle is outside image bounds"},
		{0, 3, 0, 4, N_E_NOT_IMPLEMENTED, "Bicubic interpolation mode is not implemented"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(NGrayscaleImageResizeDst(src.get(), c.srcLeft, 0, c.srcWidth, 2, dst.get(), c.dstLeft, 0, 2, 2,
					  static_cast<NInterpolationMode>(c.mode)),
			c.code);
		// Only the invalid mode names a parameter; the other failures must leave it null.
		EXPECT_LAST_ERROR(c.code, c.message, c.mode == 6 ? "interpolationMode" : nullptr);
	}
	Image result;
	EXPECT_EQ(NGrayscaleImageResize(nullptr, 0, 0, 1, 1, 1, 1, nimBilinear, result.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrcImage type is not the one that is expected", "hSrcImage");
	EXPECT_EQ(NGrayscaleImageResize(src.get(), 0, 0, 1, 1, 1, 1, nimBilinear, nullptr), N_E_ARGUMENT_NULL);
	// A width of 7 exceeds the source's 6, and the failure must not leave an image behind in
	// result.
	EXPECT_EQ(NGrayscaleImageResize(src.get(), 0, 0, 7, 1, 2, 2, nimBilinear, result.out()), N_E_ARGUMENT);
	EXPECT_EQ(result.get(), nullptr);
	uint8_t pixels[4] = {};
	// One small buffer can serve as source and destination because both calls must be refused for
	// a stride of 1 under a width of 2.
	EXPECT_EQ(NGrayscaleImageResizeNearestRaw(2, 2, 1, pixels, 1, 1, 1, pixels), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "srcStride is less than srcWidth", nullptr);
	EXPECT_EQ(NGrayscaleImageResizeBilinearRaw(2, 2, 2, pixels, 2, 1, 1, pixels), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "dstStride is less than dstWidth", nullptr);
}

// Resolution scales with the pixel count on each axis, so the physical size is kept: 500 * 4 / 8 =
// 250 across and 500 * 16 / 8 = 1000 down.
TEST(MediaProcResize, NewImageScalesItsResolution)
{
	Image src(MakeGray(8, 8, Pixels(64, 3)));
	ASSERT_EQ(NImageSetHorzResolution(src.get(), 500.0f), 0);
	ASSERT_EQ(NImageSetVertResolution(src.get(), 500.0f), 0);
	Image result;
	ASSERT_EQ(NGrayscaleImageResize(src.get(), 0, 0, 8, 8, 4, 16, nimNearestNeighbor, result.out()), 0);
	NFloat horz = 0, vert = 0;
	NImageGetHorzResolution(result.get(), &horz);
	NImageGetVertResolution(result.get(), &vert);
	EXPECT_EQ(horz, 250.0f);
	EXPECT_EQ(vert, 1000.0f);
}

} // namespace

} // namespace ResizeCases
