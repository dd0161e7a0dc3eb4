/*
 * Tests creating, converting, copying and wrapping images with literal pixels, so that expected
 * bytes can be worked out by hand. Most tests build an image from a small array, run an operation
 * and read the result through RowsOf or from an output buffer. Wrapper tests also look at the
 * caller's buffer, because a wrapper reads and writes that memory directly. Failing calls are
 * checked by return code and usually by the last error's text, so that check must follow its call
 * before another one can replace the error.
 */
#include <KitTest.h>
#include <NImage.h>
#include <NMemory.h>
#include <NPixelFormatConversion.h>

#include <string.h>
#include <vector>

namespace ImageOperationsCases
{

using Bytes8 = std::vector<NByte>;

namespace
{

// Holds one handle at a time. Storing a second image in hImage would lose the first one, because
// only the destructor frees.
struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

// The rows of an image's single plane, each cut to rowBytes.
Bytes8 RowsOf(HNImage hImage, size_t rowBytes)
{
	// Walks by stride but copies only rowBytes, so padding never reaches the expected values. The
	// caller must pass a rowBytes no greater than the stride.
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NUInt32 height = 0;
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), 0);
	EXPECT_EQ(NImageGetStride(hImage, &stride), 0);
	EXPECT_EQ(NImageGetHeight(hImage, &height), 0);
	Bytes8 rows;
	for (NUInt32 y = 0; y < height; y++)
	{
		const NByte *row = static_cast<const NByte *>(pPixels) + y * stride;
		rows.insert(rows.end(), row, row + rowBytes);
	}
	return rows;
}

