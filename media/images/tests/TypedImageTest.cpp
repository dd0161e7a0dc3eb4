/*
 * Checks the typed pixel accessors for monochrome, grayscale and RGB images against the bytes the
 * images really hold. Most value checks work from both sides: a pixel set through an accessor is
 * looked up in the raw memory, or bytes written there are read back through the accessor. The
 * remaining tests pin down error codes, messages and the argument blamed, including which check
 * wins when several arguments are bad, and the text form of an RGB value.
 */
#include <KitTest.h>
#include <NMedia.h>
#include <NTypedImages.h>

#include <string.h>

#include <string>
#include <vector>

namespace TypedImageCases
{

namespace
{

// Owns one image for the length of a test. The create calls write straight into hImage, and the
// destructor releases it even when a failed ASSERT leaves the test early.
struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

// The pointer leads into the image's own storage, so it shows later accessor writes and must not
// be used after the image is gone.
NByte *PixelsOf(HNImage hImage)
{
	void *pPixels = nullptr;
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), 0);
	return static_cast<NByte *>(pPixels);
}

TEST(TypedImages, MonochromePixelsAreBitsMostSignificantFirst)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(npfMonochrome, 16, 2, 0, 0, &image.hImage), 0);
	NByte *row = PixelsOf(image.hImage);
	// Sixteen pixels fill two bytes, but the rows lie four bytes apart. Clearing both rows lets
	// the checks below compare whole bytes.
	memset(row, 0, 2 * 4);
	ASSERT_EQ(NMonochromeImageSetPixel(image.hImage, 0, 0, 1), 0);
	EXPECT_EQ(row[0], 0x80);
	// Any non-zero value sets the bit: pixel 7 is the lowest bit of byte 0, so 0x80 becomes 0x81
	// and pixel 0 is kept.
	ASSERT_EQ(NMonochromeImageSetPixel(image.hImage, 7, 0, 5), 0);
	EXPECT_EQ(row[0], 0x81);
	// Starts as neither 0 nor 1, so the check fails if the getter leaves it untouched.
	NBool value = 7;
	ASSERT_EQ(NMonochromeImageGetPixel(image.hImage, 1, 0, &value), 0);
	EXPECT_EQ(value, 0);
	ASSERT_EQ(NMonochromeImageGetPixel(image.hImage, 7, 0, &value), 0);
	EXPECT_EQ(value, 1);
	ASSERT_EQ(NMonochromeImageSetPixel(image.hImage, 0, 0, 0), 0);
	EXPECT_EQ(row[0], 0x01);
	// The second row starts at the stride.
	ASSERT_EQ(NMonochromeImageSetPixel(image.hImage, 9, 1, 1), 0);
	// Pixel 9 is in byte 9 / 8 = 1, second bit from the top, 0x80 >> 1 = 0x40.
	EXPECT_EQ(row[4 + 1], 0x40);
	ASSERT_EQ(NMonochromeImageGetMinValue(image.hImage, &value), 0);
	EXPECT_EQ(value, 0);
	ASSERT_EQ(NMonochromeImageGetMaxValue(image.hImage, &value), 0);
	EXPECT_EQ(value, 1);
}

