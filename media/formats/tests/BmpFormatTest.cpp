// The BMP format through the public load and save calls, with ImageMagick
// writing the files of every header kind and python3-PIL as the independent
// reader of both theirs and ours.

#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <KitPython.h>
#include <NBmp.h>
#include <NDib.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NMemory.h>
#include <NPixelFormat.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace BmpFormatCases
{

namespace
{

using CodecTest::Bytes;
using CodecTest::PackedPixels;
using CodecTest::SampleImage;

HNImageFormat Bmp()
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGetBmp(&hFormat), 0);
	return hFormat;
}

NResult Load(const Bytes &bytes, KitTest::OwnedHandle &image)
{
	return NImageCreateFromMemory(bytes.data(), bytes.size(), Bmp(), 0, nullptr, nullptr, image.out());
}

// The image as tightly packed RGBA rows.
Bytes RgbaOf(HNImage hImage)
{
	return PackedPixels(hImage, npfRgbA, 4);
}

// What PIL reads from the file, as "width height" and RGBA bytes.
Bytes PilRgba(const std::string &path, const std::string &rawPath, NUInt32 &width, NUInt32 &height)
{
	const KitTest::PythonOutput output = KitTest::RunPython("from PIL import Image\n"
		"im = Image.open('" + path + "')\n"
		"im.load()\n"
		"open('" + rawPath + "', 'wb').write(im.convert('RGBA').tobytes())\n"
		"print(im.size[0], im.size[1])\n");
	EXPECT_TRUE(output.succeeded);
	width = height = 0;
	if (!output.lines.empty()) sscanf(output.lines[0].c_str(), "%u %u", &width, &height);
	return CodecTest::ReadFileBytes(rawPath);
}

struct MagickCase
{
	const char *name;
	const char *options; // between the source and the output
	const char *prefix;
	uint16_t bitsPerPixel;
	uint32_t headerSize;
	int tolerance = 0; // fewer than 8 bits per channel scale by rounding here, by bit copies in PIL
	// OpenCV 4.6 reads ImageMagick's RLE8 rows differently from PIL, ImageMagick and us, and cannot read
	// 16-bit bit fields in a 124-byte header.
	bool openCvReads = true;
};

void PrintTo(const MagickCase &c, std::ostream *os)
{
	*os << c.name;
}

class BmpFromMagick : public ::testing::TestWithParam<MagickCase>
{
};

TEST_P(BmpFromMagick, ReadsAsPilDoes)
{
	const MagickCase &c = GetParam();
	CodecTest::ScratchFolder folder;
	const std::string file = folder.Path("in.bmp");
	ASSERT_TRUE(CodecTest::RunTool("convert " + SampleImage("graf1.png") + " -resize 37x23! " + c.options + " " +
		c.prefix + file));
	const Bytes bytes = CodecTest::ReadFileBytes(file);
	ASSERT_GT(bytes.size(), 30u);
	// The case really is the header kind and depth it means to test.
	ASSERT_EQ(bytes[14] | bytes[15] << 8, static_cast<int>(c.headerSize));
	ASSERT_EQ(c.headerSize == 12 ? bytes[24] : bytes[28], c.bitsPerPixel);
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(bytes, image), 0);
	NUInt32 width = 0, height = 0;
	const Bytes expected = PilRgba(file, folder.Path("pil.raw"), width, height);
	NUInt32 ourWidth = 0, ourHeight = 0;
	NImageGetWidth(image.get(), &ourWidth);
	NImageGetHeight(image.get(), &ourHeight);
	EXPECT_EQ(ourWidth, width);
	EXPECT_EQ(ourHeight, height);
	const Bytes ours = RgbaOf(image.get());
	ASSERT_EQ(ours.size(), expected.size());
	int worst = 0;
	for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - expected[i]));
	EXPECT_LE(worst, c.tolerance);
	if (!c.openCvReads) return;
	// OpenCV reads the colours the same.
	const cv::Mat bgr = cv::imread(file, cv::IMREAD_COLOR);
	ASSERT_FALSE(bgr.empty());
	ASSERT_EQ(bgr.total(), ours.size() / 4);
	worst = 0;
	for (size_t i = 0; i < bgr.total(); ++i)
		for (int c3 = 0; c3 < 3; ++c3) worst = std::max(worst, std::abs(ours[i * 4 + c3] - bgr.data[i * 3 + 2 - c3]));
	EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(HeaderKinds, BmpFromMagick,
	::testing::Values(MagickCase{"Core24", "", "BMP2:", 24, 12}, MagickCase{"Core8", "-colors 60 -type Palette", "BMP2:", 8, 12},
		MagickCase{"Info24", "", "BMP3:", 24, 40}, MagickCase{"Info8", "-colors 200 -type Palette -compress None", "BMP3:", 8, 40},
		MagickCase{"Info4", "-colors 16 -type Palette", "BMP3:", 4, 40},
		MagickCase{"Info1", "-monochrome", "BMP3:", 1, 40},
		MagickCase{"Rle8", "-colors 200 -type Palette -compress RLE", "BMP3:", 8, 40, 0, false},
		MagickCase{"V5Rgb", "", "BMP:", 24, 124},
		MagickCase{"V5Alpha", "-alpha set -channel A -fx 'i/w' +channel", "BMP:", 32, 124},
		MagickCase{"V5Rgb565", "-define bmp:subtype=RGB565", "BMP:", 16, 124, 1, false}),
	[](const auto &info) { return std::string(info.param.name); });