TEST(ImageOperations, FromDataWithSourceLayout)
{
	// Two rows of two BGR pixels, bottom row first.
	const Bytes8 data = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
	ImageScope image;
	// Both flags describe the source. Its second row 9, 8, 7, 12, 11, 10 becomes the first image
	// row, and swapping the channels turns it into 7, 8, 9, 10, 11, 12.
	ASSERT_EQ(NImageCreateFromDataEx(npfRgb, 2, 2, 0, 6, data.data(), data.size(),
		nifSrcReverseChannels | nifSrcBottomToTop, &image.hImage), 0);
	EXPECT_EQ(RowsOf(image.hImage, 6), (Bytes8{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

	HNImage hImage = nullptr;
	// Two rows with stride 6 need exactly 12 bytes; 11 are offered.
	EXPECT_EQ(NImageCreateFromDataEx(npfRgb, 2, 2, 0, 6, data.data(), data.size() - 1, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "One of arSrcPlaneSizes elements is not equal to srcStride * srcHeight", nullptr);
	EXPECT_EQ(NImageCreateFromDataEx(npfRgbIndexed8, 2, 2, 0, 6, data.data(), data.size(), 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is indexed", "pixelFormat");
}

TEST(ImageOperations, FromImageConvertsAndKeepsTheResolution)
{
	const Bytes8 data = {255, 0, 0, 0, 255, 0, 0, 0, 255};
	ImageScope rgb, gray;
	ASSERT_EQ(NImageCreateFromDataEx(npfRgb, 3, 1, 0, 9, data.data(), data.size(), 0, &rgb.hImage), 0);
	ASSERT_EQ(NImageSetHorzResolution(rgb.hImage, 72.0f), 0);
	ASSERT_EQ(NImageSetResolutionIsAspectRatio(rgb.hImage, NTrue), 0);
	// Pure red, green and blue give 76, 150 and 29, which is 255 times the usual luma weights
	// 0.299, 0.587 and 0.114, rounded.
	ASSERT_EQ(NImageToGrayscale(rgb.hImage, &gray.hImage), 0);
	EXPECT_EQ(RowsOf(gray.hImage, 3), (Bytes8{76, 150, 29}));
	// These start values differ from the expected ones, so an output left unwritten would fail the
	// test.
	NFloat resolution = 0;
	NBool aspect = NFalse;
	ASSERT_EQ(NImageGetHorzResolution(gray.hImage, &resolution), 0);
	ASSERT_EQ(NImageGetResolutionIsAspectRatio(gray.hImage, &aspect), 0);
	EXPECT_EQ(resolution, 72.0f);
	EXPECT_TRUE(aspect);

	ImageScope mono;
	// Levels 76, 150 and 29 become bits 0, 1, 0. The first pixel is the highest bit, so the top
	// three bits read 0x40.
	ASSERT_EQ(NImageToMonochrome(gray.hImage, &mono.hImage), 0);
	// Only the three pixels' bits are written; the rest of a new plane is uncleared.
	EXPECT_EQ(RowsOf(mono.hImage, 1)[0] & 0xE0, 0x40);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageToRgb(nullptr, &hImage), -11);
	EXPECT_LAST_ERROR(-11, "hSrcImage is NULL", "hSrcImage");
}

TEST(ImageOperations, CropAndClone)
{
	Bytes8 data(9);
	for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<NByte>(i);
	ImageScope image, crop, clone;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 3, 3, 0, 3, data.data(), data.size(), 0, &image.hImage), 0);
	// Rows 3, 4, 5 and 6, 7, 8 lose their first column, which leaves 4, 5 and 7, 8.
	ASSERT_EQ(NImageCrop(image.hImage, 1, 1, 2, 2, &crop.hImage), 0);
	EXPECT_EQ(RowsOf(crop.hImage, 2), (Bytes8{4, 5, 7, 8}));
	HNImage hImage = nullptr;
	// Both 1 + 3 sums exceed 3, so the error text also shows that the width is checked before the
	// height.
	EXPECT_EQ(NImageCrop(image.hImage, 1, 1, 3, 3, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "left plus width is greater than hSrcImage width", nullptr);

	ASSERT_EQ(NObjectClone(image.hImage, &clone.hImage), 0);
	EXPECT_EQ(RowsOf(clone.hImage, 3), data);
	// The clone must keep the concrete grayscale type, not just equal pixels.
	HNType hType = nullptr;
	ASSERT_EQ(NObjectGetType(clone.hImage, &hType), 0);
	EXPECT_EQ(hType, NGrayscaleImageTypeOf());
}

TEST(ImageOperations, CopyKeepsTheBitsOutsideTheRectangle)
{
	// A 1-bit image of 5 pixels, all set, into an 8-pixel row of zeros at 3.
	const Bytes8 ones = {0xF8};
	ImageScope source, target;
	// Two rows of one byte need 2 bytes and only 1 is given, so this call must fail. The valid
	// call below then fills the same handle.
	ASSERT_EQ(NImageCreateFromDataEx(npfMonochrome, 5, 2, 0, 1, ones.data(), 1 * 1, 0, &source.hImage), -10);
	const Bytes8 twoRows = {0xF8, 0xF8};
	ASSERT_EQ(NImageCreateFromDataEx(npfMonochrome, 5, 2, 0, 1, twoRows.data(), 2, 0, &source.hImage), 0);
	const Bytes8 pattern = {0xA0, 0x5A, 0xA0, 0x5A};
	ASSERT_EQ(NImageCreateFromDataEx(npfMonochrome, 16, 2, 2, 2, pattern.data(), 4, 0, &target.hImage), 0);
	// 0xA0 is 10100000. Keeping its first three bits and setting the other five gives 10111111, or
	// 0xBF.
	ASSERT_EQ(NImageCopy(source.hImage, target.hImage, 3, 0), 0);
	// Pixels 3 to 7 set; the first three pixels and the second byte unchanged.
	EXPECT_EQ(RowsOf(target.hImage, 2), (Bytes8{0xBF, 0x5A, 0xBF, 0x5A}));
	// 12 + 5 = 17 goes past the target's 16 pixels.
	EXPECT_EQ(NImageCopy(source.hImage, target.hImage, 12, 0), -10);
	EXPECT_LAST_ERROR(-10, "dstLeft plus width is greater than hDstImage width", nullptr);
}

TEST(ImageOperations, CopyToDataBottomToTop)
{
	const Bytes8 data = {1, 2, 3, 4, 5, 6};
	ImageScope image;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 2, 3, 0, 2, data.data(), data.size(), 0, &image.hImage), 0);
	Bytes8 out(6, 0);
	ASSERT_EQ(NImageCopyToData(image.hImage, npfGrayscale, 2, 3, 2, out.data(), out.size(), 0, 0, nifBottomToTop), 0);
	EXPECT_EQ(out, (Bytes8{5, 6, 3, 4, 1, 2}));
	// Into RGB, reversed: each gray level three times.
	Bytes8 rgb(18, 0);
	// The three channels of a gray pixel are equal, so reversing them must leave the result
	// unchanged.
	ASSERT_EQ(NImageCopyToData(image.hImage, npfRgb, 2, 3, 6, rgb.data(), rgb.size(), 0, 0, nifReverseChannels), 0);
	EXPECT_EQ(Bytes8(rgb.begin(), rgb.begin() + 6), (Bytes8{1, 1, 1, 2, 2, 2}));
	EXPECT_EQ(NImageCopyToData(image.hImage, npfGrayscale, 2, 3, 2, out.data(), 5, 0, 0, 0), -10);
	EXPECT_LAST_ERROR(-10, "One of arDstPlaneSizes elements is not equal to dstStride * dstHeight", nullptr);
	// The size 1 * 3 is right for this layout, so only the width is at fault: two pixels don't fit
	// in a row of one.
	EXPECT_EQ(NImageCopyToData(image.hImage, npfGrayscale, 1, 3, 1, out.data(), 3, 0, 0, 0), -10);
	EXPECT_LAST_ERROR(-10, "dstLeft plus width is greater than dstWidth", nullptr);
}

}

namespace
{

TEST(ImageRectWrappers, BottomRightWrapperStaysInsideItsMemory)
{
	// A 7 x 5 gray buffer exactly its size on the heap; the wrapper's last
	// row ends where the buffer ends, though its declared plane runs past.
	Bytes8 buffer(7 * 5);
	// Each byte holds its own offset, so a pixel value tells where it was read from. The rectangle
	// starts at 3 * 7 + 4 = 25 and ends at 34.
	for (size_t i = 0; i < buffer.size(); i++) buffer[i] = static_cast<NByte>(i);
	ImageScope wrapper, rgb, copy;
	ASSERT_EQ(NImageCreateWrapperForDataRect(npfGrayscale, 7, 5, 7, buffer.data(), buffer.size(), 4, 3, 3, 2, 0,
		&wrapper.hImage), 0);
	ASSERT_EQ(NImageToRgb(wrapper.hImage, &rgb.hImage), 0);
	NByte pixel[3] = {};
	ASSERT_EQ(NImageGetPixel(rgb.hImage, 2, 1, pixel, 3), 3);
	EXPECT_EQ(pixel[0], 34);
	// The copy's pixels aren't compared; the clone only has to succeed on a plane that ends with
	// the buffer.
	ASSERT_EQ(NObjectClone(wrapper.hImage, &copy.hImage), 0);
	Bytes8 out(6);
	ASSERT_EQ(NImageCopyToData(wrapper.hImage, npfGrayscale, 3, 2, 3, out.data(), out.size(), 0, 0, 0), 0);
	EXPECT_EQ(out, (Bytes8{25, 26, 27, 32, 33, 34}));
	// Writing into the wrapper writes the buffer.
	const Bytes8 zeros(6, 0);
	ImageScope source;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 3, 2, 0, 3, zeros.data(), zeros.size(), 0, &source.hImage), 0);
	ASSERT_EQ(NImageCopy(source.hImage, wrapper.hImage, 0, 0), 0);
	// Byte 34 is the last one in the rectangle, and 24 lies just left of its first, so together
	// they show that the copy went in and stayed inside.
	EXPECT_EQ(buffer[34], 0);
	EXPECT_EQ(buffer[24], 24);
}

