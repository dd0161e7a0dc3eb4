/*
 * Checks thresholding, inversion and brightness/contrast tables, pixel by pixel and entry by
 * entry. Small inputs have their results worked out by hand, while general tables are compared
 * with the same formula replayed in Python and then applied to images through OpenCV's LUT. Exact
 * equality is possible because table entries are truncated doubles, so even a last-bit difference
 * in the arithmetic can shift an entry by one.
 */
#include "ProcTestImages.h"

#include <KitPython.h>
#include <NGrayscaleImagePointOperations.h>

#include <opencv2/core.hpp>

#include <numeric>
#include <sstream>

namespace PointOperationsCases
{

using namespace ProcTest;

namespace
{

// Entry v holds v, so the vector serves both as a 16 x 16 image of every level and as the list of
// table indexes.
Pixels AllValues()
{
	Pixels pixels(256);
	std::iota(pixels.begin(), pixels.end(), 0);
	return pixels;
}

// A pixel equal to the threshold becomes 255. That is why threshold 0 turns everything white and
// threshold 255 still keeps the value 255. The in-place call comes last because it overwrites the
// source of the other two.
TEST(MediaProcPointOperations, ThresholdAtTheEnds)
{
	Image image(MakeGray(4, 1, {0, 1, 254, 255}));
	Image all, top;
	ASSERT_EQ(NGrayscaleImageThreshold(image.get(), 0, all.out()), 0);
	ASSERT_EQ(NGrayscaleImageThreshold(image.get(), 255, top.out()), 0);
	EXPECT_EQ(ReadGray(all.get()), Pixels(4, 255));
	EXPECT_EQ(ReadGray(top.get()), (Pixels{0, 0, 0, 255}));
	ASSERT_EQ(NGrayscaleImageThresholdInPlace(image.get(), 2), 0);
	EXPECT_EQ(ReadGray(image.get()), (Pixels{0, 0, 255, 255}));
}

TEST(MediaProcPointOperations, InvertAgainstTheDeclaredRange)
{
	Image image(MakeGray(4, 1, {235, 16, 240, 0}, 16, 235));
	Image inverted;
	ASSERT_EQ(NGrayscaleImageInvert(image.get(), inverted.out()), 0);
	// The result is the declared maximum minus the pixel, in 8-bit arithmetic; the minimum of 16
	// plays no part. So 235 gives 0 and 16 gives 219, while 240 lies above the maximum and wraps
	// from -5 to 251.
	EXPECT_EQ(ReadGray(inverted.get()), (Pixels{0, 219, 251, 235}));
	Image full(MakeGray(16, 16, AllValues()));
	ASSERT_EQ(NGrayscaleImageInvertInPlace(full.get()), 0);
	const Pixels out = ReadGray(full.get());
	for (int v = 0; v < 256; ++v) EXPECT_EQ(out[static_cast<size_t>(v)], 255 - v);
}

// The neutral slope is tan(pi / 4) in doubles, a hair below 1, so some products fall just short of
// a whole number and truncate to the one beneath.
TEST(MediaProcPointOperations, NeutralTableIsOneBelowIdentityIn32Entries)
{
	NByte table[256];
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 0, 255, 0.0, 0.0), 0);
	int below = 0, first = -1;
	for (int i = 0; i < 256; ++i)
	{
		EXPECT_TRUE(table[i] == i || table[i] == i - 1) << i;
		// The counter advances only on an entry that is one too low, so first is set at the first
		// such entry and kept.
		if (table[i] == i - 1 && below++ == 0) first = i;
	}
	EXPECT_EQ(below, 32);
	EXPECT_EQ(first, 196);
	EXPECT_EQ(NGrayscaleImageMakeBrightnessContrastTable(nullptr, 0, 255, 0, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pTable is NULL", "pTable");
}

TEST(MediaProcPointOperations, ExtremeContrastAndBrightness)
{
	NByte table[256];
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 0, 255, 0.0, -1.0), 0);
	// Contrast -1 makes the slope tan(0) = 0, which leaves 255 * 0.5 = 127.5 for every input,
	// truncated to 127.
	for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 127) << i;
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 0, 255, 0.0, 1.0), 0);
	// Contrast 1 makes the slope enormous, so the table is a step: inputs below the middle are
	// clamped to 0 and those above it to 255.
	EXPECT_EQ(table[0], 0);
	EXPECT_EQ(table[126], 0);
	EXPECT_EQ(table[129], 255);
	EXPECT_EQ(table[255], 255);
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 16, 235, -1.0, 0.0), 0);
	for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 16) << i;
	// Full brightness reaches the maximum only up to the slope of
	// 0.9999999999999999: t = 16 + 219 * 0.99999999999999994 truncates to 234.
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 16, 235, 5.0, 0.0), 0);
	// Brightness 5 has to act as 1. Used as it stands, entry 255 would have r = 239 / 219 and p of
	// about 0.63, giving roughly 155.
	for (int i = 0; i < 256; ++i) EXPECT_TRUE(table[i] == 235 || table[i] == 234) << i;
	// The added contrast lifts the slope to about 1.17, so t is near 277 and clamps to 255 with no
	// truncation loss.
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, 0, 255, 1.0, 0.1), 0);
	for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 255) << i;
}