struct SaveCase
{
	const char *name;
	NPixelFormat pixelFormat;
	uint16_t bitsPerPixel;
	uint32_t headerSize;
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
	*os << c.name;
}

class BmpToOthers : public ::testing::TestWithParam<SaveCase>
{
};

// Ours written, PIL and ImageMagick reading it, and ours reading it back.
TEST_P(BmpToOthers, ReadsTheSame)
{
	const SaveCase &c = GetParam();
	CodecTest::ScratchFolder folder;
	const std::string source = folder.Path("source.bmp");
	ASSERT_TRUE(CodecTest::RunTool("convert " + SampleImage("graf1.png") + " -resize 29x17! -alpha set -channel A -fx "
		"'0.2+j/h' +channel BMP:" + source));
	KitTest::OwnedHandle loaded, image;
	ASSERT_EQ(Load(CodecTest::ReadFileBytes(source), loaded), 0);
	ASSERT_EQ(NImageCreateFromImage(c.pixelFormat, 0, loaded.get(), 0, image.out()), 0);
	NImageSetHorzResolution(image.get(), 300);
	NImageSetVertResolution(image.get(), 300);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	ASSERT_EQ(BmpSaveToMemory(image.get(), &pBuffer, &size), 0);
	const Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	ASSERT_GT(bytes.size(), 30u);
	EXPECT_EQ(bytes[14] | bytes[15] << 8, static_cast<int>(c.headerSize));
	EXPECT_EQ(bytes[28], c.bitsPerPixel);
	const std::string file = folder.Path("ours.bmp");
	CodecTest::WriteFileBytes(file, bytes);
	const Bytes expected = RgbaOf(image.get());
	NUInt32 width = 0, height = 0;
	EXPECT_TRUE(PilRgba(file, folder.Path("pil.raw"), width, height) == expected);
	EXPECT_EQ(width, 29u);
	EXPECT_EQ(height, 17u);
	const std::string magickRaw = folder.Path("magick.rgba");
	ASSERT_TRUE(CodecTest::RunTool("convert " + file + " -depth 8 RGBA:" + magickRaw));
	EXPECT_TRUE(CodecTest::ReadFileBytes(magickRaw) == expected);
	KitTest::OwnedHandle back;
	ASSERT_EQ(Load(bytes, back), 0);
	EXPECT_TRUE(RgbaOf(back.get()) == expected);
	NFloat resolution = 0;
	NImageGetHorzResolution(back.get(), &resolution);
	EXPECT_NEAR(resolution, 300, 0.05);
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, BmpToOthers,
	::testing::Values(SaveCase{"Rgb", npfRgb, 24, 40}, SaveCase{"Gray", npfGrayscale, 8, 40},
		SaveCase{"RgbA", npfRgbA, 32, 108}, SaveCase{"Monochrome", npfMonochrome, 1, 40}),
	[](const auto &info) { return std::string(info.param.name); });

