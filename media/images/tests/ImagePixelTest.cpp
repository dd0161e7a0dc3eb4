/*
 * Reads and writes single pixels in RGB, one-bit, indexed and separated-plane images. Tests set a
 * pixel through the library and then look at the raw plane bytes too, because a set and get pair
 * alone could agree on a wrong position or bit order. Pixel calls return the value's byte count on
 * success and a negative code on failure, while the index calls return 0 on success.
 */
#include <KitTest.h>
#include <NImage.h>

#include <string.h>
#include <vector>

namespace ImagePixelCases
{

using Bytes8 = std::vector<NByte>;

namespace
{

struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

// Asks for the size with a null buffer first, then reads into a vector of that size. The
// coordinates must lie inside the image, since the first result becomes the vector's length.
Bytes8 PixelOf(HNImage hImage, NInt x, NInt y)
{
	const NInt size = NImageGetPixel(hImage, x, y, nullptr, 0);
	EXPECT_GT(size, 0);
	Bytes8 value(static_cast<size_t>(size));
	EXPECT_EQ(NImageGetPixel(hImage, x, y, value.data(), value.size()), size);
	return value;
}

TEST(ImagePixel, RgbAndCoordinates)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(npfRgb, 3, 2, 0, 0, &image.hImage), 0);
	const NByte colour[3] = {10, 20, 30};
	ASSERT_EQ(NImageSetPixel(image.hImage, 2, 1, colour, 3), 3);
	EXPECT_EQ(PixelOf(image.hImage, 2, 1), (Bytes8{10, 20, 30}));
	void *pPixels = nullptr;
	ASSERT_EQ(NImageGetPixels(image.hImage, &pPixels), 0);
	// Row 1 starts at 12, because 9 bytes of pixels are padded to the stride, and x 2 adds 2 * 3 =
	// 6.
	EXPECT_EQ(static_cast<NByte *>(pPixels)[12 + 6], 10); // stride 12

	// Coordinates are checked even when only the size is asked for.
	EXPECT_EQ(NImageGetPixel(image.hImage, 3, 0, nullptr, 0), -12);
	EXPECT_LAST_ERROR(-12, "x is greater than or equal to image width", "x");
	EXPECT_EQ(NImageGetPixel(image.hImage, 0, -1, nullptr, 0), -12);
	EXPECT_EQ(NImageGetPixel(image.hImage, 0, 0, nullptr, 0), 3);
	NByte value[3];
	EXPECT_EQ(NImageGetPixel(image.hImage, 0, 0, value, 2), -10);
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
	EXPECT_EQ(NImageSetPixel(image.hImage, 0, 0, nullptr, 3), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
}

TEST(ImagePixel, SubBytePixelsTouchOnlyTheirBits)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(npfMonochrome, 9, 1, 0, 0, &image.hImage), 0);
	void *pPixels = nullptr;
	ASSERT_EQ(NImageGetPixels(image.hImage, &pPixels), 0);
	// A new plane isn't cleared, so the bytes must be zeroed before whole bytes can be compared.
	memset(pPixels, 0, 4);
	const NByte one = 1, two = 2;
	// Pixel 0 is the highest bit, so pixel 1 is 0x40 and pixel 8 is 0x80 of the second byte.
	ASSERT_EQ(NImageSetPixel(image.hImage, 1, 0, &one, 1), 1);
	ASSERT_EQ(NImageSetPixel(image.hImage, 8, 0, &one, 1), 1);
	EXPECT_EQ(static_cast<NByte *>(pPixels)[0], 0x40);
	EXPECT_EQ(static_cast<NByte *>(pPixels)[1], 0x80);
	EXPECT_EQ(PixelOf(image.hImage, 1, 0), (Bytes8{1}));
	EXPECT_EQ(PixelOf(image.hImage, 2, 0), (Bytes8{0}));
	// The value 2 doesn't fit in one bit.
	EXPECT_EQ(NImageSetPixel(image.hImage, 0, 0, &two, 1), -10);
}

TEST(ImagePixel, IndexedPixels)
{
	const NByte palette[6] = {0, 0, 0, 200, 200, 200};
	ImageScope image;
	// The palette has two entries of three bytes, although a four-bit index could reach 15.
	ASSERT_EQ(NImageCreateEx(npfRgbIndexed4, nullptr, 0, nullptr, 0, palette, 6, 2, 3, 1, 0, 0, &image.hImage), 0);
	void *pPixels = nullptr;
	ASSERT_EQ(NImageGetPixels(image.hImage, &pPixels), 0);
	static_cast<NByte *>(pPixels)[0] = 0xA0;
	// Index 10 lies beyond the palette: entry 0.
	EXPECT_EQ(PixelOf(image.hImage, 0, 0), (Bytes8{0, 0, 0}));
	// Setting index 1 at x 1 changes only the low four bits of the byte.
	ASSERT_EQ(NImageSetPixelIndex(image.hImage, 1, 0, 1), 0);
	EXPECT_EQ(static_cast<NByte *>(pPixels)[0], 0xA1);
	NByte index = 0;
	ASSERT_EQ(NImageGetPixelIndex(image.hImage, 1, 0, &index), 0);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(PixelOf(image.hImage, 1, 0), (Bytes8{200, 200, 200}));
	// A colour is stored as the nearest entry's index.
	const NByte light[3] = {150, 160, 170};
	// The channels are 50, 40 and 30 away from entry 1, but 150, 160 and 170 from entry 0. Pixel 2
	// is the high half of the second byte.
	ASSERT_EQ(NImageSetPixel(image.hImage, 2, 0, light, 3), 3);
	EXPECT_EQ(static_cast<NByte *>(pPixels)[1] >> 4, 1);
	// The limit is the palette's length of 2, not what four bits can hold.
	EXPECT_EQ(NImageSetPixelIndex(image.hImage, 0, 0, 2), -12);
	EXPECT_LAST_ERROR(-12, "value is out of range", "value");
	EXPECT_EQ(NImageSetPixelIndex(image.hImage, 0, 0, -1), -12);
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");

	// An emptied palette reads as an all-zero colour instead of entry 0 of nothing.
	ASSERT_EQ(NImageSetPalette(image.hImage, nullptr, 0, 0), 0);
	EXPECT_EQ(PixelOf(image.hImage, 1, 0), (Bytes8{0, 0, 0}));

	ImageScope rgb;
	ASSERT_EQ(NImageCreate(npfRgb, 1, 1, 0, 0, &rgb.hImage), 0);
	EXPECT_EQ(NImageGetPixelIndex(rgb.hImage, 0, 0, &index), -7);
	EXPECT_LAST_ERROR(-7, "NImage is not indexed", nullptr);
}

TEST(ImagePixel, SeparatedPixels)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(0x10403003, 2, 2, 0, 0, &image.hImage), 0);
	const NUInt16 colour[3] = {1000, 2000, 3000};
	ASSERT_EQ(NImageSetPixel(image.hImage, 1, 1, colour, 6), 6);
	void *planes[3];
	ASSERT_EQ(NImageGetPlanes(image.hImage, planes, 3), 3);
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetStride(image.hImage, &stride), 0);
	NUInt16 green = 0;
	// Plane 1 holds the second channel; one stride reaches row 1, and 2 bytes skip its first
	// 16-bit sample.
	memcpy(&green, static_cast<NByte *>(planes[1]) + stride + 2, 2);
	EXPECT_EQ(green, 2000);
	NUInt16 back[3] = {};
	ASSERT_EQ(NImageGetPixel(image.hImage, 1, 1, back, 6), 6);
	EXPECT_EQ(back[2], 3000);
}

}

} // namespace ImagePixelCases
