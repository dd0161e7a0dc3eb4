/*
 * Checks that wrapper images share pixels instead of copying them: over a caller's buffer, over a
 * rectangle of a buffer or image, and over a gray image shown through a palette. PixelsOf supplies
 * the addresses that prove the sharing, while ExpectResolution and PaletteOf read what the wrapper
 * carries itself. Locals are destroyed in reverse order, so wrappers declared after their source
 * or buffer are freed first; keep that order when adding cases. Several failure cases preset the
 * output to a live handle to show that it is reset to null.
 */
#include <KitTest.h>
#include <NImage.h>
#include <NMedia.h>

#include <string.h>

#include <vector>

namespace ImageWrapperCases
{

using Bytes8 = std::vector<NByte>;

namespace
{

// Frees its handle when the test ends, also when an ASSERT returns early.
struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

// Returns the address of the first pixel for identity checks. A failed call yields null, and two
// nulls would compare equal, but the EXPECT has already marked the test as failed by then.
void *PixelsOf(HNImage hImage)
{
	void *pPixels = nullptr;
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), 0);
	return pPixels;
}

// Compares floats exactly, which works because the callers pass small whole numbers that a float
// holds without rounding.
void ExpectResolution(HNImage hImage, NFloat horz, NFloat vert, NBool aspect)
{
	// Neither start value is a result the callers expect, so a getter that returns 0 without
	// writing is noticed.
	NFloat value = -1;
	NBool flag = -1;
	EXPECT_EQ(NImageGetHorzResolution(hImage, &value), 0);
	EXPECT_EQ(value, horz);
	EXPECT_EQ(NImageGetVertResolution(hImage, &value), 0);
	EXPECT_EQ(value, vert);
	EXPECT_EQ(NImageGetResolutionIsAspectRatio(hImage, &flag), 0);
	EXPECT_EQ(flag, aspect);
}

TEST(ImageWrappers, WithResolution)
{
	Bytes8 buffer(8 * 4);
	for (size_t i = 0; i < buffer.size(); i++) buffer[i] = static_cast<NByte>(i);
	ImageScope whole;
	ASSERT_EQ(NImageCreateWrapperWithResolution(npfGrayscale, 8, 4, 8, 300, 200, buffer.data(), NFalse,
		&whole.hImage), 0);
	EXPECT_EQ(PixelsOf(whole.hImage), buffer.data());
	ExpectResolution(whole.hImage, 300, 200, NFalse);

	// A 3 x 2 rectangle at (5, 2) of a buffer of 8 x 4 pixels.
	ImageScope rect;
	ASSERT_EQ(NImageCreateWrapperForDataRectWithResolution(npfGrayscale, 3, 2, 8, 72, 72, buffer.data(), 5, 2,
		&rect.hImage), 0);
	// Two rows of 8 bytes plus 5 one-byte pixels give offset 21. The rectangle covers columns 5 to
	// 7 and rows 2 to 3, so it ends exactly at the edge of the buffer.
	EXPECT_EQ(PixelsOf(rect.hImage), buffer.data() + 2 * 8 + 5);
	ExpectResolution(rect.hImage, 72, 72, NFalse);

	// Set on the source so that the NFalse expected from the new wrapper shows that the flag is
	// not inherited when a resolution is given.
	ASSERT_EQ(NImageSetResolutionIsAspectRatio(whole.hImage, NTrue), 0);
	ImageScope ofImage;
	ASSERT_EQ(NImageCreateWrapperForRectWithResolution(whole.hImage, 1, 1, 2, 2, 10, 20, &ofImage.hImage), 0);
	// Row 1, column 1 of an 8-byte stride is offset 9.
	EXPECT_EQ(PixelsOf(ofImage.hImage), buffer.data() + 9);
	ExpectResolution(ofImage.hImage, 10, 20, NFalse);

	// A refused resolution frees the wrapper and leaves the buffer alone.
	HNImage hImage = whole.hImage;
	EXPECT_EQ(NImageCreateWrapperForRectWithResolution(whole.hImage, 0, 0, 1, 1, -1, 20, &hImage), -12);
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");
	EXPECT_EQ(hImage, nullptr);
	hImage = whole.hImage;
	EXPECT_EQ(NImageCreateWrapperForDataRectWithResolution(npfGrayscale, 4, 3, 8, 0, 0, buffer.data(), 5, 2,
		&hImage), -10);
	// The buffer is taken to hold left + width pixels a row: 9 do not fit 8 bytes.
	EXPECT_LAST_ERROR(-10, "stide is less than expected for pixelFormat and srcWidth", nullptr);
	EXPECT_EQ(hImage, nullptr);
	// 0xFFFFFFFF + 4 wraps to 3 in 32 bits, and 3 pixels would fit the stride of 8. The expected
	// -8 shows that the sum is refused instead of being used after wrapping.
	EXPECT_EQ(NImageCreateWrapperForDataRectWithResolution(npfGrayscale, 4, 3, 8, 0, 0, buffer.data(), 0xFFFFFFFF, 2,
		&hImage), -8);
}

