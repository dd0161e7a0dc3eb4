/*
 * Checks that rotating, flipping and cropping images give the pixels OpenCV gives, with a few
 * small cases written out by hand. A typical test creates an image, fills it with seeded random
 * bytes, runs the operation and compares the result with the same step done by OpenCV on the same
 * pixels. Whole-byte formats are viewed as matrices that share the image's memory, so such a view
 * must not outlive its ImageScope and an expectation must be computed before an in-place flip.
 * Formats below eight bits are first unpacked into a separate matrix, one byte for each pixel.
 */
#include <KitTest.h>
#include <NImage.h>
#include <NMedia.h>

#include <opencv2/core.hpp>

#include <random>
#include <string.h>
#include <vector>

namespace ImageFlipCases
{

using Bytes8 = std::vector<NByte>;

namespace
{

// Owns one handle. A failed ASSERT returns from the test early, and the destructor still releases
// the image then.
struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

struct Geometry
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	NByte *pixels = nullptr;
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value. If a getter fails
// without writing, its field keeps the zero or null default.
Geometry GeometryOf(HNImage hImage)
{
	Geometry g;
	void *pPixels = nullptr;
	EXPECT_EQ(NImageGetWidth(hImage, &g.width), 0);
	EXPECT_EQ(NImageGetHeight(hImage, &g.height), 0);
	EXPECT_EQ(NImageGetStride(hImage, &g.stride), 0);
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), 0);
	g.pixels = static_cast<NByte *>(pPixels);
	return g;
}

// A cv::Mat header over an image's one plane: no copy.
cv::Mat MatOf(HNImage hImage, int cvType)
{
	const Geometry g = GeometryOf(hImage);
	// The stride must be passed on, since rows can be padded and OpenCV would otherwise take them
	// as lying end to end.
	return cv::Mat(static_cast<int>(g.height), static_cast<int>(g.width), cvType, g.pixels, g.stride);
}

// Writes straight through the whole reported size, not row by row, so row padding within that size
// becomes random as well. Comparisons therefore have to leave padding out.
void FillRandom(HNImage hImage, std::mt19937 &random)
{
	NSizeType size = 0;
	EXPECT_EQ(NImageGetSize(hImage, &size), 0);
	NByte *p = GeometryOf(hImage).pixels;
	for (NSizeType i = 0; i < size; i++) p[i] = static_cast<NByte>(random());
}

// Compares bytes, not numbers: random bits viewed as floats can be NaN, which is unequal even to
// itself. The size and type check comes first so that one rowBytes fits both matrices.
bool SamePixels(const cv::Mat &a, const cv::Mat &b)
{
	if (a.size() != b.size() || a.type() != b.type()) return false;
	// Covers the pixels only, without padding: 13 pixels of CV_16UC3 are 13 * 6 = 78 bytes.
	const size_t rowBytes = static_cast<size_t>(a.cols) * a.elemSize();
	for (int y = 0; y < a.rows; y++)
		if (memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0) return false;
	return true;
}

// OpenCV's picture of a rotate-flip type: the clockwise turn, then the
// horizontal and the vertical flip.
cv::Mat Expected(const cv::Mat &source, int type)
{
	// The low two bits count clockwise quarter turns, 4 adds the horizontal flip and 8 the
	// vertical one. Type 14 is 2 + 4 + 8, a half turn followed by both flips, which gives the
	// source back.
	cv::Mat turned;
	switch (type & 3)
	{
	// The clone is needed because the flips below work in place; a plain assignment would share
	// memory and change the source image.
	case 0: turned = source.clone(); break;
	case 1: cv::rotate(source, turned, cv::ROTATE_90_CLOCKWISE); break;
	case 2: cv::rotate(source, turned, cv::ROTATE_180); break;
	default: cv::rotate(source, turned, cv::ROTATE_90_COUNTERCLOCKWISE); break;
	}
	if (type & 4) cv::flip(turned, turned, 1);
	if (type & 8) cv::flip(turned, turned, 0);
	return turned;
}

// Pairs a library format with an OpenCV type of the same pixel size. Channel order doesn't matter,
// as pixels are moved whole.
struct FormatCase
{
	NPixelFormat format;
	int cvType;
};

// Covers pixels of 1, 2, 3, 4, 6, 8 and 16 bytes. Sub-byte formats can't be listed, because a
// cv::Mat element takes at least one byte.
const FormatCase wholeByteFormats[] = {
	{npfGrayscale, CV_8UC1},
	{npfGrayscale16U, CV_16UC1},
	{npfRgb, CV_8UC3},
	{npfRgbA, CV_8UC4},
	{npfRgb16U, CV_16UC3},
	{npfRgbA16U, CV_16UC4},
	{NPixelFormat{0x00524103}, CV_32FC4}, // 16-byte pixels
};

