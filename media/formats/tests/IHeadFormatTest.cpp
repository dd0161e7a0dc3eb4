// NIST IHead through the image file API: round trips, colour written grey,
// packed and compressed files, and refused files.

#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NIHead.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace IHeadFormatCases
{

namespace {

using KitTest::LastErrorIs;

// Owns a memory block that the library allocated for a saved file, and returns it through NFree as
// the library's memory requires.
struct Block
{
	void *p = nullptr;
	NSizeType size = 0;
	~Block() { NFree(p); }
	// Reads a text field that ends at a zero byte or, when it is completely filled, at its length.
	std::string Text(size_t offset, size_t length) const
	{
		const char *s = static_cast<const char *>(p) + offset;
		return std::string(s, strnlen(s, length));
	}
};

// A header with the given number fields; pixel data appended by the caller.
struct File
{
	// An 8-byte field with the header length as text, followed by the 288 bytes of the header
	// itself. Fields that are never set stay zero.
	std::vector<uint8_t> bytes = std::vector<uint8_t>(296, 0);

	File(const std::string &width, const std::string &height, const std::string &depth)
	{
		Number(0, "288").Number(114, width).Number(122, height).Number(130, depth);
	}
	// Clears the 8-byte field before writing, so a shorter number ends in zero bytes and an empty
	// text leaves the field blank. The text may have at most 8 characters, or it would run into
	// the next field. Returning the object allows calls to be chained.
	File &Number(size_t offset, const std::string &text)
	{
		std::memset(&bytes[offset], 0, 8);
		std::memcpy(&bytes[offset], text.data(), text.size());
		return *this;
	}
	File &Data(const std::vector<uint8_t> &data)
	{
		bytes.insert(bytes.end(), data.begin(), data.end());
		return *this;
	}
};

// The values differ along both axes, so swapped or shifted rows are noticed. They wrap at 256:
// pixel (32, 16) is 224 + 208 = 432, stored as 176. The caller owns the image.
HNImage GrayPattern(NUInt32 width, NUInt32 height, NFloat resolution)
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(npfGrayscale, width, height, 0, 0, &hImage), N_OK);
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
		{
			const NByte value = static_cast<NByte>(x * 7 + y * 13);
			NImageSetPixel(hImage, x, y, &value, 1);
		}
	NImageSetHorzResolution(hImage, resolution);
	NImageSetVertResolution(hImage, resolution);
	return hImage;
}

// Collects the rows without their stride padding, so images with different strides compare equal.
// It takes one byte per pixel and so suits 8-bit grey images only.
std::vector<uint8_t> Pixels(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	std::vector<uint8_t> pixels;
	for (NUInt32 y = 0; y < height; y++)
	{
		const uint8_t *row = static_cast<const uint8_t *>(pPixels) + y * stride;
		pixels.insert(pixels.end(), row, row + (width + 0));
	}
	return pixels;
}

TEST(IHeadFormat, GrayImagesRoundTripAndLoadByContent)
{
	KitTest::OwnedHandle image;
	image.reset(GrayPattern(33, 17, 500.4f));
	Block file;
	ASSERT_EQ(NImageSaveToIHeadMemory(image.get(), &file.p, &file.size), N_OK);
	// Rows are stored without padding; the odd width of 33 would reveal any.
	ASSERT_EQ(file.size, 296u + 33 * 17);
	EXPECT_EQ(file.Text(0, 8), "288");
	EXPECT_EQ(file.Text(130, 8), "8");
	// The field holds whole numbers, so 500.4 is written as 500, and that is also the value read
	// back below.
	EXPECT_EQ(file.Text(138, 8), "500");
	EXPECT_EQ(file.Text(162, 8), "8");
	EXPECT_EQ(file.Text(170, 8), "8");
	EXPECT_EQ(file.Text(188, 8), "255");
	KitTest::OwnedHandle loaded;
	// No format is given, so the loader has to recognise the file by its content.
	ASSERT_EQ(NImageCreateFromMemory(file.p, file.size, nullptr, 0, nullptr, nullptr, loaded.out()), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(loaded.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfGrayscale);
	EXPECT_EQ(Pixels(loaded.get()), Pixels(image.get()));
	NFloat resolution = 0;
	NImageGetVertResolution(loaded.get(), &resolution);
	EXPECT_EQ(resolution, 500);
}

TEST(IHeadFormat, ColourImagesAreWrittenGrayToFilesChosenByName)
{
	CodecTest::ScratchFolder folder;
	const std::string path = folder.Path("finger.pct");
	KitTest::OwnedHandle gray, rgb;
	// A resolution of 100000000 has nine digits and cannot fit the field of eight.
	gray.reset(GrayPattern(20, 9, 1.0e8f));
	ASSERT_EQ(NImageCreateFromImage(npfRgb, 0, gray.get(), 0, rgb.out()), N_OK);
	// With no format given, the name's extension decides. The RGB image was made from the grey
	// one, so writing it as grey must give back the original values.
	ASSERT_EQ(NImageSaveToFileA(rgb.get(), path.c_str(), nullptr, nullptr, 0), N_OK);
	const CodecTest::Bytes bytes = CodecTest::ReadFileBytes(path);
	ASSERT_EQ(bytes.size(), 296u + 20 * 9);
	EXPECT_EQ(bytes[130], '8');
	// Resolution above the field's range: density 0.
	EXPECT_EQ(bytes[138], '0');
	EXPECT_EQ(bytes[139], 0);
	KitTest::OwnedHandle loaded;
	ASSERT_EQ(NImageCreateFromIHeadFileA(path.c_str(), loaded.out()), N_OK);
	EXPECT_EQ(Pixels(loaded.get()), Pixels(gray.get()));
}

TEST(IHeadFormat, PackedRowsFollowTheirAlignment)
{
	// 5 x 2 pixels of 1 bit: rows 10110 and 01001.
	const std::vector<uint8_t> aligned16 = File("5", "2", "1").Number(162, "16").Data({0xB0, 0xFF, 0x48, 0xFF}).bytes;
	// Here the alignment field stays blank and each row of 5 bits takes one byte. In the file
	// above, 16-bit alignment adds a second byte per row, filled with 0xFF so that reading it as
	// pixels would be noticed.
	const std::vector<uint8_t> aligned8 = File("5", "2", "1").Data({0xB0, 0x48}).bytes;
	for (const auto *file : {&aligned16, &aligned8})
	{
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromIHeadMemory(file->data(), file->size(), image.out()), N_OK);
		for (NUInt32 x = 0; x < 5; x++)
		{
			NByte top = 0, bottom = 0;
			NImageGetPixel(image.get(), x, 0, &top, 1);
			NImageGetPixel(image.get(), x, 1, &bottom, 1);
			// Pixel x is bit 7 - x of the row's byte; only zero or non-zero is compared, whatever
			// value stands for a set pixel.
			EXPECT_EQ(top != 0, ((0xB0 >> (7 - x)) & 1) != 0) << x;
			EXPECT_EQ(bottom != 0, ((0x48 >> (7 - x)) & 1) != 0) << x;
		}
	}
}