// Indexed images keep their index size: 1- and 4-bit files read as such,
// are written back at that size, and PIL reads ours as the original.
TEST(BmpIndexed, KeepsItsIndexSize)
{
	struct Case
	{
		const char *options;
		NPixelFormat pixelFormat;
		NByte bitsPerPixel;
	};
	const Case cases[] = {{"-monochrome", npfRgbIndexed1, 1}, {"-colors 16 -type Palette", npfRgbIndexed4, 4}};
	CodecTest::ScratchFolder folder;
	for (const Case &c : cases)
	{
		const std::string source = folder.Path("source.bmp");
		ASSERT_TRUE(CodecTest::RunTool(
			"convert " + SampleImage("graf1.png") + " -resize 21x9! " + c.options + " BMP3:" + source));
		KitTest::OwnedHandle image;
		ASSERT_EQ(Load(CodecTest::ReadFileBytes(source), image), 0) << c.options;
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(image.get(), &pixelFormat);
		EXPECT_EQ(pixelFormat, c.pixelFormat) << c.options;
		void *pBuffer = nullptr;
		NSizeType size = 0;
		ASSERT_EQ(BmpSaveToMemory(image.get(), &pBuffer, &size), 0);
		const Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
		NFree(pBuffer);
		ASSERT_GT(bytes.size(), 30u);
		EXPECT_EQ(bytes[28], c.bitsPerPixel) << c.options;
		const std::string ours = folder.Path("ours.bmp");
		CodecTest::WriteFileBytes(ours, bytes);
		NUInt32 width = 0, height = 0;
		EXPECT_TRUE(PilRgba(ours, folder.Path("pil.raw"), width, height) == RgbaOf(image.get())) << c.options;
		EXPECT_TRUE(PilRgba(source, folder.Path("pil.raw"), width, height) == RgbaOf(image.get())) << c.options;
	}
}

// A Windows 1.x/2.x file: a 10-byte header, word-aligned rows bottom first,
// no colours (indices read as a grey ramp).
TEST(BmpLegacy, ReadsTheOldFileLayout)
{
	const Bytes file = {0, 0, 10, 0, 2, 0, 2, 0, 1, 1, 0xF0, 0x00, 0x0F, 0xC0};
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file, image), 0);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfRgbIndexed1);
	const Bytes rgba = RgbaOf(image.get());
	ASSERT_EQ(rgba.size(), 10u * 2 * 4);
	// The top row is the second stored row: 0000 1111 11.
	const int top[10] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
	const int bottom[10] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
	for (int x = 0; x < 10; ++x)
	{
		EXPECT_EQ(rgba[x * 4], top[x]) << x;
		EXPECT_EQ(rgba[40 + x * 4], bottom[x]) << x;
	}
	Bytes shortRows = file;
	shortRows[6] = 1; // a row of one byte cannot hold ten pixels
	KitTest::OwnedHandle refused;
	EXPECT_EQ(Load(shortRows, refused), N_E_FILE_FORMAT);
}

// A small hand-made file: 40-byte header, 8 bits, palette of four entries.
Bytes SmallFile(uint32_t width, uint32_t height, uint32_t compression, const Bytes &pixels)
{
	Bytes bytes(14 + 40 + 16, 0);
	const auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<NByte>(v >> (8 * i));
	};
	bytes[0] = 'B';
	bytes[1] = 'M';
	put32(2, static_cast<uint32_t>(bytes.size() + pixels.size()));
	put32(10, 14 + 40 + 16);
	put32(14, 40);
	put32(18, width);
	put32(22, height);
	bytes[26] = 1;
	bytes[28] = 8;
	put32(30, compression);
	put32(46, 4);
	for (int i = 0; i < 4; ++i) bytes[54 + i * 4] = bytes[55 + i * 4] = bytes[56 + i * 4] = static_cast<NByte>(i * 80);
	bytes.insert(bytes.end(), pixels.begin(), pixels.end());
	return bytes;
}

void Patch32(Bytes &bytes, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<NByte>(v >> (8 * i));
}