TEST(ImageRotateFlip, EveryTypeMatchesOpenCv)
{
	// The fixed seed gives the same pixels on each run, so a failure can be repeated.
	std::mt19937 random(1234);
	for (const FormatCase &f : wholeByteFormats)
		for (NUInt32 width : {1u, 6u, 13u})
		{
			ImageScope source;
			ASSERT_EQ(NImageCreate(f.format, width, 7, 0, 0, &source.hImage), 0);
			FillRandom(source.hImage, random);
			// This view stays valid for all 16 types, because each result goes into an image of
			// its own.
			const cv::Mat sourceMat = MatOf(source.hImage, f.cvType);
			for (int type = 0; type < 16; type++)
			{
				ImageScope result;
				ASSERT_EQ(NImageRotateFlip(source.hImage, type, &result.hImage), 0);
				EXPECT_TRUE(SamePixels(MatOf(result.hImage, f.cvType), Expected(sourceMat, type)))
					<< "format " << f.format << " width " << width << " type " << type;
			}
			// A quarter turn with a horizontal flip is the transpose.
			ImageScope transposed;
			// Type 5 is 1 + 4. The expectation bypasses Expected, so it checks the meaning of the
			// type bits independently.
			ASSERT_EQ(NImageRotateFlip(source.hImage, 5, &transposed.hImage), 0);
			cv::Mat expected;
			cv::transpose(sourceMat, expected);
			EXPECT_TRUE(SamePixels(MatOf(transposed.hImage, f.cvType), expected));
		}
}

TEST(ImageRotateFlip, InPlaceFlipsMatchOpenCv)
{
	std::mt19937 random(99);
	// Height 1 has no row to swap with, 4 pairs up its rows, and 5 leaves a middle row.
	for (const FormatCase &f : wholeByteFormats)
		for (NUInt32 height : {1u, 4u, 5u})
		{
			struct Flip
			{
				NResult (*pFlip)(HNImage);
				int cvCode;
			};
			for (const Flip flip : {Flip{NImageFlipHorizontally, 1}, Flip{NImageFlipVertically, 0},
					 Flip{NImageFlipBoth, -1}})
			{
				ImageScope image;
				ASSERT_EQ(NImageCreate(f.format, 9, height, 0, 0, &image.hImage), 0);
				FillRandom(image.hImage, random);
				cv::Mat expected;
				// Must run before the flip below, since MatOf looks at the very memory that the
				// flip overwrites.
				cv::flip(MatOf(image.hImage, f.cvType), expected, flip.cvCode);
				ASSERT_EQ(flip.pFlip(image.hImage), 0);
				EXPECT_TRUE(SamePixels(MatOf(image.hImage, f.cvType), expected))
					<< "format " << f.format << " height " << height << " code " << flip.cvCode;
			}
		}
}

// The pixels of an image of fewer than 8 bits, one byte each.
cv::Mat Unpacked(HNImage hImage)
{
	const Geometry g = GeometryOf(hImage);
	cv::Mat mat(static_cast<int>(g.height), static_cast<int>(g.width), CV_8UC1);
	for (NUInt32 y = 0; y < g.height; y++)
		for (NUInt32 x = 0; x < g.width; x++)
		{
			NByte value = 0;
			// Returns the number of bytes written, so 1 means the pixel's value fitted in the
			// single byte.
			EXPECT_EQ(NImageGetPixel(hImage, static_cast<NInt>(x), static_cast<NInt>(y), &value, 1), 1);
			mat.at<NByte>(static_cast<int>(y), static_cast<int>(x)) = value;
		}
	return mat;
}