TEST(IHeadFormat, CompressedFilesDecode)
{
	// One code of length 1 for category 3, predictor 5, a 2 x 2 image.
	const std::vector<uint8_t> data = {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 0b00110100, 0b01000011};
	// A length past the file's end is held to what the file has.
	for (const char *length : {"15", "9999"})
	{
		const std::vector<uint8_t> file = File("2", "2", "8").Number(146, "6").Number(154, length).Data(data).bytes;
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromIHeadMemory(file.data(), file.size(), image.out()), N_OK) << length;
		// The bits split into four groups of a 0 code and three difference bits: 011, 100, 100,
		// 011, meaning -4, 4, 4, -4. The first pixel is 128 - 4 = 124, its right neighbour 124 + 4
		// = 128, and the one below it 124 + 4 = 128. The last is predicted as left plus half of
		// above minus above-left, 128 + (128 - 124) / 2 = 130, and 130 - 4 = 126.
		EXPECT_EQ(Pixels(image.get()), (std::vector<uint8_t>{124, 128, 128, 126}));
	}
}

// Cuts a file down to its first size bytes; size must not exceed the file's length.
std::vector<uint8_t> Head(const std::vector<uint8_t> &bytes, size_t size)
{
	return std::vector<uint8_t>(bytes.begin(), bytes.begin() + size);
}

TEST(IHeadFormat, RefusedFilesGiveNoImage)
{
	struct Case
	{
		const char *name;
		std::vector<uint8_t> file;
		NResult code;
		const char *message;
	};
	// The first file has a blank width field. The huge ones claim about 250 million pixels with
	// little or no data behind them, and must end as a plain end-of-stream error.
	const Case cases[] = {
		{"no width", File("", "2", "8").Data({1, 2}).bytes, N_E_FILE_FORMAT, "No short value found in IHead file"},
		{"bad flag", File("2", "1", "8").Number(196, "2").Data({1, 2}).bytes, N_E_FILE_FORMAT,
			"Invalid boolean value in IHead file"},
		{"rows cut short", File("4", "4", "8").Data({1, 2, 3, 4, 5}).bytes, N_E_END_OF_STREAM, nullptr},
		{"huge image, no data", File("9999999", "25", "8").bytes, N_E_END_OF_STREAM, nullptr},
		{"huge compressed image", File("16000", "16000", "8").Number(146, "6").Number(154, "100").Data(
			std::vector<uint8_t>(100, 0)).bytes, N_E_END_OF_STREAM, nullptr},
		{"compressed, aligned to 16", File("2", "2", "8").Number(146, "6").Number(162, "16").Data({0}).bytes,
			N_E_NOT_SUPPORTED, "Non-byte alignment is not supported for compressed images in IHead file"},
		{"depth 3", File("2", "2", "3").Data({0, 0}).bytes, N_E_NOT_SUPPORTED, "Not supported depth in IHead file"},
		{"header cut short", Head(File("2", "2", "8").bytes, 100), N_E_END_OF_STREAM, nullptr},
	};
	for (const Case &c : cases)
	{
		// Begins as a non-null value, so the last check proves that a refused file clears the
		// output handle.
		HNImage hImage = reinterpret_cast<HNImage>(1);
		const NResult result = NImageCreateFromIHeadMemory(c.file.data(), c.file.size(), &hImage);
		EXPECT_LT(result, 0) << c.name;
		EXPECT_EQ(result, c.code) << c.name;
		// Cases without a message are judged by their result code alone.
		if (c.message)
		{
			EXPECT_TRUE(LastErrorIs(c.code, c.message, nullptr)) << c.name;
		}
		EXPECT_EQ(hImage, nullptr) << c.name;
	}
}

}

} // namespace IHeadFormatCases
