/*
 * Checks the PNG reader and writer against independent tools. A fixture makes a scratch folder of
 * small noise images with PIL and ImageMagick, the tests load them through the library, and
 * Samples flattens the pixels into a list that is compared with the one PIL prints for the same
 * file. Other tests save images and read them back, through pngcheck and PIL or through the
 * library itself, and cover resolution, truncated input, an oversized header and the compression
 * level. The fixture needs Python with PIL and ImageMagick's convert, or its setup fails before
 * the test body runs.
 */
#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NImageLoadSave.h>
#include <NMemory.h>
#include <NPngFormat.h>
#include <NPixelFormat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace PngFormatCases
{

using CodecTest::Bytes;
using CodecTest::ScratchFolder;

namespace
{

HNImageFormat Png()
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGetPng(&hFormat), N_OK);
	return hFormat;
}

// Every sample of the image in raster order: packed samples most
// significant first, 16-bit samples little-endian, palette images as indices.
std::vector<int64_t> Samples(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	EXPECT_EQ(NImageGetPixelFormat(hImage, &pixelFormat), N_OK);
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetStride(hImage, &stride);
	NImageGetPixels(hImage, &pPixels);
	// A palette image has one index per pixel whatever its palette holds, so it takes its width
	// from the index and counts as one channel.
	const bool indexed = NSampleFormatIsIndexed(pixelFormat);
	const NUInt32 bits = indexed ? NSampleFormatGetBitsPerIndex(pixelFormat) : NSampleFormatGetBitsPerChannel(pixelFormat);
	const NUInt32 perPixel = indexed ? 1 : NSampleFormatGetChannelCount(pixelFormat);
	std::vector<int64_t> samples;
	for (NUInt32 y = 0; y < height; y++)
	{
		// Rows are found by stride, not by width, so padding at the end of a row never gets into
		// the samples.
		const NByte *row = static_cast<const NByte *>(pPixels) + y * stride;
		for (NUInt32 i = 0; i < width * perPixel; i++)
		{
			// Samples below 8 bits share a byte. With 2 bits, sample 5 starts at bit 10: byte 1,
			// shifted right by 8 - 2 - 2 = 4 and masked with 3.
			if (bits == 16)
				samples.push_back(row[2 * i] | (row[2 * i + 1] << 8));
			else if (bits == 8)
				samples.push_back(row[i]);
			else
				samples.push_back((row[i * bits / 8] >> (8 - bits - (i * bits) % 8)) & ((1 << bits) - 1));
		}
	}
	return samples;
}

// The files every test reads: PIL writes most of them, ImageMagick the 16-bit
// colour and the interlaced ones.
const char *const makeFiles = R"(
import sys, random
from PIL import Image
folder = sys.stdin.readline().strip()
random.seed(7)
def noise(mode, size, top):
    im = Image.new(mode, size)
    bands = len(im.getbands())
    im.putdata([tuple(random.randint(0, top) for _ in range(bands)) if bands > 1 else random.randint(0, top)
                for _ in range(size[0] * size[1])])
    return im
noise('1', (13, 5), 1).save(folder + '/gray1.png')
noise('L', (9, 7), 255).save(folder + '/gray8.png')
noise('I;16', (6, 4), 65535).save(folder + '/gray16.png')
noise('RGB', (11, 6), 255).save(folder + '/rgb8.png', dpi=(96, 96))
noise('LA', (5, 5), 255).save(folder + '/la8.png')
noise('RGBA', (10, 9), 255).save(folder + '/rgba8.png')
for bits, top in ((2, 3), (4, 15), (8, 255)):
    im = noise('P', (7, 3), top)
    im.putpalette([random.randint(0, 255) for _ in range(3 * (top + 1))])
    im.save(folder + '/pal%d.png' % bits, bits=bits)
)";