TEST(ImageRotateFlip, PackedPixelsMatchOpenCv)
{
	std::mt19937 random(7);
	// At one bit per pixel, the widths give a part of a byte, exactly one byte, and a byte plus
	// three bits.
	for (NPixelFormat format : {npfMonochrome, NPixelFormat{0x101001}, NPixelFormat{0x201001}})
		for (NUInt32 width : {3u, 8u, 11u})
		{
			ImageScope source;
			ASSERT_EQ(NImageCreate(format, width, 5, 0, 0, &source.hImage), 0);
			FillRandom(source.hImage, random);
			const cv::Mat sourceMat = Unpacked(source.hImage);
			for (int type = 0; type < 16; type++)
			{
				ImageScope result;
				ASSERT_EQ(NImageRotateFlip(source.hImage, type, &result.hImage), 0);
				EXPECT_TRUE(SamePixels(Unpacked(result.hImage), Expected(sourceMat, type)))
					<< "format " << format << " width " << width << " type " << type;
			}
			// The unpacked matrix is a copy, so it still holds the old pixels when source itself
			// is flipped.
			cv::Mat expected;
			cv::flip(sourceMat, expected, -1);
			ASSERT_EQ(NImageFlipBoth(source.hImage), 0);
			EXPECT_TRUE(SamePixels(Unpacked(source.hImage), expected));
		}
}

TEST(ImageRotateFlip, SeparatedPlanesTurnTogether)
{
	const NByte a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
	ImageScope source, result;
	ASSERT_EQ(NImageCreate(0x10303003, 2, 1, 0, 0, &source.hImage), 0);
	ASSERT_EQ(NImageSetPixel(source.hImage, 0, 0, a, 3), 3);
	ASSERT_EQ(NImageSetPixel(source.hImage, 1, 0, b, 3), 3);
	ASSERT_EQ(NImageRotateFlip(source.hImage, 1, &result.hImage), 0);
	NByte pixel[3] = {};
	// A clockwise turn makes the 2 x 1 image 1 x 2, and the right pixel moves to the bottom.
	// Finding 4, 5 and 6 together shows that the three planes turned alike.
	ASSERT_EQ(NImageGetPixel(result.hImage, 0, 1, pixel, 3), 3);
	EXPECT_EQ(Bytes8(pixel, pixel + 3), (Bytes8{4, 5, 6}));
}

TEST(ImageRotateFlip, SmallCasesAndChecks)
{
	const Bytes8 ab = {10, 20};
	ImageScope source;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 2, 1, 0, 2, ab.data(), ab.size(), 0, &source.hImage), 0);
	ASSERT_EQ(NImageSetHorzResolution(source.hImage, 300.0f), 0);
	ASSERT_EQ(NImageSetVertResolution(source.hImage, 100.0f), 0);
	struct Case
	{
		NInt type;
		NUInt32 width, height;
		Bytes8 pixels; // row by row
	};
	const Case cases[] = {
		{1, 1, 2, {10, 20}},
		{3, 1, 2, {20, 10}},
		{14, 2, 1, {10, 20}},
	};
	for (const Case &c : cases)
	{
		ImageScope result;
		ASSERT_EQ(NImageRotateFlip(source.hImage, c.type, &result.hImage), 0);
		const cv::Mat mat = MatOf(result.hImage, CV_8UC1);
		ASSERT_EQ(mat.cols, static_cast<int>(c.width));
		ASSERT_EQ(mat.rows, static_cast<int>(c.height));
		Bytes8 pixels;
		for (int y = 0; y < mat.rows; y++)
			for (int x = 0; x < mat.cols; x++) pixels.push_back(mat.at<NByte>(y, x));
		EXPECT_EQ(pixels, c.pixels) << "type " << c.type;
		NFloat horz = 0;
		ASSERT_EQ(NImageGetHorzResolution(result.hImage, &horz), 0);
		// Odd types include a quarter turn, which swaps the axes, so the horizontal resolution
		// becomes the former vertical one.
		EXPECT_EQ(horz, c.type & 1 ? 100.0f : 300.0f);
	}
	// Starts as a non-null borrowed handle, so that the null check below proves a failed call
	// clears its output.
	HNImage hResult = source.hImage;
	EXPECT_EQ(NImageRotateFlip(source.hImage, 16, &hResult), -10);
	EXPECT_LAST_ERROR(-10, "rotateFlipType is invalid", "rotateFlipType");
	EXPECT_EQ(hResult, nullptr);
	EXPECT_EQ(NImageRotateFlip(source.hImage, -1, &hResult), -10);
	EXPECT_EQ(NImageRotateFlip(source.hImage, 0, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phResultImage is NULL", "phResultImage");
	EXPECT_EQ(NImageRotateFlip(nullptr, 0, &hResult), -11);
	EXPECT_LAST_ERROR(-11, "hImage is NULL", "hImage");
	EXPECT_EQ(NImageFlipBoth(NMediaModuleOf()), -10);
	EXPECT_LAST_ERROR(-10, "hImage type is not the one that is expected", "hImage");
}

TEST(ImageRotateFlip, VerticalFlipKeepsTheMiddleRow)
{
	const Bytes8 rows = {1, 2, 3};
	ImageScope image;
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 1, 3, 0, 1, rows.data(), rows.size(), 0, &image.hImage), 0);
	ASSERT_EQ(NImageFlipVertically(image.hImage), 0);
	const cv::Mat mat = MatOf(image.hImage, CV_8UC1);
	EXPECT_EQ(mat.at<NByte>(0, 0), 3);
	EXPECT_EQ(mat.at<NByte>(1, 0), 2);
	EXPECT_EQ(mat.at<NByte>(2, 0), 1);
}