// Python's doubles follow the same IEEE rules, so the tables must agree to
// the entry; OpenCV's LUT applies the table as the image operation does.
TEST(MediaProcPointOperations, TablesAgreeWithAPythonReplayAndImagesWithCvLut)
{
	struct Case
	{
		int lo, hi;
		double brightness, contrast;
	};
	// The range 200 to 40 is reversed: d becomes -160 while the script still clamps between the
	// smaller and the larger end.
	const Case cases[] = {{0, 255, 0.3, 0.2}, {0, 255, -0.4, -0.3}, {16, 235, 0.5, 0.7}, {200, 40, 0.1, -0.5},
		{0, 255, -0.999, 0.999}};
	std::ostringstream script;
	// Seventeen significant digits carry a double through text unchanged, so Python starts from
	// the same values.
	script.precision(17);
	script << "import math\n";
	script << "for (a, b, be, ga) in [";
	for (const Case &c : cases) script << "(" << c.lo << "," << c.hi << "," << c.brightness << "," << c.contrast << "),";
	// For the first case entry 0 has r = 0 and p = 0.3; the slope is about 1.376, so t = 255 *
	// (1.376 * -0.2 + 0.5), about 57.3, and the entry is 57. The test t != t catches NaN and sends
	// it to the lower end.
	script << "]:\n"
			  "    lo, hi, d = min(a, b), max(a, b), float(b - a)\n"
			  "    k = math.tan((ga + 1) * 0.7853981633974483)\n"
			  "    row = []\n"
			  "    for i in range(256):\n"
			  "        r = (i - a) / d\n"
			  "        p = r * (be + 1) if be < 0 else r + be * (1 - r)\n"
			  "        t = a + d * (k * (p - 0.5) + 0.5)\n"
			  "        t = lo if t <= lo or t != t else (hi if t >= hi else t)\n"
			  "        row.append(int(t))\n"
			  "    print(' '.join(map(str, row)))\n";
	const auto rows = KitTest::PythonRows(script.str());
	ASSERT_EQ(rows.size(), std::size(cases));
	const Pixels values = AllValues();
	for (size_t n = 0; n < std::size(cases); ++n)
	{
		const Case &c = cases[n];
		NByte table[256];
		ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(table, static_cast<NByte>(c.lo), static_cast<NByte>(c.hi),
					  c.brightness, c.contrast),
			0);
		ASSERT_EQ(rows[n].size(), 256u);
		for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], rows[n][static_cast<size_t>(i)]) << n << " " << i;

		const Pixels pixels = RandomPixels(37 * 11, static_cast<uint32_t>(n));
		Image image(MakeGray(37, 11, pixels, static_cast<NByte>(c.lo), static_cast<NByte>(c.hi)));
		Image result;
		ASSERT_EQ(NGrayscaleImageBrightnessContrast(image.get(), c.brightness, c.contrast, result.out()), 0);
		// These matrices borrow the pixel vector and the table without copying, and LUT only reads
		// them. Their rows are packed, unlike those of the padded test image.
		cv::Mat src(11, 37, CV_8U, const_cast<uint8_t *>(pixels.data())), lut(1, 256, CV_8U, table), expected;
		cv::LUT(src, lut, expected);
		EXPECT_EQ(ReadGray(result.get()), Pixels(expected.begin<uint8_t>(), expected.end<uint8_t>())) << n;
	}
}

} // namespace

} // namespace PointOperationsCases
