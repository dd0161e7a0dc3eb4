// How many bytes a read from memory consumes when the buffer holds more
// than the image: a caller reads several images from one buffer by
// starting the next read where the last one ended.

#include <KitTest.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NJpegFormat.h>
#include <NMemory.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CodecTestSupport.h"

namespace BytesUsedCases
{

using CodecTest::Bytes;

namespace
{

struct Owned
{
	HNObject h = nullptr;
	Owned() = default;
	Owned(const Owned &) = delete;
	Owned &operator=(const Owned &) = delete;
	~Owned() { NObjectFree(h); }
};

// A 120 x 100 grey ramp (WSQ needs 96 pixels a side at least).
HNImage Ramp()
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(npfGrayscale, 120, 100, 0, 0, &hImage), 0);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	for (NUInt32 y = 0; y < 100; y++)
		for (NUInt32 x = 0; x < 120; x++) static_cast<NByte *>(pPixels)[y * stride + x] = static_cast<NByte>(x * 2 + y);
	return hImage;
}

Bytes Saved(HNImage hImage, HNImageFormat hFormat, bool lossless = false)
{
	void *pBuffer = nullptr;
	NSizeType size = 0;
	const NResult result = lossless ? NImageSaveToLosslessJpegMemory(hImage, &pBuffer, &size)
		: NImageSaveToMemory(hImage, hFormat, nullptr, 0, &pBuffer, &size);
	EXPECT_EQ(result, 0);
	Bytes bytes(static_cast<const NByte *>(pBuffer), static_cast<const NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return bytes;
}

HNImageFormat FormatBy(NResult (*get)(HNImageFormat *))
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(get(&hFormat), 0);
	return hFormat;
}

// The JPEG reader's source hands the codec the stream in blocks of 4096
// bytes: the read consumes every block the codec asked for.
NSizeType JpegBlocks(NSizeType fileSize, NSizeType bufferSize)
{
	const NSizeType blocks = (fileSize + 4095) / 4096 * 4096;
	return blocks < bufferSize ? blocks : bufferSize;
}

// Bytes past the image; more than one JPEG block, so that block rounding
// shows.
constexpr NSizeType extra = 5000;

TEST(BytesUsed, EachFormatConsumesWhatItsReaderReads)
{
	Owned ramp;
	ramp.h = Ramp();
	struct Case
	{
		const char *name;
		Bytes file;
		// What the format reads of a buffer of the file and `extra` bytes.
		std::function<NSizeType(const Bytes &)> expected;
	};
	const auto ownLength = [](const Bytes &file) { return file.size(); };
	const Case cases[] = {
		{"BMP", Saved(ramp.h, FormatBy(NImageFormatGetBmp)), ownLength},
		{"NIST IHead", Saved(ramp.h, FormatBy(NImageFormatGetIHead)), ownLength},
		// Decoding ends at the end-of-image marker.
		{"WSQ", Saved(ramp.h, FormatBy(NImageFormatGetWsq)), ownLength},
		// The code stream box is the file's last.
		{"JPEG 2000", Saved(ramp.h, FormatBy(NImageFormatGetJpeg2K)), ownLength},
		// The chunks after the image data (IEND: 12 bytes) are not read.
		{"PNG", Saved(ramp.h, FormatBy(NImageFormatGetPng)), [](const Bytes &file) { return file.size() - 12; }},
		{"JPEG", Saved(ramp.h, FormatBy(NImageFormatGetJpeg)),
			[](const Bytes &file) { return JpegBlocks(file.size(), file.size() + extra); }},
		{"lossless JPEG", Saved(ramp.h, nullptr, true),
			[](const Bytes &file) { return JpegBlocks(file.size(), file.size() + extra); }},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		ASSERT_GT(c.file.size(), 12u);
		Bytes buffer = c.file;
		buffer.insert(buffer.end(), extra, 0x5A);
		NSizeType used = 0;
		Owned info, image;
		ASSERT_EQ(NImageCreateFromMemory(buffer.data(), buffer.size(), nullptr, 0, &used, &info.h, &image.h), 0);
		EXPECT_EQ(used, c.expected(c.file));
		NUInt32 width = 0;
		NImageGetWidth(image.h, &width);
		EXPECT_EQ(width, 120u);
	}
}

Bytes Le32(NUInt32 value)
{
	return {static_cast<NByte>(value), static_cast<NByte>(value >> 8), static_cast<NByte>(value >> 16),
		static_cast<NByte>(value >> 24)};
}

// The BMP file header's size field decides, bounded by the buffer; a file
// that gives none ends with its pixel rows.
TEST(BytesUsed, BmpTakesTheSizeItsFileHeaderGives)
{
	Owned ramp;
	ramp.h = Ramp();
	const Bytes file = Saved(ramp.h, FormatBy(NImageFormatGetBmp));
	const NUInt32 length = static_cast<NUInt32>(file.size());
	struct Case
	{
		const char *name;
		NUInt32 sizeField;
		NSizeType expected;
	};
	const Case cases[] = {
		{"no size", 0, file.size()},
		{"size of header and rows plus a trailer", length + 16, file.size() + 16},
		{"size beyond the buffer", length + 100000, file.size() + extra},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Bytes buffer = file;
		const Bytes field = Le32(c.sizeField);
		std::copy(field.begin(), field.end(), buffer.begin() + 2);
		buffer.insert(buffer.end(), extra, 0x5A);
		NSizeType used = 0;
		Owned image;
		ASSERT_EQ(NImageCreateFromMemory(buffer.data(), buffer.size(), nullptr, 0, &used, nullptr, &image.h), 0);
		EXPECT_EQ(used, c.expected);
	}
}

// Two BMP files and an IHead file back to back, each read where the last
// read ended.
TEST(BytesUsed, ImagesReadOneAfterAnotherFromOneBuffer)
{
	Owned ramp, small;
	ramp.h = Ramp();
	ASSERT_EQ(NImageCreate(npfRgb, 7, 3, 0, 0, &small.h), 0);
	const Bytes files[] = {Saved(ramp.h, FormatBy(NImageFormatGetBmp)), Saved(small.h, FormatBy(NImageFormatGetBmp)),
		Saved(ramp.h, FormatBy(NImageFormatGetIHead))};
	Bytes buffer;
	for (const Bytes &file : files) buffer.insert(buffer.end(), file.begin(), file.end());
	const NUInt32 widths[] = {120, 7, 120};
	NSizeType at = 0;
	for (int i = 0; i < 3; i++)
	{
		SCOPED_TRACE(i);
		NSizeType used = 0;
		Owned image;
		ASSERT_EQ(NImageCreateFromMemory(buffer.data() + at, buffer.size() - at, nullptr, 0, &used, nullptr, &image.h),
			0);
		EXPECT_EQ(used, files[i].size());
		NUInt32 width = 0;
		NImageGetWidth(image.h, &width);
		EXPECT_EQ(width, widths[i]);
		at += used;
	}
	EXPECT_EQ(at, buffer.size());
}

}

} // namespace BytesUsedCases
