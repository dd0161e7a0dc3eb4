#include <KitTest.h>
#include <NMemory.h>

#include "ConversionTestSupport.h"

#include <string.h>

namespace ConversionCases
{

using namespace ConversionTest;
using Bytes8 = std::vector<NByte>;

namespace
{

TEST(Conversion, RgbToGrayWeights)
{
	const Bytes8 rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
	EXPECT_EQ(Converted({npfGrayscale}, {npfRgb}, rgb, 4, 4), (Bytes8{76, 150, 29, 255}));
	// The reversed source reads the first byte as blue.
	EXPECT_EQ(Converted({npfGrayscale}, {npfRgb, {}, 0, true}, rgb, 4, 4), (Bytes8{29, 150, 76, 255}));
}

TEST(Conversion, LongRowsTakeTheVectorPathInEitherOrder)
{
	// 37 pixels: two blocks of 16 and a tail, in RGB and BGR order.
	Bytes8 rgb(37 * 3);
	for (size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<NByte>(i * 97 + 13);
	for (bool reversed : {false, true})
	{
		Bytes8 expected;
		for (size_t p = 0; p < 37; p++)
		{
			const unsigned first = rgb[3 * p], second = rgb[3 * p + 1], third = rgb[3 * p + 2];
			const unsigned r = reversed ? third : first, b = reversed ? first : third;
			expected.push_back(static_cast<NByte>((299 * r + 587 * second + 114 * b + 500) / 1000));
		}
		EXPECT_EQ(Converted({npfGrayscale}, {npfRgb, {}, 0, reversed}, rgb, 37, 37), expected);
	}
	Bytes8 gray(37), tripled;
	for (size_t i = 0; i < gray.size(); i++)
	{
		gray[i] = static_cast<NByte>(i * 7);
		tripled.insert(tripled.end(), 3, gray[i]);
	}
	EXPECT_EQ(Converted({npfRgb}, {npfGrayscale}, gray, 37, 111), tripled);
}

TEST(Conversion, GrayToRgbAndSameFormat)
{
	EXPECT_EQ(Converted({npfRgb}, {npfGrayscale}, {0, 77, 255}, 3, 9), (Bytes8{0, 0, 0, 77, 77, 77, 255, 255, 255}));
	const Bytes8 rgb = {1, 2, 3, 4, 5, 6};
	EXPECT_EQ(Converted({npfRgb}, {npfRgb}, rgb, 2, 6), rgb);
	EXPECT_EQ(Converted({npfRgb, {}, 0, true}, {npfRgb}, rgb, 2, 6), (Bytes8{3, 2, 1, 6, 5, 4}));
}

TEST(Conversion, MonochromeAndGray)
{
	// 0 and 1 bits to 0 and 255; 9 pixels span two source bytes.
	EXPECT_EQ(Converted({npfGrayscale}, {npfMonochrome}, {0xA5, 0x80}, 9, 9),
		(Bytes8{255, 0, 255, 0, 0, 255, 0, 255, 255}));
	// Gray to 1 bit: floor(x / 255 + 0.5); the last partial byte's low bits are 0.
	EXPECT_EQ(Converted({npfMonochrome}, {npfGrayscale}, {0, 127, 128, 255, 200, 3, 130, 255, 255}, 9, 2),
		(Bytes8{0x3B, 0x80}));
}

TEST(Conversion, SixteenToEightBits)
{
	EXPECT_EQ(Converted({npfGrayscale}, {npfGrayscale16U}, Bytes<NUInt16>({65535, 32768, 32767, 0, 257}), 5, 5),
		(Bytes8{255, 128, 127, 0, 1}));
	EXPECT_EQ(Converted({npfRgb}, {npfRgb16U}, Bytes<NUInt16>({65535, 32768, 0}), 1, 3), (Bytes8{255, 128, 0}));
}

TEST(Conversion, Alpha)
{
	const Bytes8 rgba = {200, 100, 50, 0, 200, 100, 50, 255, 200, 100, 50, 128};
	EXPECT_EQ(Converted({npfRgb}, {npfRgbA}, rgba, 3, 9), (Bytes8{0, 0, 0, 200, 100, 50, 100, 50, 25}));
	// Premultiplied: colours scaled by alpha, alpha kept.
	EXPECT_EQ(Converted({0x304203}, {npfRgbA}, rgba, 3, 12), (Bytes8{0, 0, 0, 0, 200, 100, 50, 255, 100, 50, 25, 128}));
	// Alpha first in the source.
	EXPECT_EQ(Converted({npfRgb}, {npfRgbA, {}, 0, false, true}, {255, 1, 2, 3}, 1, 3), (Bytes8{1, 2, 3}));
}

TEST(Conversion, PremultipliedColourAboveAlphaSaturates)
{
	// (200, 100, 50) with alpha 100 premultiplied means colours above 1 once
	// made straight; they saturate instead of wrapping around.
	EXPECT_EQ(Converted({npfRgbA}, {0x304203}, {200, 100, 50, 100}, 1, 4), (Bytes8{255, 255, 128, 100}));
}

TEST(Conversion, EqualBoundsGiveTheMinimum)
{
	// A source range of zero width normalises to 0: the destination minimum.
	EXPECT_EQ(Converted({npfGrayscale, {}, 0, false, false, {10}, {200}}, {npfGrayscale, {}, 0, false, false, {7}, {7}},
		{0, 7, 255}, 3, 3), (Bytes8{10, 10, 10}));
	// Exchanged default bounds invert.
	EXPECT_EQ(Converted({npfGrayscale, {}, 0, false, false, {255}, {0}}, {npfGrayscale}, {0, 1, 255}, 3, 3),
		(Bytes8{255, 254, 0}));
}

TEST(Conversion, IndexedSources)
{
	const Bytes8 palette16 = [] {
		Bytes8 p(48, 0);
		p[3] = 255; // entry 1: (255, 0, 0)
		p[6] = 30;
		p[7] = 60;
		p[8] = 90; // entry 2: (30, 60, 90)
		return p;
	}();
	// 4-bit indices to gray take the plain mean of the palette colour on the
	// general way; index 3 is beyond the 3-entry palette: black.
	EXPECT_EQ(Converted({npfGrayscale}, {npfRgbIndexed4, Bytes8(palette16.begin(), palette16.begin() + 9), 3},
		{0x12, 0x30}, 3, 3), (Bytes8{85, 60, 0}));
	// 8-bit indices with default ranges take the weighted gray (row routine).
	EXPECT_EQ(Converted({npfGrayscale}, {npfRgbIndexed8, Bytes8(palette16.begin(), palette16.begin() + 9), 3},
		{1, 2, 3}, 3, 3), (Bytes8{76, 54, 0}));
	EXPECT_EQ(Converted({npfRgb}, {npfRgbIndexed8, Bytes8(palette16.begin(), palette16.begin() + 9), 3}, {2, 9}, 2, 6),
		(Bytes8{30, 60, 90, 0, 0, 0}));
}

TEST(Conversion, IndexedToIndexed)
{
	const Bytes8 twoEntries = {0, 0, 0, 255, 255, 255};
	// Equal widths copy the indices, even beyond the destination palette.
	EXPECT_EQ(Converted({npfRgbIndexed8, twoEntries, 2}, {npfRgbIndexed8, twoEntries, 2}, {0, 1, 7}, 3, 3),
		(Bytes8{0, 1, 7}));
	// Different widths: an index beyond the destination palette becomes 0.
	const Bytes8 four = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
	EXPECT_EQ(Converted({npfRgbIndexed8, twoEntries, 2}, {0x2303003, four, 4}, {0x1B}, 4, 4), (Bytes8{0, 1, 0, 0}));
	// Matching colours picks the nearest destination entry.
	const Bytes8 grays = {0, 0, 0, 200, 200, 200};
	EXPECT_EQ(Converted({npfRgbIndexed8, twoEntries, 2}, {npfRgbIndexed8, grays, 2}, {0, 1}, 2, 2, true),
		(Bytes8{0, 1}));
}

TEST(Conversion, GrayAndRgbToIndexed)
{
	// Gray levels become indices when the widths agree (copy mode).
	EXPECT_EQ(Converted({npfRgbIndexed8, {}, 0}, {npfGrayscale}, {3, 200}, 2, 2), (Bytes8{3, 200}));
	// Otherwise they are scaled to the index range.
	EXPECT_EQ(Converted({npfRgbIndexed4, {}, 0}, {npfGrayscale}, {0, 255, 128}, 3, 2), (Bytes8{0x0F, 0x80}));
	// Rgb takes the nearest palette colour.
	const Bytes8 palette = {0, 0, 0, 255, 0, 0, 0, 0, 255};
	EXPECT_EQ(Converted({npfRgbIndexed8, palette, 3}, {npfRgb}, {250, 10, 10, 5, 5, 200, 1, 1, 1}, 3, 3),
		(Bytes8{1, 2, 0}));
}

TEST(Conversion, WideAndFloatingChannels)
{
	// 64-bit channels get their full value.
	EXPECT_EQ(Converted({0x601001}, {npfGrayscale}, {255, 0}, 2, 16),
		(Bytes<NUInt64>({N_UINT64_MAX, 0})));
	// Signed 16-bit: the default range maps 0 to the minimum.
	EXPECT_EQ(Converted({0x411001}, {npfGrayscale}, {0, 255}, 2, 4), (Bytes<NInt16>({-32768, 32767})));
	// Floating point: default range [0, 1]; values outside clamp on reading.
	EXPECT_EQ(Converted({npfGrayscale}, {0x521001}, Bytes<float>({-1.0f, 0.5f, 2.0f}), 3, 3), (Bytes8{0, 128, 255}));
	EXPECT_EQ(Converted({0x521001}, {npfGrayscale}, {0, 255}, 2, 8), (Bytes<float>({0.0f, 1.0f})));
}

TEST(Conversion, SeparatedPlanes)
{
	Bytes8 red = {1, 4}, green = {2, 5}, blue = {3, 6};
	Bytes8 interleaved(6, 0);
	void *const dstPlanes[1] = {interleaved.data()};
	const void *const srcPlanes[3] = {red.data(), green.data(), blue.data()};
	ASSERT_EQ(NPixelFormatConvert(npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstPlanes, 1, 0, NFalse, NFalse,
		0x10303003, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcPlanes, 3, 0, NFalse, NFalse, 2, NFalse), 0);
	EXPECT_EQ(interleaved, (Bytes8{1, 2, 3, 4, 5, 6}));
}

TEST(Conversion, StridesWalkRowsAndNegativeStridesWalkUpwards)
{
	// Three rows of two RGB pixels, converted bottom row first into gray.
	const Bytes8 rgb = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255};
	Bytes8 gray(6, 0);
	void *const dstPlanes[1] = {gray.data()};
	const void *const srcPlanes[1] = {rgb.data() + 12};
	HNPixelFormatConversion hConversion = nullptr;
	ASSERT_EQ(NPixelFormatConversionCreate(npfGrayscale, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstPlanes, 1, 2, NFalse,
		NFalse, npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcPlanes, 1, -6, NFalse, NFalse, 2, NFalse,
		&hConversion), 0);
	for (int row = 0; row < 3; row++) ASSERT_EQ(NPixelFormatConversionConvert(hConversion), 0);
	NObjectFree(hConversion);
	EXPECT_EQ(gray, (Bytes8{29, 29, 150, 150, 76, 76}));

	// A stride shorter than a row is refused.
	hConversion = reinterpret_cast<HNPixelFormatConversion>(1);
	EXPECT_EQ(NPixelFormatConversionCreate(npfGrayscale, nullptr, 0, nullptr, 0, nullptr, 0, 0, dstPlanes, 1, 1, NFalse,
		NFalse, npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcPlanes, 1, -5, NFalse, NFalse, 2, NFalse,
		&hConversion), -10);
	EXPECT_LAST_ERROR(-10, "dstStride absolute value is less than expected for dstPixelFormat and length", nullptr);
	EXPECT_EQ(hConversion, nullptr);
}

TEST(Conversion, CreateChecksInOrder)
{
	Bytes8 row(16, 0);
	void *const planes[1] = {row.data()};
	const void *const srcPlanes[1] = {row.data()};
	const void *const nullPlanes[1] = {nullptr};
	HNPixelFormatConversion hConversion = nullptr;
	struct Case
	{
		NPixelFormat dst;
		NInt dstPaletteLength;
		NSizeType dstPaletteSize;
		NPixelFormat src;
		const void *const *srcPlanes;
		NInt srcPlaneCount;
		NInt length;
		NResult code;
		const char *message;
		const char *param;
	};
	const Case cases[] = {
		{0x2001, 0, 0, npfRgb, srcPlanes, 1, 1, -10, "dstPixelFormat is invalid", "dstPixelFormat"},
		{npfRgbIndexed1, -1, 0, npfRgb, srcPlanes, 1, 1, -12, "dstPaletteLength is less than zero", "dstPaletteLength"},
		{npfRgbIndexed1, 3, 9, npfRgb, srcPlanes, 1, 1, -12, "dstPaletteLength is out of range", "dstPaletteLength"},
		{npfRgbIndexed1, 2, 5, npfRgb, srcPlanes, 1, 1, -10,
			"dstPaletteSize do not match dstPaletteLength and dstPixelFormat", nullptr},
		{npfGrayscale, 0, 0, 0x2001, srcPlanes, 1, 1, -10, "srcPixelFormat is invalid", "srcPixelFormat"},
		{npfGrayscale, 0, 0, npfRgb, nullptr, 1, 1, -11, "arSrcPlanes is NULL", "arSrcPlanes"},
		{npfGrayscale, 0, 0, npfRgb, srcPlanes, 3, 1, -10, "srcPlaneCount do not match srcPixelFormat", nullptr},
		{npfGrayscale, 0, 0, npfRgb, nullPlanes, 1, 1, -11, "One of arSrcPlanes elements is NULL", "arSrcPlanes"},
		{npfGrayscale, 0, 0, npfRgb, srcPlanes, 1, -1, -8, nullptr, nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message ? c.message : "overflow");
		const Bytes8 palette(c.dstPaletteSize, 0);
		EXPECT_EQ(NPixelFormatConversionCreate(c.dst, nullptr, 0, nullptr, 0, palette.empty() ? nullptr : palette.data(),
			c.dstPaletteSize, c.dstPaletteLength, planes, 1, 0, NFalse, NFalse, c.src, nullptr, 0, nullptr, 0, nullptr,
			0, 0, c.srcPlanes, c.srcPlaneCount, 0, NFalse, NFalse, c.length, NFalse, &hConversion), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		EXPECT_EQ(hConversion, nullptr);
	}
	EXPECT_EQ(NPixelFormatConversionCreate(npfGrayscale, nullptr, 0, nullptr, 0, nullptr, 0, 0, planes, 1, 0, NFalse,
		NFalse, npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, srcPlanes, 1, 0, NFalse, NFalse, 1, NFalse, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phConversion is NULL", "phConversion");
	EXPECT_EQ(NPixelFormatConversionConvert(nullptr), -11);
	EXPECT_LAST_ERROR(-11, "hConversion is NULL", "hConversion");
}

TEST(Conversion, UndefinedFormatsOnlyCopy)
{
	const Bytes8 row = {1, 2, 3, 4, 5, 6};
	EXPECT_EQ(Converted({0x303000}, {0x303000}, row, 2, 6), row);
	Bytes8 out;
	EXPECT_EQ(Convert({npfRgb}, {0x303000}, row, 2, 6, out), -6);
	EXPECT_LAST_ERROR(-6, "Undefined pixel type read is not supported", nullptr);
	EXPECT_EQ(Convert({0x303000}, {npfRgb16U}, Bytes<NUInt16>({1, 2, 3}), 1, 6, out), -5);
}

}

} // namespace ConversionCases