TEST(ImageRotateFlip, WrapperOfABottomRightRectangleFlipsOnlyItsPixels)
{
	// The wrapper's declared plane runs past the buffer: under the address
	// sanitizer a flip that touched the whole plane would be caught.
	std::mt19937 random(5);
	// The rectangle starts at byte 2 * 10 + 6 = 26. Four full strides from there would end at 66,
	// but the buffer has 60 bytes and the last wrapped pixel is byte 59.
	Bytes8 buffer(10 * 6);
	for (NByte &b : buffer) b = static_cast<NByte>(random());
	const Bytes8 before = buffer;
	ImageScope wrapper;
	ASSERT_EQ(NImageCreateWrapperForDataRect(npfGrayscale, 10, 6, 10, buffer.data(), buffer.size(), 6, 2, 4, 4, 0,
		&wrapper.hImage), 0);
	cv::Mat region = cv::Mat(6, 10, CV_8UC1, const_cast<NByte *>(before.data()))(cv::Rect(6, 2, 4, 4)), expected;
	cv::flip(region, expected, -1);
	ASSERT_EQ(NImageFlipBoth(wrapper.hImage), 0);
	const cv::Mat all(6, 10, CV_8UC1, buffer.data());
	EXPECT_TRUE(SamePixels(all(cv::Rect(6, 2, 4, 4)), expected));
	for (int y = 0; y < 6; y++)
		for (int x = 0; x < 10; x++)
		{
			// The rectangle reaches the right and bottom edges, so these two conditions cover
			// everything outside it.
			if (x < 6 || y < 2)
			{
				EXPECT_EQ(buffer[y * 10 + x], before[y * 10 + x]) << x << "," << y;
			}
		}
	ImageScope turned;
	// The wrapper now shows the flipped pixels, so the rotation is compared with the turned form
	// of expected, not of the original region.
	ASSERT_EQ(NImageRotateFlip(wrapper.hImage, 1, &turned.hImage), 0);
	cv::Mat rotated;
	cv::rotate(expected, rotated, cv::ROTATE_90_CLOCKWISE);
	EXPECT_TRUE(SamePixels(MatOf(turned.hImage, CV_8UC1), rotated));
}

TEST(ImageCrop, MatchesAnOpenCvRegion)
{
	std::mt19937 random(42);
	for (const FormatCase &f : wholeByteFormats)
	{
		ImageScope source;
		ASSERT_EQ(NImageCreate(f.format, 17, 11, 0, 0, &source.hImage), 0);
		FillRandom(source.hImage, random);
		const cv::Mat sourceMat = MatOf(source.hImage, f.cvType);
		// The whole image, an inner part, and the single last pixel.
		for (const cv::Rect rect : {cv::Rect(0, 0, 17, 11), cv::Rect(3, 2, 9, 5), cv::Rect(16, 10, 1, 1)})
		{
			ImageScope crop;
			ASSERT_EQ(NImageCrop(source.hImage, static_cast<NUInt32>(rect.x), static_cast<NUInt32>(rect.y),
				static_cast<NUInt32>(rect.width), static_cast<NUInt32>(rect.height), &crop.hImage), 0);
			EXPECT_TRUE(SamePixels(MatOf(crop.hImage, f.cvType), sourceMat(rect)))
				<< "format " << f.format << " rect " << rect;
		}
	}
	std::mt19937 bits(3);
	ImageScope mono, crop;
	ASSERT_EQ(NImageCreate(npfMonochrome, 21, 4, 0, 0, &mono.hImage), 0);
	FillRandom(mono.hImage, bits);
	// Left 3 is not on a byte boundary, so the crop has to shift bits and not just copy bytes.
	ASSERT_EQ(NImageCrop(mono.hImage, 3, 1, 13, 2, &crop.hImage), 0);
	EXPECT_TRUE(SamePixels(Unpacked(crop.hImage), Unpacked(mono.hImage)(cv::Rect(3, 1, 13, 2))));
}

}

} // namespace ImageFlipCases
