/*
 * Exercises resampling of gray images: scaling by a factor derived from two resolutions, and warps
 * that turn and scale about a chosen centre. A warp ties a point in the source to a point in the
 * destination, and destination pixels that fall outside the source take a background value.
 * Expected pixels come from symmetric cases such as identity, half turn and flat images, where
 * they can be read straight from the source. Results are wrapped in owning Image objects, except
 * where the call returns the source itself.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageWarp.h>

#include <cmath>

namespace WarpCases
{

using namespace ProcTest;

namespace
{

TEST(MediaProcScaleToResolution, HalvesDoublesOrReturnsTheSourceItself)
{
	Image src(MakeGray(4, 2, {0, 10, 20, 30, 1, 12, 21, 33}));
	HNImage hResult = nullptr;
	NDouble scale = 0;
	ASSERT_EQ(NGrayscaleImageScaleToResolution(src.get(), 500, 250, &hResult, &scale), 0);
	// Ownership is taken before hResult is reused by the next call, which would otherwise lose the
	// only handle to this image.
	Image halved(hResult);
	EXPECT_EQ(scale, 0.5);
	EXPECT_EQ(ReadGray(halved.get()), (Pixels{6, 26}));  // (23 + 2) / 4, (104 + 2) / 4
	ASSERT_EQ(NGrayscaleImageScaleToResolution(src.get(), 250, 500, &hResult, &scale), 0);
	Image doubled(hResult);
	EXPECT_EQ(scale, 2.0);
	const Pixels big = ReadGray(doubled.get());
	ASSERT_EQ(big.size(), 32u);
	// Doubling repeats pixels: columns 0 and 1 and the start of row 1 all show source pixel 0. Row
	// 2, column 7 shows source row 1, column 3, which is 33.
	EXPECT_EQ(big[0], 0);
	EXPECT_EQ(big[1], 0);
	EXPECT_EQ(big[8], 0);
	EXPECT_EQ(big[2 * 8 + 7], 33);
	// A factor of 1 hands back the source handle: the caller must not free it.
	ASSERT_EQ(NGrayscaleImageScaleToResolution(src.get(), 500, 400, &hResult, &scale), 0);
	EXPECT_EQ(hResult, src.get());
	EXPECT_EQ(scale, 1.0);
	EXPECT_EQ(NGrayscaleImageScaleToResolution(src.get(), 0, 400, &hResult, &scale), N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(MediaProcWarp, IdentityCopiesAllButTheLastRowAndColumn)
{
	const uint32_t width = 12, height = 8;
	const Pixels pixels = ScenePixels(width, height, 4);
	Image src(MakeGray(width, height, pixels));
	Image dst(MakeGray(width, height, Pixels(width * height, 1)));
	// Scale 1, angle 0 and the same centre on both sides map each pixel to itself. Positions in
	// the last column or row still count as outside the source and take the background, 200.
	ASSERT_EQ(NGrayscaleImageWarp(src.get(), dst.get(), 1.0, 6, 4, 0.0, 6, 4, 200), 0);
	const Pixels out = ReadGray(dst.get());
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x)
		{
			const bool edge = x == width - 1 || y == height - 1;
			EXPECT_EQ(out[y * width + x], edge ? 200 : pixels[y * width + x]) << x << "," << y;
		}
}

TEST(MediaProcWarp, HalfTurnMirrorsBothAxes)
{
	// The source is 10 wide but the cut only 8, so 8 - x runs from 8 down to 1 and stays off the
	// last column and row, which would give background.
	const uint32_t width = 10, height = 10;
	const Pixels pixels = ScenePixels(width, height, 6);
	Image src(MakeGray(width, height, pixels));
	Image result;
	// Destination (x, y) samples source (8 - x, 8 - y); sin(pi) is not
	// exactly 0, so a sample may land a hair before the pixel: within one.
	ASSERT_EQ(NGrayscaleImageCreateWarped(src.get(), 1.0, 4, 4, M_PI, 4, 4, 0, 8, 8, 0, result.out()), 0);
	const Pixels out = ReadGray(result.get());
	for (uint32_t y = 0; y < 8; ++y)
		for (uint32_t x = 0; x < 8; ++x)
			EXPECT_NEAR(out[y * 8 + x], pixels[(8 - y) * width + (8 - x)], 1) << x << "," << y;
}

TEST(MediaProcWarp, BackgroundMinusOneFillsFromTheInside)
{
	const uint32_t width = 10, height = 10;
	// A flat source makes the fill predictable: whichever inner pixels it is drawn from, the value
	// is 90. A literal background would show up in the three empty quarters.
	Image src(MakeGray(width, height, Pixels(width * height, 90)));
	Image result;
	// The cut is centred on the source's corner: three quarters fall outside.
	ASSERT_EQ(NGrayscaleImageCreateWarped(src.get(), 1.0, 0, 0, 0.0, 5, 5, -1, 10, 10, 0, result.out()), 0);
	EXPECT_EQ(ReadGray(result.get()), Pixels(100, 90));
}

TEST(MediaProcRotate, ChecksItsArguments)
{
	Image src(MakeGray(8, 8, Pixels(64, 5)));
	Image dst(MakeGray(8, 8, Pixels(64, 0)));
	// The accepted values are -1 to 255, and these two lie just outside at either end.
	for (NInt32 background : {256, -2})
	{
		EXPECT_EQ(NGrayscaleImageRotate(src.get(), dst.get(), 4, 4, 0.3, 4, 4, background), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "backgroundColor is out of range", "backgroundColor");
	}
	EXPECT_EQ(NGrayscaleImageRotate(nullptr, dst.get(), 4, 4, 0.3, 4, 4, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hImage is NULL", "hImage");
	EXPECT_EQ(NGrayscaleImageRotate(src.get(), nullptr, 4, 4, 0.3, 4, 4, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hDstImage is NULL", "hDstImage");
	Image result;
	EXPECT_EQ(NGrayscaleImageCreateRotated(src.get(), 4, 4, 0.0, 8, 8, 300, 8, 8, 0, result.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	// A refused call leaves no image behind, so the same holder can take the next result.
	EXPECT_EQ(result.get(), nullptr);
	// halfWidth 8 against half of 8: the source is halved, then cut.
	Image big(MakeGray(16, 16, Pixels(256, 70)));
	// The factor is (8 / 2) / 8 = 0.5. Averaging a flat image keeps 70, and the pixel at (4, 4) is
	// the centre of the cut, well away from background at any angle.
	ASSERT_EQ(NGrayscaleImageCreateRotated(big.get(), 8, 8, 0.4, 8, 8, 0, 8, 8, 0, result.out()), 0);
	EXPECT_EQ(ReadGray(result.get())[4 * 8 + 4], 70);
}

} // namespace

} // namespace WarpCases