TEST(BmpHostile, RefusesWhatLiesAboutItsSize)
{
	struct Case
	{
		const char *name;
		Bytes bytes;
	};
	std::vector<Case> cases;
	const Bytes base = SmallFile(4, 2, 0, Bytes(8, 1));
	{
		Bytes b = base;
		Patch32(b, 14, 200);
		cases.push_back({"header size past the file", b});
	}
	{
		Bytes b = base;
		Patch32(b, 14, 30);
		cases.push_back({"header size of no kind", b});
	}
	{
		Bytes b = base;
		Patch32(b, 10, 0x7FFFFFF0);
		cases.push_back({"pixel offset past the file", b});
	}
	{
		Bytes b = base;
		Patch32(b, 22, 1000);
		cases.push_back({"rows past the file", b});
	}
	{
		Bytes b = base;
		Patch32(b, 18, 0x7FFFFFFF);
		Patch32(b, 22, 0x7FFFFFFF);
		cases.push_back({"huge uncompressed", b});
	}
	cases.push_back({"huge RLE from a tiny file", SmallFile(60000, 60000, 1, {0, 1})});
	{
		Bytes b = base;
		b[28] = 7;
		cases.push_back({"bits per pixel", b});
	}
	{
		Bytes b = base;
		b[26] = 2;
		cases.push_back({"planes", b});
	}
	{
		Bytes b = SmallFile(4, 2, 3, {});
		b[28] = 32;
		b.resize(14 + 40 + 4);
		Patch32(b, 10, 0);
		cases.push_back({"bit fields past the file", b});
	}
	cases.push_back({"truncated", Bytes(base.begin(), base.begin() + 20)});
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle image;
		EXPECT_EQ(Load(c.bytes, image), N_E_FILE_FORMAT) << c.name;
		EXPECT_EQ(image.get(), nullptr) << c.name;
	}
}

// The rows of an 8-bit image, top row first, width bytes each.
Bytes IndexRows(HNImage hImage, size_t width)
{
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NUInt32 height = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	NImageGetHeight(hImage, &height);
	Bytes rows;
	for (NUInt32 y = 0; y < height; ++y)
	{
		const auto *row = static_cast<const NByte *>(pPixels) + y * stride;
		rows.insert(rows.end(), row, row + width);
	}
	return rows;
}

// A row has as many positions as its padded size: a run past the last one
// goes on in the next row, an end of line right after a run that ended
// there does not skip a row, and a delta past the last row ends the image.
TEST(BmpHostile, RleRunsWrapAtThePaddedRowEnd)
{
	struct Case
	{
		const char *name;
		Bytes rle;
		Bytes rows; // top row first, 3 x 3
	};
	const Case cases[] = {
		{"run wraps, delta leaves", {6, 2, 0, 0, 0, 2, 1, 5, 1, 9}, {0, 0, 0, 2, 2, 0, 2, 2, 2}},
		{"end of line after a full row", {4, 7, 0, 0, 1, 9, 0, 1}, {0, 0, 0, 9, 0, 0, 7, 7, 7}},
		{"literal wraps", {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {0, 0, 0, 5, 0, 0, 1, 2, 3}},
	};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle image;
		ASSERT_EQ(Load(SmallFile(3, 3, 1, c.rle), image), 0) << c.name;
		EXPECT_EQ(IndexRows(image.get(), 3), c.rows) << c.name;
	}
}

// Data that stops before its end-of-bitmap code gives what it holds.
TEST(BmpHostile, RleWithoutItsEndIsPartial)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(SmallFile(4, 2, 1, {3, 1, 0}), image), 0);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(image.get(), &pPixels);
	NImageGetStride(image.get(), &stride);
	const auto *p = static_cast<const NByte *>(pPixels);
	EXPECT_EQ(Bytes(p + stride, p + stride + 4), (Bytes{1, 1, 1, 0}));
	EXPECT_EQ(Bytes(p, p + 4), (Bytes{0, 0, 0, 0}));
}