TEST(ImageRectWrappers, Checks)
{
	// 32 one-bit pixels take 4 bytes per row, for two rows.
	Bytes8 bits(4 * 2);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateWrapperForDataRect(npfMonochrome, 32, 2, 4, bits.data(), bits.size(), 3, 0, 8, 1, 0, &hImage),
		-10);
	EXPECT_LAST_ERROR(-10, "left does not start on byte boundary", nullptr);
	ImageScope wrapper;
	// Left 8 is a whole byte, so the wrapper's pixels begin one byte into the buffer.
	ASSERT_EQ(NImageCreateWrapperForDataRect(npfMonochrome, 32, 2, 4, bits.data(), bits.size(), 8, 0, 8, 1, 0,
		&wrapper.hImage), 0);
	void *pPixels = nullptr;
	ASSERT_EQ(NImageGetPixels(wrapper.hImage, &pPixels), 0);
	EXPECT_EQ(pPixels, bits.data() + 1);
	// Stride 3 is below the 4 bytes that a row of 32 pixels needs.
	EXPECT_EQ(NImageCreateWrapperForDataRect(npfMonochrome, 32, 2, 3, bits.data(), bits.size(), 8, 0, 8, 1, 0, &hImage),
		-10);
	EXPECT_LAST_ERROR(-10, "stide is less than expected for pixelFormat and srcWidth", nullptr);
	// 1 + 8 = 9 is measured against the wrapper's own width of 8, not the 32 pixels of the row
	// beneath it.
	EXPECT_EQ(NImageCreateWrapperForRect(wrapper.hImage, 1, 0, 8, 1, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "left plus width is greater than hSrcImage width", nullptr);
}

}

namespace
{

TEST(ImageConversion, RowsOfAnImageBottomToTop)
{
	const Bytes8 data = {10, 20, 30, 40};
	ImageScope image;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 2, 2, 0, 2, data.data(), data.size(), 0, &image.hImage), 0);
	Bytes8 rgb(12, 0);
	void *const planes[1] = {rgb.data()};
	HNObject hConversion = nullptr;
	ASSERT_EQ(NImageCreatePixelFormatConversion(image.hImage, npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, planes, 1,
		6, NFalse, nifBottomToTop, &hConversion), 0);
	// Each call converts one row, so an image of two rows takes two calls.
	for (int row = 0; row < 2; row++) ASSERT_EQ(NPixelFormatConversionConvert(hConversion), 0);
	NObjectFree(hConversion);
	EXPECT_EQ(rgb, (Bytes8{30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}));
	// A negative stride is refused with -8; the row order is chosen by the flag instead.
	EXPECT_EQ(NImageCreatePixelFormatConversion(image.hImage, npfRgb, nullptr, 0, nullptr, 0, nullptr, 0, 0, planes, 1,
		-6, NFalse, 0, &hConversion), -8);

	void *pPalette = nullptr;
	NSizeType size = 0;
	NInt length = 0;
	NBool useDst = NTrue;
	// The palette comes back in memory that the caller must release with NFree. A one-bit index
	// gives two entries, and useDst starts true so that the false result is seen to be written.
	ASSERT_EQ(NImageConvertPalette(image.hImage, npfRgbIndexed1, nullptr, 0, nullptr, 0, 0, &pPalette, &size, &length,
		&useDst), 0);
	EXPECT_EQ(length, 2);
	EXPECT_EQ(useDst, NFalse);
	NFree(pPalette);
}

}

} // namespace ImageOperationsCases