TEST(ImageWrappers, RectangleOfAMonochromeImageStartsOnAByte)
{
	ImageScope source, wrapper;
	ASSERT_EQ(NImageCreate(npfMonochrome, 24, 3, 0, 0, &source.hImage), 0);
	HNImage hImage = source.hImage;
	// Column 3 is the fourth bit of a byte, and a pixel pointer cannot express a bit offset, so
	// the rectangle is refused.
	EXPECT_EQ(NImageCreateWrapperForRect(source.hImage, 3, 0, 8, 2, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "left does not start on byte boundary", nullptr);
	EXPECT_EQ(hImage, nullptr);
	ASSERT_EQ(NImageCreateWrapperForRect(source.hImage, 8, 1, 8, 2, 0, &wrapper.hImage), 0);
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetStride(source.hImage, &stride), 0);
	// Eight 1-bit columns are one byte, and row 1 adds one stride. The stride is read from the
	// source because its rows may carry padding beyond the 3 bytes of 24 pixels.
	EXPECT_EQ(PixelsOf(wrapper.hImage), static_cast<NByte *>(PixelsOf(source.hImage)) + stride + 1);

	// A caller plane one byte short of stride * height is refused.
	Bytes8 pixels(4 * 3);
	EXPECT_EQ(NImageCreateWrapper(npfGrayscale, 4, 3, 4, pixels.data(), pixels.size() - 1, NFalse, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "One of arPlaneSizes elements is not equal to stride * height", nullptr);
}

// Copies the palette bytes, so the result does not depend on the image afterwards. The size is in
// bytes, not entries, and a null palette gives an empty vector.
Bytes8 PaletteOf(HNImage hImage)
{
	NSizeType size = 0;
	const void *pPalette = nullptr;
	EXPECT_EQ(NImageGetPaletteSize(hImage, &size), 0);
	EXPECT_EQ(NImageGetPalette(hImage, &pPalette), 0);
	const NByte *p = static_cast<const NByte *>(pPalette);
	return p ? Bytes8(p, p + size) : Bytes8{};
}

TEST(ImageWrappers, ColorWrapperSharesTheGrayPixels)
{
	const Bytes8 gray = {0, 128, 255, 64};
	ImageScope source, colour;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 4, 1, 0, 4, gray.data(), gray.size(), 0, &source.hImage), 0);
	ASSERT_EQ(NImageSetHorzResolution(source.hImage, 96), 0);
	// The colours for the two ends of the gray range: level 0 becomes black and level 255 becomes
	// red.
	const NByte black[3] = {0, 0, 0}, red[3] = {255, 0, 0};
	ASSERT_EQ(NImageCreateColorWrapper(source.hImage, black, red, &colour.hImage), 0);
	EXPECT_EQ(PixelsOf(colour.hImage), PixelsOf(source.hImage));
	NPixelFormat format = 0;
	ASSERT_EQ(NImageGetPixelFormat(colour.hImage, &format), 0);
	EXPECT_EQ(format, npfRgbIndexed8);
	NInt length = 0;
	ASSERT_EQ(NImageGetPaletteLength(colour.hImage, &length), 0);
	// One entry for each value an 8-bit gray pixel can take, so the old pixel bytes serve directly
	// as palette indices.
	EXPECT_EQ(length, 256);
	NByte pixel[3] = {};
	// Pixel 2 holds gray 255 and reads as red through the palette; pixel 0 holds 0 and reads as
	// black.
	ASSERT_EQ(NImageGetPixel(colour.hImage, 2, 0, pixel, 3), 3);
	EXPECT_EQ(Bytes8(pixel, pixel + 3), (Bytes8{255, 0, 0}));
	ASSERT_EQ(NImageGetPixel(colour.hImage, 0, 0, pixel, 3), 3);
	EXPECT_EQ(Bytes8(pixel, pixel + 3), (Bytes8{0, 0, 0}));
	NFloat horz = 0;
	ASSERT_EQ(NImageGetHorzResolution(colour.hImage, &horz), 0);
	// The wrapper takes over the horizontal resolution that was set on the source before wrapping.
	EXPECT_EQ(horz, 96);

	ImageScope rgb;
	ASSERT_EQ(NImageCreate(npfRgb, 2, 2, 0, 0, &rgb.hImage), 0);
	HNImage hImage = rgb.hImage;
	EXPECT_EQ(NImageCreateColorWrapper(rgb.hImage, black, red, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "The specified hImage is not grayscale or is not suitable for color wrapper", "hImage");
	EXPECT_EQ(hImage, nullptr);
	EXPECT_EQ(NImageCreateColorWrapper(source.hImage, black, red, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phDstImage is NULL", "phDstImage");
}

TEST(ImageWrappers, RecolorWrapperOfAnInvertedRangeReversesThePalette)
{
	const NByte zero = 0, full = 255;
	ImageScope upright, inverted, a, b;
	ASSERT_EQ(NImageCreateEx(npfGrayscale, &zero, 1, &full, 1, nullptr, 0, 0, 4, 2, 0, 0, &upright.hImage), 0);
	// Minimum 255 and maximum 0 swap the meaning of the stored bytes: 255 is now the dark end.
	ASSERT_EQ(NImageCreateEx(npfGrayscale, &full, 1, &zero, 1, nullptr, 0, 0, 4, 2, 0, 0, &inverted.hImage), 0);
	ASSERT_EQ(NImageCreateRecolorWrapper(upright.hImage, npfRgbIndexed8, nullptr, 0, nullptr, 0, NTrue, NFalse,
		&a.hImage), 0);
	ASSERT_EQ(NImageCreateRecolorWrapper(inverted.hImage, npfRgbIndexed8, nullptr, 0, nullptr, 0, NTrue, NFalse,
		&b.hImage), 0);
	// The pixels are shared and therefore not inverted, so the reversal has to happen in the
	// palette.
	EXPECT_EQ(PixelsOf(b.hImage), PixelsOf(inverted.hImage));
	const Bytes8 forward = PaletteOf(a.hImage), backward = PaletteOf(b.hImage);
	ASSERT_EQ(forward.size(), 256u * 3);
	ASSERT_EQ(backward.size(), forward.size());
	// Entry i of one palette must equal entry 255 - i of the other, at 3 bytes an entry. For i = 0
	// this compares offset 0 with offset 765.
	for (size_t i = 0; i < 256; i++)
		EXPECT_EQ(memcmp(&forward[i * 3], &backward[(255 - i) * 3], 3), 0) << i;
}

TEST(ImageWrappers, RecolorFallsBackToACopy)
{
	const Bytes8 gray = {0, 100, 200, 255};
	ImageScope source;
	// The four bytes form two 16-bit pixels.
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale16U, 2, 1, 0, 4, gray.data(), gray.size(), 0, &source.hImage), 0);
	HNImage hImage = source.hImage;
	// 16-bit samples cannot serve as 8-bit palette indices, so the shared pixels cannot be reused
	// for this format.
	EXPECT_EQ(NImageCreateRecolorWrapper(source.hImage, npfRgbIndexed8, nullptr, 0, nullptr, 0, NTrue, NTrue, &hImage),
		-10);
	EXPECT_LAST_ERROR(-10, "The specified hImage is not suitable for recolor wrapper", "hImage");
	EXPECT_EQ(hImage, nullptr);
	ImageScope copy;
	// Succeeds with the first flag NFalse, and the different pixel address below shows that new
	// memory was used.
	ASSERT_EQ(NImageCreateRecolorWrapper(source.hImage, npfGrayscale, nullptr, 0, nullptr, 0, NFalse, NTrue,
		&copy.hImage), 0);
	EXPECT_NE(PixelsOf(copy.hImage), PixelsOf(source.hImage));

	// The same format and range wraps the pixels as they are, range and all.
	const NByte low = 20, high = 220;
	ImageScope narrow, same;
	ASSERT_EQ(NImageCreateEx(npfGrayscale, &low, 1, &high, 1, nullptr, 0, 0, 3, 1, 0, 0, &narrow.hImage), 0);
	// The bounds passed equal those of the source, 20 to 220, so no pixel value has to change and
	// the memory can be shared.
	ASSERT_EQ(NImageCreateRecolorWrapper(narrow.hImage, npfGrayscale, &low, 1, &high, 1, NTrue, NFalse,
		&same.hImage), 0);
	EXPECT_EQ(PixelsOf(same.hImage), PixelsOf(narrow.hImage));
	NByte value = 0;
	ASSERT_EQ(NImageGetMinValue(same.hImage, &value, 1), 1);
	EXPECT_EQ(value, low);

	EXPECT_EQ(NImageCreateRecolorWrapper(source.hImage, 0x7, nullptr, 0, nullptr, 0, NTrue, NTrue, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is invalid", "pixelFormat");
	EXPECT_EQ(NImageCreateRecolorWrapper(nullptr, npfGrayscale, nullptr, 0, nullptr, 0, NTrue, NTrue, &hImage), -11);
	EXPECT_LAST_ERROR(-11, "hImage is NULL", "hImage");
}

}

} // namespace ImageWrapperCases