TEST(TypedImages, GrayscaleAndRgbSeePixelsAsStored)
{
	ImageScope gray;
	const NByte min = 10, max = 200;
	// The bounds given here are the ones the min and max getters must return below.
	ASSERT_EQ(NImageCreateEx(npfGrayscale, &min, 1, &max, 1, nullptr, 0, 0, 3, 2, 0, 0, &gray.hImage), 0);
	ASSERT_EQ(NGrayscaleImageSetPixel(gray.hImage, 2, 1, 77), 0);
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetStride(gray.hImage, &stride), 0);
	EXPECT_EQ(PixelsOf(gray.hImage)[stride + 2], 77);
	NByte value = 0;
	ASSERT_EQ(NGrayscaleImageGetPixel(gray.hImage, 2, 1, &value), 0);
	EXPECT_EQ(value, 77);
	ASSERT_EQ(NGrayscaleImageGetMinValue(gray.hImage, &value), 0);
	EXPECT_EQ(value, 10);
	ASSERT_EQ(NGrayscaleImageGetMaxValue(gray.hImage, &value), 0);
	EXPECT_EQ(value, 200);

	// Reversed colours in the flags change neither the type nor the reading.
	ImageScope rgb;
	ASSERT_EQ(NImageCreate(npfRgb, 2, 1, 0, nifReverseChannels, &rgb.hImage), 0);
	HNType hType = nullptr;
	ASSERT_EQ(NObjectGetType(rgb.hImage, &hType), 0);
	EXPECT_EQ(hType, NRgbImageTypeOf());
	NByte *p = PixelsOf(rgb.hImage);
	// Bytes 3 to 5 are the second pixel. Red must come from the first of them in spite of the
	// flag.
	p[3] = 9;
	p[4] = 8;
	p[5] = 7;
	NRgb colour = {};
	ASSERT_EQ(NRgbImageGetPixel(rgb.hImage, 1, 0, &colour), 0);
	EXPECT_EQ(colour.Red, 9);
	EXPECT_EQ(colour.Blue, 7);
	const NRgb written = {1, 2, 3};
	ASSERT_EQ(NRgbImageSetPixel(rgb.hImage, 0, 0, &written), 0);
	EXPECT_EQ(std::vector<NByte>(p, p + 3), (std::vector<NByte>{1, 2, 3}));
	ASSERT_EQ(NRgbImageGetMaxValue(rgb.hImage, &colour), 0);
	EXPECT_EQ(colour.Green, 255);
}

TEST(TypedImages, Checks)
{
	ImageScope rgb, grayAlpha;
	ASSERT_EQ(NImageCreate(npfRgb, 2, 3, 0, 0, &rgb.hImage), 0);
	ASSERT_EQ(NImageCreate(0x302101, 2, 2, 0, 0, &grayAlpha.hImage), 0);
	NRgb colour = {};
	NByte value = 0;
	EXPECT_EQ(NRgbImageGetPixel(nullptr, 0, 0, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "hImage is NULL", "hImage");
	// A gray image with a second channel is not accepted as plain grayscale; nor is an object that
	// is no image at all, in the next check.
	EXPECT_EQ(NGrayscaleImageGetPixel(grayAlpha.hImage, 0, 0, &value), -10);
	EXPECT_LAST_ERROR(-10, "hImage type is not the one that is expected", "hImage");
	EXPECT_EQ(NGrayscaleImageGetPixel(NMediaModuleOf(), 0, 0, &value), -10);
	EXPECT_EQ(NRgbImageGetPixel(rgb.hImage, 0, 0, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	// Position and value are both bad here, and the null value is the one reported.
	EXPECT_EQ(NRgbImageSetPixel(rgb.hImage, 5, 5, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
	EXPECT_EQ(NRgbImageGetPixel(rgb.hImage, 2, 0, &colour), -12);
	EXPECT_LAST_ERROR(-12, "x is greater than or equal to image width", "x");
	// A negative position gets the same error as one past the edge.
	EXPECT_EQ(NRgbImageGetPixel(rgb.hImage, -1, 0, &colour), -12);
	EXPECT_LAST_ERROR(-12, "x is greater than or equal to image width", "x");
	EXPECT_EQ(NRgbImageGetPixel(rgb.hImage, 0, 3, &colour), -12);
	EXPECT_LAST_ERROR(-12, "y is greater than or equal to image height", "y");
	EXPECT_EQ(NMonochromeImageSetPixel(rgb.hImage, 0, 0, 1), -10);
}

TEST(TypedImages, RgbText)
{
	const NRgb colour = {255, 128, 0};
	char text[64] = {};
	// Without a buffer the call returns only the length, 28 characters without the terminator.
	EXPECT_EQ(NRgbToStringA(&colour, nullptr, nullptr, 0), 28);
	ASSERT_EQ(NRgbToStringA(&colour, "ignored", text, sizeof(text)), 28);
	EXPECT_STREQ(text, "{Red=255, Green=128, Blue=0}");
	char16_t wide[64] = {};
	ASSERT_EQ(NRgbToStringW(&colour, nullptr, wide, 64), 28);
	EXPECT_EQ(std::u16string(wide), u"{Red=255, Green=128, Blue=0}");
	EXPECT_EQ(NRgbToStringA(nullptr, nullptr, text, sizeof(text)), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
}

}

} // namespace TypedImageCases