// DIBs cut out of files, packed and with the bits apart, read as the files do.
TEST(BmpDib, CutFromFilesReadsAsTheFile)
{
	const char *const options[] = {"BMP3:", "-colors 100 -type Palette -compress RLE BMP3:", "-alpha set BMP:",
		"-colors 16 -type Palette BMP2:"};
	CodecTest::ScratchFolder folder;
	for (const char *option : options)
	{
		const std::string file = folder.Path("dib.bmp");
		ASSERT_TRUE(CodecTest::RunTool("convert " + SampleImage("graf1.png") + " -resize 13x11! " + option + file));
		const Bytes bytes = CodecTest::ReadFileBytes(file);
		KitTest::OwnedHandle fromFile, packed, apart;
		ASSERT_EQ(Load(bytes, fromFile), 0) << option;
		const Bytes expected = RgbaOf(fromFile.get());
		ASSERT_EQ(NImageCreateFromDib(bytes.data() + 14, bytes.size() - 14, nullptr, 0, 0, packed.out()), 0)
			<< option;
		EXPECT_TRUE(RgbaOf(packed.get()) == expected) << option;
		const size_t offset = bytes[10] | bytes[11] << 8;
		ASSERT_EQ(NImageCreateFromDib(bytes.data() + 14, offset - 14, bytes.data() + offset, bytes.size() - offset, 0,
			apart.out()), 0) << option;
		EXPECT_TRUE(RgbaOf(apart.get()) == expected) << option;
	}
}

TEST(BmpDib, ChecksItsArguments)
{
	const Bytes header(40, 0);
	HNImage hImage = reinterpret_cast<HNImage>(1);
	EXPECT_EQ(NImageCreateFromDib(header.data(), header.size(), nullptr, 10, 0, &hImage), N_E_ARGUMENT_NULL);
	EXPECT_EQ(NImageCreateFromDib(nullptr, 0, nullptr, 0, 0, &hImage), N_E_ARGUMENT_NULL);
	EXPECT_EQ(NImageCreateFromDib(header.data(), header.size(), nullptr, 0, 0, &hImage), N_E_FILE_FORMAT);
	EXPECT_EQ(hImage, nullptr);
}

} // namespace

namespace
{

// A packed DIB: an information header of headerSize bytes (the first 40 laid
// out as every Windows and OS/2 2.x header has them), a grey palette of
// paletteEntries four-byte entries, then the data.
Bytes PackedDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
	uint32_t coloursUsed, uint32_t paletteEntries, const Bytes &data)
{
	Bytes dib(std::max<uint32_t>(headerSize, 40), 0);
	Patch32(dib, 0, headerSize);
	Patch32(dib, 4, static_cast<uint32_t>(width));
	Patch32(dib, 8, static_cast<uint32_t>(height));
	dib[12] = 1;
	dib[14] = static_cast<NByte>(bits);
	if (headerSize >= 20) Patch32(dib, 16, compression);
	if (headerSize >= 36) Patch32(dib, 32, coloursUsed);
	dib.resize(headerSize);
	for (uint32_t i = 0; i < paletteEntries; ++i)
	{
		const auto grey = static_cast<NByte>(i * 16);
		dib.insert(dib.end(), {grey, grey, grey, 0});
	}
	dib.insert(dib.end(), data.begin(), data.end());
	return dib;
}

// Pixels in row order: the index of indexed images, else R, G, B.
Bytes PixelValues(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(hImage, &pixelFormat);
	if (pixelFormat != npfRgbIndexed1 && pixelFormat != npfRgbIndexed4 && pixelFormat != npfRgbIndexed8)
	{
		Bytes rgb;
		const Bytes rgba = RgbaOf(hImage);
		for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
		return rgb;
	}
	NUInt32 width = 0, height = 0;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	Bytes indices;
	for (NUInt32 y = 0; y < height; ++y)
		for (NUInt32 x = 0; x < width; ++x)
		{
			NByte index = 0;
			NImageGetPixelIndex(hImage, static_cast<NInt>(x), static_cast<NInt>(y), &index);
			indices.push_back(index);
		}
	return indices;
}