// Prints one line per path: width, height, then the samples with tuples flattened. PIL gives 0 and
// 255 for mode '1', so those become 0 and 1 to match the raw bits. Paths are split at whitespace
// and so must not contain any.
const char *const pilSamples = R"(
import sys
from PIL import Image
for path in sys.stdin.read().split():
    im = Image.open(path)
    data = list(im.getdata())
    if im.mode == '1':
        data = [1 if v else 0 for v in data]
    flat = [c for v in data for c in (v if isinstance(v, tuple) else (v,))]
    print(im.size[0], im.size[1], *flat)
)";

// Returns one row per printed line, in the order of the paths, with width and height as the first
// two values. A failed script is not reported here; it shows as too few rows, so callers compare
// the counts before indexing.
std::vector<std::vector<int64_t>> PilRows(const std::vector<std::string> &paths)
{
	std::string input;
	for (const std::string &path : paths) input += path + " ";
	const KitTest::PythonOutput output = KitTest::RunPython(pilSamples, {input});
	std::vector<std::vector<int64_t>> rows;
	for (const std::string &line : output.lines)
	{
		std::istringstream in(line);
		std::vector<int64_t> values;
		for (int64_t v; in >> v;) values.push_back(v);
		rows.push_back(values);
	}
	return rows;
}

class PngFormatTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// This has to run first: both convert commands below read files that the script writes.
		ASSERT_TRUE(KitTest::RunPython(makeFiles, {scratch.Path("")}).succeeded);
		ASSERT_TRUE(CodecTest::RunTool("convert " + scratch.Path("rgb8.png") + " -depth 16 PNG48:" + scratch.Path("rgb16.png")));
		ASSERT_TRUE(CodecTest::RunTool("convert " + scratch.Path("rgba8.png") + " -interlace PNG PNG32:" +
			scratch.Path("interlaced.png")));
	}

	// GoogleTest builds a new fixture object for each test, so each one works on its own folder
	// and freshly made files.
	ScratchFolder scratch;
};

// rgb16 is not in this list; SixteenBitColourKeepsEverySample compares it with rgb8 instead.
const char *const fileNames[] = {"gray1", "gray8", "gray16", "rgb8", "la8", "rgba8", "pal2", "pal4", "pal8",
	"interlaced"};

TEST_F(PngFormatTest, ReadsEveryColourTypeAsPilDoes)
{
	std::vector<std::string> paths;
	for (const char *name : fileNames) paths.push_back(scratch.Path(std::string(name) + ".png"));
	const auto expected = PilRows(paths);
	ASSERT_EQ(expected.size(), paths.size());
	for (size_t i = 0; i < paths.size(); i++)
	{
		SCOPED_TRACE(paths[i]);
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromFileA(paths[i].c_str(), nullptr, 0, nullptr, image.out()), N_OK);
		NUInt32 width = 0, height = 0;
		NImageGetWidth(image.get(), &width);
		NImageGetHeight(image.get(), &height);
		EXPECT_EQ(width, expected[i][0]);
		EXPECT_EQ(height, expected[i][1]);
		// The first two values are the size checked above, so the samples start at the third.
		EXPECT_EQ(Samples(image.get()), std::vector<int64_t>(expected[i].begin() + 2, expected[i].end()));
	}
}

TEST_F(PngFormatTest, SixteenBitColourKeepsEverySample)
{
	KitTest::OwnedHandle wide, narrow;
	ASSERT_EQ(NImageCreateFromFileA(scratch.Path("rgb16.png").c_str(), nullptr, 0, nullptr, wide.out()), N_OK);
	ASSERT_EQ(NImageCreateFromFileA(scratch.Path("rgb8.png").c_str(), nullptr, 0, nullptr, narrow.out()), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(wide.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfRgb16U);
	const auto wideSamples = Samples(wide.get()), narrowSamples = Samples(narrow.get());
	ASSERT_EQ(wideSamples.size(), narrowSamples.size());
	// Widening 8 bits to 16 multiplies by 65535 / 255 = 257, which repeats the byte: 0x12 becomes
	// 0x1212.
	for (size_t i = 0; i < wideSamples.size(); i++) EXPECT_EQ(wideSamples[i], narrowSamples[i] * 257);
}

TEST_F(PngFormatTest, ReadsThePhysChunkAsDotsPerInch)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromFileA(scratch.Path("rgb8.png").c_str(), nullptr, 0, nullptr, image.out()), N_OK);
	NFloat horz = 0, vert = 0;
	NImageGetHorzResolution(image.get(), &horz);
	NImageGetVertResolution(image.get(), &vert);
	// pHYs holds whole pixels per metre: 96 dpi is 3779.53, stored as 3780, which is 96.012 dpi.
	// EXPECT_FLOAT_EQ allows only a few units in the last place, so the reader has to return this
	// rounded to hundredths.
	EXPECT_FLOAT_EQ(horz, 96.01f);
	EXPECT_FLOAT_EQ(vert, 96.01f);
}

TEST_F(PngFormatTest, WrittenFilesPassPngcheckAndReadBackInPil)
{
	std::vector<std::string> written;
	std::vector<std::vector<int64_t>> ours;
	for (const char *name : fileNames)
	{
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromFileA(scratch.Path(std::string(name) + ".png").c_str(), nullptr, 0, nullptr, image.out()),
			N_OK);
		// The prefix keeps the source files from being overwritten.
		const std::string path = scratch.Path(std::string("out-") + name + ".png");
		ASSERT_EQ(NImageSaveToFileA(image.get(), path.c_str(), nullptr, nullptr, 0), N_OK) << name;
		EXPECT_TRUE(CodecTest::RunTool("pngcheck -q " + path)) << name;
		written.push_back(path);
		// Taken from the image in memory, so PIL's reading of the written file is compared with
		// what was handed to the writer.
		ours.push_back(Samples(image.get()));
	}
	const auto expected = PilRows(written);
	ASSERT_EQ(expected.size(), written.size());
	for (size_t i = 0; i < written.size(); i++)
		EXPECT_EQ(ours[i], std::vector<int64_t>(expected[i].begin() + 2, expected[i].end())) << written[i];
}

TEST_F(PngFormatTest, WritesResolutionAsPerMetreOrAspect)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreate(npfGrayscale, 4, 4, 0, 0, image.out()), N_OK);
	// 96 dpi comes back as 96.01 after rounding to whole pixels per metre. An aspect ratio has no
	// unit to convert, so 3 stays 3, and a zero resolution reads back as 0.
	struct Case
	{
		NFloat resolution;
		NBool aspect;
		NFloat readBack;
	} cases[] = {{96, NFalse, 96.01f}, {3, NTrue, 3}, {0, NFalse, 0}};
	for (const Case &c : cases)
	{
		// The image is reused, so all three properties are set on each turn and nothing carries
		// over from the case before.
		NImageSetHorzResolution(image.get(), c.resolution);
		NImageSetVertResolution(image.get(), c.resolution);
		NImageSetResolutionIsAspectRatio(image.get(), c.aspect);
		void *pBuffer = nullptr;
		NSizeType size = 0;
		ASSERT_EQ(NImageSaveToMemory(image.get(), Png(), nullptr, 0, &pBuffer, &size), N_OK);
		KitTest::OwnedHandle back;
		ASSERT_EQ(NImageCreateFromMemory(pBuffer, size, nullptr, 0, nullptr, nullptr, back.out()), N_OK);
		NFree(pBuffer);
		// Starts at -1 so that the zero case passes only if the getter really stores a value.
		NFloat horz = -1;
		NBool aspect = NFalse;
		NImageGetHorzResolution(back.get(), &horz);
		NImageGetResolutionIsAspectRatio(back.get(), &aspect);
		EXPECT_FLOAT_EQ(horz, c.readBack);
		EXPECT_EQ(aspect, c.aspect);
	}
}