TEST(BmpHeaders, DecodeEveryLayout)
{
	struct Case
	{
		const char *name;
		Bytes dib;
		NResult result;
		NUInt32 width, height;
		Bytes pixels; // top row first
	};
	const Case cases[] = {
		{"RLE4 run", PackedDib(40, 5, 1, 4, 2, 0, 16, {5, 0x12, 0, 1}), 0, 5, 1, {1, 2, 1, 2, 1}},
		{"RLE4 literal", PackedDib(40, 3, 1, 4, 2, 0, 16, {0, 3, 0x34, 0x50, 0, 1}), 0, 3, 1, {3, 4, 5}},
		{"RLE24 in an OS/2 header", PackedDib(64, 2, 1, 24, 4, 0, 0, {2, 30, 20, 10, 0, 1}), 0, 2, 1,
			{10, 20, 30, 10, 20, 30}},
		{"OS/2 header uncompressed 24-bit", PackedDib(64, 1, 1, 24, 0, 0, 0, {3, 2, 1, 0}), 0, 1, 1, {1, 2, 3}},
		{"top-down rows", PackedDib(40, 1, -2, 8, 0, 0, 256, {7, 0, 0, 0, 9, 0, 0, 0}), 0, 1, 2, {7, 9}},
		{"zero width becomes one, filled with zeros", PackedDib(40, 0, 3, 24, 0, 0, 0, {}), 0, 1, 3, Bytes(9, 0)},
		{"extra header bytes skipped", PackedDib(200, 2, 1, 8, 0, 2, 2, {1, 0, 0, 0}), 0, 2, 1, {1, 0}},
		{"header size 13", PackedDib(13, 1, 1, 8, 0, 0, 0, Bytes(8, 0)), N_E_FILE_FORMAT, 0, 0, {}},
		{"more colours than indices", PackedDib(40, 1, 1, 8, 0, 300, 300, Bytes(4, 0)), N_E_FILE_FORMAT, 0, 0, {}},
		{"height of no magnitude", PackedDib(40, 1, INT32_MIN, 24, 0, 0, 0, Bytes(4, 0)), N_E_FILE_FORMAT, 0, 0, {}},
		{"RLE8 with 4 bits", PackedDib(40, 1, 1, 4, 1, 0, 16, {0, 1}), N_E_FILE_FORMAT, 0, 0, {}},
		{"bit fields in a core-sized OS/2 header", PackedDib(64, 1, 1, 16, 3, 0, 0, Bytes(4, 0)), N_E_FILE_FORMAT,
			0, 0, {}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromDib(c.dib.data(), c.dib.size(), nullptr, 0, 0, image.out()), c.result);
		if (c.result != 0) continue;
		NUInt32 width = 0, height = 0;
		NImageGetWidth(image.get(), &width);
		NImageGetHeight(image.get(), &height);
		EXPECT_EQ(width, c.width);
		EXPECT_EQ(height, c.height);
		EXPECT_EQ(PixelValues(image.get()), c.pixels);
	}
}

} // namespace

namespace
{

// Masks wider than 8 bits give 16-bit channels; wider than 16 are refused.
TEST(BmpHeaders, WideBitFieldsGiveSixteenBitChannels)
{
	Bytes data(16);
	Patch32(data, 0, 0x3FF00000);
	Patch32(data, 4, 0x000FFC00);
	Patch32(data, 8, 0x000003FF);
	Patch32(data, 12, 1023u << 20 | 512u << 10 | 0); // R 1023, G 512, B 0
	Bytes dib = PackedDib(40, 1, 1, 32, 3, 0, 0, data);
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromDib(dib.data(), dib.size(), nullptr, 0, 0, image.out()), 0);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfRgb16U);
	void *pPixels = nullptr;
	NImageGetPixels(image.get(), &pPixels);
	uint16_t rgb[3] = {};
	std::memcpy(rgb, pPixels, sizeof rgb);
	EXPECT_EQ(rgb[0], 65535);
	EXPECT_EQ(rgb[1], 32800);
	EXPECT_EQ(rgb[2], 0);

	Patch32(dib, 40, 0xFFFFFF00); // a 24-bit red mask
	Patch32(dib, 44, 0x000000F0);
	Patch32(dib, 48, 0x0000000F);
	KitTest::OwnedHandle refused;
	EXPECT_EQ(NImageCreateFromDib(dib.data(), dib.size(), nullptr, 0, 0, refused.out()), N_E_FILE_FORMAT);
}

} // namespace

} // namespace BmpFormatCases