TEST_F(PngFormatTest, TruncatedFileFailsWithTheStreamMessage)
{
	Bytes file = CodecTest::ReadFileBytes(scratch.Path("rgba8.png"));
	// 8 bytes keep just the signature. 40 bytes keep the signature and IHDR (33 bytes) plus 7 of
	// the next chunk's 8 header bytes. Dropping 20 removes the 12-byte IEND and the last 8 bytes
	// of the chunk before it.
	for (NSizeType keep : {NSizeType(8), NSizeType(40), file.size() - 20})
	{
		KitTest::OwnedHandle image;
		EXPECT_EQ(NImageCreateFromMemory(file.data(), keep, Png(), 0, nullptr, nullptr, image.out()), N_E_EXTERNAL);
		EXPECT_EQ(image.get(), nullptr);
		EXPECT_LAST_ERROR(N_E_EXTERNAL, "NStream read failed", nullptr);
	}
}

TEST_F(PngFormatTest, HugeHeaderIsRefusedBeforeAllocating)
{
	// The header states 900000 x 900000 RGBA pixels of 16 bits, 8 bytes each, about 6.5 TB, over
	// 100 bytes of image data. The chunk checksums are correct, so the refusal cannot come from a
	// damaged chunk.
	const char *const makeHuge = R"(
import sys, zlib, struct
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
header = struct.pack('>IIBBBBB', 900000, 900000, 16, 6, 0, 0, 0)
open(sys.stdin.readline().strip(), 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
    chunk(b'IDAT', zlib.compress(bytes(100))) + chunk(b'IEND', b''))
)";
	ASSERT_TRUE(KitTest::RunPython(makeHuge, {scratch.Path("huge.png")}).succeeded);
	KitTest::OwnedHandle image;
	EXPECT_EQ(NImageCreateFromFileA(scratch.Path("huge.png").c_str(), nullptr, 0, nullptr, image.out()), N_E_NOT_SUPPORTED);
	EXPECT_EQ(image.get(), nullptr);
}

TEST(PngInfoTest, CompressionLevelIsZeroToNine)
{
	HNImageInfo hInfo = nullptr;
	ASSERT_EQ(NImageFormatCreateInfo(Png(), &hInfo), N_OK);
	NInt level = 0;
	EXPECT_EQ(PngInfoGetCompressionLevel(hInfo, &level), N_OK);
	EXPECT_EQ(level, 6);
	// -1 and 10 lie just outside the range, 0 and 9 are its ends.
	for (NInt bad : {-1, 10}) EXPECT_EQ(PngInfoSetCompressionLevel(hInfo, bad), N_E_ARGUMENT_OUT_OF_RANGE);
	for (NInt good : {0, 9}) EXPECT_EQ(PngInfoSetCompressionLevel(hInfo, good), N_OK);
	NObjectFree(hInfo);
}

} // namespace

namespace
{

TEST(PngShortcutsTest, SaveAndLoadThroughTheRegisteredFormat)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreate(npfRgbA, 6, 3, 0, 0, image.out()), N_OK);
	void *pPixels = nullptr;
	NSizeType size = 0;
	NImageGetPixels(image.get(), &pPixels);
	NImageGetSize(image.get(), &size);
	// 29 is odd, so the products modulo 256 repeat only after 256 bytes; swapped channels or
	// shifted rows would change the samples.
	for (NSizeType i = 0; i < size; i++) static_cast<NByte *>(pPixels)[i] = static_cast<NByte>(i * 29);
	void *pBuffer = nullptr;
	NSizeType bufferSize = 0;
	ASSERT_EQ(NImageSaveToPngMemory(image.get(), 9, &pBuffer, &bufferSize), N_OK);
	KitTest::OwnedHandle back;
	// Not an ASSERT, which would return before the buffer is freed; the null check after NFree
	// stops the test instead.
	EXPECT_EQ(NImageCreateFromPngMemory(pBuffer, bufferSize, back.out()), N_OK);
	NFree(pBuffer);
	ASSERT_NE(back.get(), nullptr);
	EXPECT_EQ(Samples(back.get()), Samples(image.get()));
	// Cleared because it still holds the freed address, and the check below expects a refused save
	// to leave it null.
	pBuffer = nullptr;
	EXPECT_EQ(NImageSaveToPngMemory(image.get(), 10, &pBuffer, &bufferSize), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(pBuffer, nullptr);
}

} // namespace

} // namespace PngFormatCases
