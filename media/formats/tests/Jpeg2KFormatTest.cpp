// The JPEG 2000 format end to end: the writer's profiles as OpenJPEG's own
// tools see them, lossless round trips checked by opj_decompress, files
// made by opj_compress, and hand-built JP2 files for the header boxes.

#include "Jpeg2KTestSupport.h"

#include "jpeg2000/Jpeg2KInfo.h"

#include <KitTest.h>
#include <NImageFormats.h>
#include <NImageIO.h>
#include <NImageLoadSave.h>
#include <NJpeg2KFormat.h>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <regex>

namespace Jpeg2KFormatCases
{

using namespace Jp2Test;
using CodecTest::ReadFileBytes;
using CodecTest::RunTool;
using CodecTest::ScratchFolder;
using CodecTest::WriteFileBytes;

namespace
{

// Gives an 8-bit test sample that depends on column, row and channel, so swapped axes, shifted
// rows or mixed channels change the result. Sums wrap at 256: x = 7 in row 0, channel 0 gives 259,
// which becomes 3.
NUInt32 Pattern(NUInt32 x, NUInt32 y, NUInt32 c)
{
	return (x * 37 + y * 11 + c * 80) % 256;
}

// The same idea over the full 16-bit range. The steps are larger than 255, so neighbouring samples
// differ in both bytes and a reader that lost or swapped a byte would be noticed. x = 53 in row 0,
// channel 0 gives 65561, which wraps to 25.
NUInt32 Pattern16(NUInt32 x, NUInt32 y, NUInt32 c)
{
	return (x * 1237 + y * 4111 + c * 20000) % 65536;
}

// A field of the first tile of opj_dump's output, e.g. "numlayers".
int DumpField(const std::string &dump, const std::string &field)
{
	std::smatch match;
	// The word boundary keeps a short field name from matching the tail of a longer one. The
	// search stops at the first match, so per-component fields such as prec are taken from the
	// first component listed.
	if (!std::regex_search(dump, match, std::regex("\\b" + field + "=(0x[0-9a-fA-F]+|\\d+)")))
	{
		// ADD_FAILURE marks the test failed but lets it go on. The -1 then also fails the caller's
		// comparison, as no expected value is negative.
		ADD_FAILURE() << field << " not in\n" << dump;
		return -1;
	}
	// Base 0 makes stoi follow the prefix, so both number forms accepted by the expression, 0x2
	// and 2, are converted.
	return std::stoi(match[1], nullptr, 0);
}

// Decodes a whole file from memory and hands the result code back unchecked, so that tests of
// damaged files can assert on the code as well as on the handle.
NResult Load(const Bytes &file, KitTest::OwnedHandle &image)
{
	return NImageCreateFromJpeg2KMemory(file.data(), file.size(), image.out());
}

TEST(Jpeg2KWriter, WritesEachProfileWithItsCodingParameters)
{
	struct Case
	{
		const char *name;
		NPixelFormat pixelFormat;
		NUInt32 width, height;
		NInt profile; // -1: profile 0 through the ratio shortcut at ratio 10
		// Expected values, in the order in which the loop below compares them with the dump.
		int components, precision, layers, resolutions, progression, mct, wavelet;
	};
	// Progression: 0 LRCP, 1 RLCP, 2 RPCL; wavelet: 1 reversible 5-3, 0 irreversible 9-7.
	const Case cases[] = {
		{"RGB, default ratio", npfRgb, 64, 48, -1, 3, 8, 1, 6, 0, 1, 1},
		{"profile 1000 makes grey", npfRgb, 64, 48, 1000, 1, 8, 9, 6, 2, 0, 0},
		{"profile 2000", npfRgb, 800, 600, 2000, 3, 8, 10, 4, 1, 1, 0},
		{"profile 2001", npfGrayscale, 800, 600, 2001, 1, 8, 1, 4, 1, 0, 1},
		{"profile 2001, 16-bit", npfGrayscale16U, 100, 70, 2001, 1, 16, 1, 1, 1, 0, 1},
		{"six levels clamped to a small image", npfRgb, 20, 12, -1, 3, 8, 1, 4, 0, 1, 1},
		{"no computed level clamped to one", npfGrayscale, 40, 40, 2001, 1, 8, 1, 1, 1, 0, 1},
		{"one pixel", npfGrayscale, 1, 1, 0, 1, 8, 1, 1, 0, 0, 1},
	};
	ScratchFolder folder;
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle image;
		MakeImage(image, c.pixelFormat, c.width, c.height, c.pixelFormat == npfGrayscale16U ? Pattern16 : Pattern);
		// Each case overwrites the same file, so the save has to succeed before the dump means
		// anything; that is why the saves use ASSERT and the comparisons use EXPECT.
		const std::string path = folder.Path("profile.jp2");
		if (c.profile < 0)
			ASSERT_EQ(NImageSaveToJpeg2KFileA(image.get(), 10.0f, path.c_str()), N_OK) << c.name;
		else
			ASSERT_EQ(NImageSaveToJpeg2KProfileFileA(image.get(), c.profile, path.c_str()), N_OK) << c.name;
		const std::string dump = OpjDump(path);
		EXPECT_EQ(DumpField(dump, "numcomps"), c.components) << c.name;
		EXPECT_EQ(DumpField(dump, "prec"), c.precision) << c.name;
		EXPECT_EQ(DumpField(dump, "numlayers"), c.layers) << c.name;
		EXPECT_EQ(DumpField(dump, "numresolutions"), c.resolutions) << c.name;
		EXPECT_EQ(DumpField(dump, "prg"), c.progression) << c.name;
		EXPECT_EQ(DumpField(dump, "mct"), c.mct) << c.name;
		EXPECT_EQ(DumpField(dump, "qmfbid"), c.wavelet) << c.name;
	}
}

TEST(Jpeg2KWriter, LaysOutTheJp2Boxes)
{
	KitTest::OwnedHandle image;
	MakeImage(image, npfRgb, 16, 8, Pattern);
	const Bytes file = SaveToMemory(image.get(), 10.0f);
	const Bytes signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
	// Must be fatal: the comparison below reads 12 bytes from the file without checking its
	// length.
	ASSERT_GT(file.size(), 12u);
	EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
	// The signature box fills the first 12 bytes and has been compared already, so the walk over
	// the remaining boxes starts behind it.
	const std::vector<BoxSpan> top = Boxes(file, 12, file.size());
	// Fatal because the lines below index all three entries.
	ASSERT_EQ(top.size(), 3u);
	EXPECT_EQ(top[0].type, "ftyp");
	EXPECT_EQ(top[0].length, 20u);
	// ftyp starts at 12 and its header takes 8 bytes, so its 12 bytes of content lie from 20 to
	// 32: the brand, a zero version and one compatibility entry that repeats the brand.
	EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 32), Bytes({'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}));
	EXPECT_EQ(top[1].type, "jp2h");
	EXPECT_EQ(top[2].type, "jp2c");
	// The code stream box has to reach exactly to the end of the file, with no bytes left over.
	// ChannelDefinitionsOrderTheChannels relies on this when it copies the stream up to the end.
	EXPECT_EQ(top[2].offset + top[2].length, file.size());
	const std::vector<BoxSpan> header = Boxes(file, top[1].content, top[1].offset + top[1].length);
	ASSERT_EQ(header.size(), 2u);
	EXPECT_EQ(header[0].type, "ihdr");
	// The image header is 14 big-endian bytes with height before width: 8 rows, 16 columns, 3
	// components, depth 7 (stored as bits minus one, so 8 bits), compression type 7, then the two
	// flags at zero. A 16 x 8 image makes swapped dimensions visible.
	EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(header[0].content),
		file.begin() + static_cast<std::ptrdiff_t>(header[0].content) + 14),
		Bytes({0, 0, 0, 8, 0, 0, 0, 16, 0, 3, 7, 7, 0, 0}));
	EXPECT_EQ(header[1].type, "colr");
	// Method 1 means that the colour space is given by number, here 16 in the last four bytes.
	// Hand-built RGB files below use the same number through Colour(16).
	EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(header[1].content),
		file.begin() + static_cast<std::ptrdiff_t>(header[1].content) + 7), Bytes({1, 0, 0, 0, 0, 0, 16}));
}

// Checks the stored box, then the values read back, then that clearing a resolution removes the
// box.
TEST(Jpeg2KWriter, WritesTheCaptureResolutionOnlyWhenItIsSet)
{
	KitTest::OwnedHandle image;
	MakeImage(image, npfGrayscale, 8, 8, Pattern);
	ASSERT_EQ(NImageSetHorzResolution(image.get(), 500), N_OK);
	ASSERT_EQ(NImageSetVertResolution(image.get(), 500), N_OK);
	const Bytes file = SaveToMemory(image.get(), 0);
	// The list is kept in a variable because the box found in it is still used after the search.
	const std::vector<BoxSpan> top = TopBoxes(file);
	const BoxSpan *pHeader = Find(top, "jp2h");
	ASSERT_TRUE(pHeader);
	const std::vector<BoxSpan> header = Boxes(file, pHeader->content, pHeader->offset + pHeader->length);
	const BoxSpan *pRes = Find(header, "res ");
	ASSERT_TRUE(pRes);
	// An outer header of 8 bytes plus one inner box of 18, which is itself an 8-byte header and 10
	// bytes of content.
	EXPECT_EQ(pRes->length, 26u);
	// Skips the inner box's header, so resc is the start of the inner content and the four bytes
	// before it are the inner box's type.
	const size_t resc = pRes->content + 8;
	EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(resc) - 4, file.begin() + static_cast<std::ptrdiff_t>(resc)), "resc");
	// The content starts with two fractions of four bytes each, vertical then horizontal. Their
	// powers of ten follow as single bytes, at offsets 8 and 9.
	EXPECT_EQ(file[resc + 8], 5);
	EXPECT_EQ(file[resc + 9], 5);

	KitTest::OwnedHandle read;
	ASSERT_EQ(Load(file, read), N_OK);
	NFloat horz = 0, vert = 0;
	NImageGetHorzResolution(read.get(), &horz);
	NImageGetVertResolution(read.get(), &vert);
	// A tolerance is needed because the file stores a 16-bit fraction times a power of ten, which
	// cannot hold every value exactly.
	EXPECT_NEAR(horz, 500, 0.01);
	EXPECT_NEAR(vert, 500, 0.01);

	// Only the horizontal value is cleared and the vertical one stays at 500, so this also shows
	// that one missing direction is enough to leave the box out.
	ASSERT_EQ(NImageSetHorzResolution(image.get(), 0), N_OK);
	const Bytes plain = SaveToMemory(image.get(), 0);
	const std::vector<BoxSpan> plainTop = TopBoxes(plain);
	const BoxSpan *pPlainHeader = Find(plainTop, "jp2h");
	ASSERT_TRUE(pPlainHeader);
	// Searching a temporary list is fine here, since the pointer is only tested within the same
	// expression.
	EXPECT_FALSE(Find(Boxes(plain, pPlainHeader->content, pPlainHeader->offset + pPlainHeader->length), "res "));
}

TEST(Jpeg2KFormat, LosslessRoundTripsKeepEverySample)
{
	struct Case
	{
		const char *name;
		NPixelFormat pixelFormat;
		NInt profile; // -1: ratio 0
		// Kept apart from the saved format because colour images are expected back in a planar
		// layout. The samples are therefore compared through Samples and not as raw pixel memory.
		NPixelFormat readFormat;
	};
	const NPixelFormat planarRgb = 0x10303003, planarRgbA = 0x10304103;
	// Only settings that lose nothing belong here. Profile 2001 qualifies as it uses the
	// reversible wavelet; profiles 1000 and 2000 use the irreversible one, as the first test
	// shows, and could not pass an exact comparison.
	const Case cases[] = {
		{"grey 8", npfGrayscale, -1, npfGrayscale},
		{"grey 16", npfGrayscale16U, -1, npfGrayscale16U},
		{"RGB 8", npfRgb, -1, planarRgb},
		{"RGB 16", npfRgb16U, -1, 0x10403003},
		{"RGBA 8", npfRgbA, -1, planarRgbA},
		{"RGB, profile 2001", npfRgb, 2001, planarRgb},
	};
	for (const Case &c : cases)
	{
		const bool wide = NSampleFormatGetBitsPerChannel(c.pixelFormat) == 16;
		KitTest::OwnedHandle image, read;
		// Both sides are odd, so every halving by the wavelet has to deal with an uneven split.
		MakeImage(image, c.pixelFormat, 37, 29, wide ? Pattern16 : Pattern);
		const Bytes file = c.profile < 0 ? SaveToMemory(image.get(), 0) : SaveProfileToMemory(image.get(), c.profile);
		ASSERT_EQ(Load(file, read), N_OK) << c.name;
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(read.get(), &pixelFormat);
		EXPECT_EQ(pixelFormat, c.readFormat) << c.name;
		EXPECT_EQ(Samples(read.get()), Samples(image.get())) << c.name;
	}
}

TEST(Jpeg2KFormat, IndexedImagesKeepTheirPalette)
{
	std::vector<NByte> palette;
	// Entry i is (40i, 255 - 30i, 7), which runs from (0, 255, 7) to (200, 105, 7). All entries
	// differ, so a wrong index always shows as a wrong colour.
	for (int i = 0; i < 6; i++) palette.insert(palette.end(), {static_cast<NByte>(40 * i), static_cast<NByte>(255 - 30 * i), 7});
	KitTest::OwnedHandle image, read;
	ASSERT_EQ(NImageCreateEx(npfRgbIndexed8, nullptr, 0, nullptr, 0, palette.data(), palette.size(), 6, 11, 7, 0, 0,
		image.out()), N_OK);
	// The remainder keeps the indices within 0 to 5, the six entries of the palette, and the
	// factor on y makes each row start at a different index than the row above.
	for (NInt y = 0; y < 7; y++)
		for (NInt x = 0; x < 11; x++) ASSERT_EQ(NImageSetPixelIndex(image.get(), x, y, (x + 2 * y) % 6), N_OK);
	// Ratio 10 is passed on purpose: indices still have to survive exactly, because an index that
	// is off by one names an unrelated colour.
	const Bytes file = SaveToMemory(image.get(), 10.0f);
	ASSERT_EQ(Load(file, read), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(read.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfRgbIndexed8);
	NInt length = 0;
	NImageGetPaletteLength(read.get(), &length);
	// The palette must keep its own length and not be padded to the 256 entries an 8-bit index
	// could address.
	EXPECT_EQ(length, 6);
	EXPECT_EQ(Samples(read.get()), Samples(image.get()));
	// The comparison above works on looked-up colours and would also pass if palette and indices
	// had been reordered together. This loop pins the index values themselves.
	for (NInt y = 0; y < 7; y++)
		for (NInt x = 0; x < 11; x++)
		{
			NByte index = 0;
			NImageGetPixelIndex(read.get(), x, y, &index);
			EXPECT_EQ(index, (x + 2 * y) % 6);
		}
}

TEST(Jpeg2KFormat, OpjDecompressDecodesLosslessFilesToTheSamePixels)
{
	struct Case
	{
		const char *name;
		NPixelFormat pixelFormat;
		NInt profile; // -1: ratio 0
		// opj_decompress picks its output format by the file extension: .pgm for one component,
		// .ppm for three.
		const char *extension;
	};
	const Case cases[] = {
		{"grey, profile 2001", npfGrayscale, 2001, ".pgm"},
		{"RGB, profile 2001", npfRgb, 2001, ".ppm"},
		{"RGB, ratio 0", npfRgb, -1, ".ppm"},
		{"grey 16, ratio 0", npfGrayscale16U, -1, ".pgm"},
	};
	ScratchFolder folder;
	for (const Case &c : cases)
	{
		const bool wide = NSampleFormatGetBitsPerChannel(c.pixelFormat) == 16;
		KitTest::OwnedHandle image;
		MakeImage(image, c.pixelFormat, 130, 67, wide ? Pattern16 : Pattern);
		const std::string path = folder.Path("ours.jp2"), decoded = folder.Path(std::string("decoded") + c.extension);
		if (c.profile < 0)
			ASSERT_EQ(NImageSaveToJpeg2KFileA(image.get(), 0, path.c_str()), N_OK) << c.name;
		else
			ASSERT_EQ(NImageSaveToJpeg2KProfileFileA(image.get(), c.profile, path.c_str()), N_OK) << c.name;
		// Fatal, because the two RGB cases share one output name. If the tool failed on the
		// second, the comparison would otherwise read the picture left by the first.
		ASSERT_TRUE(RunTool("opj_decompress -i " + path + " -o " + decoded)) << c.name;
		const Pnm pnm = ReadPnm(decoded);
		EXPECT_EQ(pnm.width, 130u) << c.name;
		EXPECT_EQ(pnm.height, 67u) << c.name;
		EXPECT_EQ(pnm.samples, Samples(image.get())) << c.name;
	}
}

TEST(Jpeg2KReader, ReadsFilesMadeByOpjCompress)
{
	struct Case
	{
		const char *name;
		// The largest value goes into the PNM header, from which opj_compress takes the component
		// depth: 255 gives 8 bits, 4095 gives 12 and 65535 gives 16.
		NUInt32 channels, maxValue;
		NPixelFormat readFormat;
	};
	const Case cases[] = {
		{"grey 8", 1, 255, npfGrayscale},
		{"RGB 8", 3, 255, 0x10303003},
		{"grey 16", 1, 65535, npfGrayscale16U},
		{"grey 12 widened to 16 bits", 1, 4095, npfGrayscale16U},
	};
	ScratchFolder folder;
	for (const Case &c : cases)
	{
		const NUInt32 width = 45, height = 33;
		std::vector<NUInt32> samples;
		// Samples are interleaved by pixel. The remainder brings the 16-bit pattern into range:
		// with 4095 it keeps the low 12 bits, with 65535 it changes nothing.
		for (NUInt32 y = 0; y < height; y++)
			for (NUInt32 x = 0; x < width; x++)
				for (NUInt32 ch = 0; ch < c.channels; ch++)
					samples.push_back(c.maxValue == 255 ? Pattern(x, y, ch) : Pattern16(x, y, ch) % (c.maxValue + 1));
		samples[0] = c.maxValue; // the top of the range must reach the top of the image's range
		// The middle of the range, 2048 for 12 bits, tells proper scaling from a plain shift; see
		// the fixed values at the end of the loop.
		samples[1] = (c.maxValue + 1) / 2;
		const std::string pnm = folder.Path(c.channels == 3 ? "in.ppm" : "in.pgm"), jp2 = folder.Path("theirs.jp2");
		WritePnm(pnm, width, height, c.channels, c.maxValue, samples);
		ASSERT_TRUE(RunTool("opj_compress -i " + pnm + " -o " + jp2)) << c.name;
		KitTest::OwnedHandle read;
		ASSERT_EQ(NImageCreateFromJpeg2KFileA(jp2.c_str(), read.out()), N_OK) << c.name;
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(read.get(), &pixelFormat);
		EXPECT_EQ(pixelFormat, c.readFormat) << c.name;
		std::vector<NUInt32> expected = samples;
		// Scales 0..4095 to 0..65535, rounding to nearest by adding half the divisor. The largest
		// product, 4095 * 65535 + 2047, is about 268 million and fits in 32 bits.
		if (c.maxValue == 4095)
			for (NUInt32 &v : expected) v = (v * 65535u + 2047u) / 4095u;
		EXPECT_EQ(Samples(read.get()), expected) << c.name;
		if (c.maxValue == 4095)
		{
			// Fixed numbers guard against a mistake in the formula above. 2048 becomes (2048 *
			// 65535 + 2047) / 4095 = 32776, while a shift by four bits would give 32768, and 65520
			// instead of 65535 for the top value.
			EXPECT_EQ(Samples(read.get())[0], 65535u);
			EXPECT_EQ(Samples(read.get())[1], 32776u);
		}
	}
}

// Hand-built files: code streams around which the tests build their own
// JP2 headers.
class HandBuilt : public ::testing::Test
{
protected:
	// gtest builds a new fixture for each test, so tests may reuse stream names such as "indices"
	// without meeting each other's files.
	ScratchFolder folder;

	// Encodes one 8-bit component with opj_compress. The options are handed on for its command
	// line, for example "-s 2,2" for subsampling.
	Bytes GreyStream(const std::string &name, NUInt32 width, NUInt32 height, const std::vector<NUInt32> &samples,
		const std::string &options = "")
	{
		return OpjCodeStream(folder, name, width, height, 1, 255, samples, options);
	}

	// Encodes three 8-bit components; the samples are given interleaved, red, green and blue for
	// each pixel.
	Bytes RgbStream(const std::string &name, NUInt32 width, NUInt32 height, const std::vector<NUInt32> &samples)
	{
		return OpjCodeStream(folder, name, width, height, 3, 255, samples);
	}
};

TEST_F(HandBuilt, PaletteImagesReadAsIndexedRgb)
{
	const std::vector<NUInt32> indices = {0, 1, 2, 3, 3, 2, 1, 0};
	const std::vector<std::vector<NUInt32>> entries = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 128}};
	Jp2File file;
	file.width = 4;
	file.height = 2;
	// Each mapping is component, mapping type, palette column. Type 1 looks the component up in
	// the palette, so the single index component yields three channels from columns 0, 1 and 2.
	file.headerBoxes = {Colour(16), Palette(entries), ComponentMapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}})};
	file.codeStream = GreyStream("indices", 4, 2, indices);
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfRgbIndexed8);
	std::vector<NUInt32> expected;
	// Samples reports the colours behind the indices, so each index is expanded to its three
	// palette values.
	for (NUInt32 index : indices) expected.insert(expected.end(), entries[index].begin(), entries[index].end());
	EXPECT_EQ(Samples(image.get()), expected);
}

TEST_F(HandBuilt, PaletteIndicesKeepTheirValuesWhateverTheDepths)
{
	// 4-bit indices into a palette of 16-bit colours: the indices are not
	// stretched to the colours' depth, and the index component is checked
	// against its own depth, not its palette columns'.
	std::vector<NUInt32> indices;
	for (NUInt32 i = 0; i < 16; i++) indices.push_back(15 - i);
	Bytes palette;
	// The palette box by hand: the entry count in two bytes, the column count, then one depth per
	// column stored as bits minus one, so 15 stands for 16 bits.
	PutU16(palette, 16);
	palette.insert(palette.end(), {3, 15, 15, 15});
	// The largest value is 15 * 4000 + 2 * 1000 = 62000, which still fits in 16 bits. If indices
	// were scaled up, they would point far past the 16 entries.
	for (NUInt32 e = 0; e < 16; e++)
		for (NUInt32 c = 0; c < 3; c++) PutU16(palette, e * 4000 + c * 1000);
	Jp2File file;
	file.width = 8;
	file.height = 2;
	// Stored as bits minus one: 3 declares the 4-bit index component and has to agree with the
	// code stream made below.
	file.bitsPerComponent = 3;
	file.headerBoxes = {Colour(16), Box("pclr", palette), ComponentMapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}})};
	// A 4-bit component: opj_compress takes its depth from raw input only.
	Bytes raw(indices.begin(), indices.end());
	WriteFileBytes(folder.Path("indices.raw"), raw);
	// The raw format reads width 8, height 2, one component, 4 bits, unsigned. The raw file holds
	// one index per byte.
	ASSERT_TRUE(RunTool("opj_compress -i " + folder.Path("indices.raw") + " -o " + folder.Path("indices.j2k") +
		" -n 1 -F 8,2,1,4,u"));
	file.codeStream = ReadFileBytes(folder.Path("indices.j2k"));
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_TRUE(NSampleFormatIsIndexed(pixelFormat));
	// For an indexed image this depth is that of the palette's colours, not that of the 4-bit
	// indices.
	EXPECT_EQ(NSampleFormatGetBitsPerChannel(pixelFormat), 16u);
	std::vector<NUInt32> expected;
	for (NUInt32 index : indices)
		for (NUInt32 c = 0; c < 3; c++) expected.push_back(index * 4000 + c * 1000);
	EXPECT_EQ(Samples(image.get()), expected);
}

TEST_F(HandBuilt, PaletteLookupsPastThePaletteReadAsZero)
{
	// A grey palette of two entries: indices 2 and 3 have no entry.
	Jp2File file;
	file.width = 4;
	file.height = 1;
	file.headerBoxes = {Colour(17), Palette({{100}, {200}}), ComponentMapping({{0, 1, 0}})};
	file.codeStream = GreyStream("indices", 4, 1, {0, 1, 2, 3});
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	// The load succeeds and gives one sample per pixel: the two known indices give 100 and 200,
	// the two beyond the palette give 0.
	EXPECT_EQ(Samples(image.get()), std::vector<NUInt32>({100, 200, 0, 0}));
}

TEST_F(HandBuilt, ChannelDefinitionsOrderTheChannels)
{
	// Components stored as opacity, blue, red, green.
	KitTest::OwnedHandle source;
	// The library's own writer supplies the code stream. Ratio 0 loses nothing, so stored
	// component c holds exactly Pattern(x, y, c), whatever meaning the new header gives it.
	MakeImage(source, npfRgbA, 5, 3, Pattern);
	const Bytes ours = SaveToMemory(source.get(), 0);
	const std::vector<BoxSpan> top = TopBoxes(ours);
	const BoxSpan *pStream = Find(top, "jp2c");
	ASSERT_TRUE(pStream);
	Jp2File file;
	file.width = 5;
	file.height = 3;
	file.components = 4;
	// Each definition is channel, type, association. Type 0 is colour and 1 is opacity;
	// association 0 is the whole image, and 1, 2 and 3 are red, green and blue.
	file.headerBoxes = {Colour(16), ChannelDefinitions({{0, 1, 0}, {1, 0, 3}, {2, 0, 1}, {3, 0, 2}})};
	file.codeStream.assign(ours.begin() + static_cast<std::ptrdiff_t>(pStream->content), ours.end());
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_EQ(NSampleFormatGetExtraChannel(pixelFormat), necAlpha);
	std::vector<NUInt32> expected;
	// The reader must return red, green, blue, opacity. By the definitions above these are stored
	// components 2, 3, 1 and 0.
	for (NUInt32 y = 0; y < 3; y++)
		for (NUInt32 x = 0; x < 5; x++)
			expected.insert(expected.end(), {Pattern(x, y, 2), Pattern(x, y, 3), Pattern(x, y, 1), Pattern(x, y, 0)});
	EXPECT_EQ(Samples(image.get()), expected);
}

// Serializes a profile and closes it, so it takes over the handle and callers can pass a newly
// created profile directly. The first call with a null buffer only asks for the size, the second
// fills the buffer.
Bytes SaveProfile(cmsHPROFILE hProfile)
{
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(hProfile, nullptr, &size);
	Bytes bytes(size);
	cmsSaveProfileToMem(hProfile, bytes.data(), &size);
	cmsCloseProfile(hProfile);
	return bytes;
}

TEST_F(HandBuilt, EmbeddedIccProfilesGiveTheColourSpace)
{
	const Bytes rgbProfile = SaveProfile(cmsCreate_sRGBProfile());
	cmsToneCurve *pCurve = cmsBuildGamma(nullptr, 2.2);
	const Bytes greyProfile = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), pCurve));
	// The curve is still the caller's after the profile was made from it, and by now that profile
	// has been saved and closed.
	cmsFreeToneCurve(pCurve);

	std::vector<NUInt32> rgb;
	for (NUInt32 i = 0; i < 6; i++) rgb.insert(rgb.end(), {Pattern(i, 0, 0), Pattern(i, 0, 1), Pattern(i, 0, 2)});
	Jp2File file;
	file.width = 3;
	file.height = 2;
	file.components = 3;
	file.headerBoxes = {ColourIcc(rgbProfile)};
	file.codeStream = RgbStream("rgb", 3, 2, rgb);
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	EXPECT_EQ(NPixelFormatGetPixelType(pixelFormat), nptRgb);
	// The samples come back as they were encoded: the profile decides the kind of image but is not
	// applied to the values.
	EXPECT_EQ(Samples(image.get()), rgb);

	Jp2File grey;
	grey.width = 2;
	grey.height = 2;
	grey.headerBoxes = {ColourIcc(greyProfile)};
	grey.codeStream = GreyStream("grey", 2, 2, {1, 2, 3, 4});
	KitTest::OwnedHandle greyImage;
	ASSERT_EQ(Load(grey.Build(), greyImage), N_OK);
	NImageGetPixelFormat(greyImage.get(), &pixelFormat);
	EXPECT_EQ(pixelFormat, npfGrayscale);

	Bytes damaged = rgbProfile;
	// An ICC header alone takes 128 bytes, so 60 bytes cannot be opened as a profile. The rest of
	// the file is the one that loaded above, which leaves the profile as the only fault.
	damaged.resize(60);
	file.headerBoxes = {ColourIcc(damaged)};
	KitTest::OwnedHandle none;
	EXPECT_EQ(Load(file.Build(), none), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Embedded JP2 ICC profile is invalid", nullptr);
}

TEST_F(HandBuilt, SyccReadsAsRgb)
{
	Jp2File file;
	file.width = 2;
	file.height = 1;
	file.components = 3;
	file.headerBoxes = {Colour(18)};
	file.codeStream = RgbStream("sycc", 2, 1, {128, 128, 128, 100, 150, 90});
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	// R = Y + 1.402 (Cr - 128), G = Y - 0.34413 (Cb - 128) - 0.71414 (Cr - 128), B = Y + 1.772 (Cb - 128).
	EXPECT_EQ(Samples(image.get()), std::vector<NUInt32>({128, 128, 128, 47, 120, 139}));
}

TEST_F(HandBuilt, SubsampledComponentsCoverTheirPixels)
{
	// A 4 x 3 component with dx = dy = 2 covers a 7 x 5 image.
	std::vector<NUInt32> samples;
	for (NUInt32 i = 0; i < 12; i++) samples.push_back(10 * i);
	Jp2File file;
	file.width = 7;
	file.height = 5;
	file.headerBoxes = {Colour(17)};
	// With a step of 2 the last samples lie at column 3 * 2 = 6 and row 2 * 2 = 4, which makes the
	// image 7 x 5, as the header says.
	file.codeStream = GreyStream("subsampled", 4, 3, samples, "-s 2,2");
	KitTest::OwnedHandle image;
	ASSERT_EQ(Load(file.Build(), image), N_OK);
	std::vector<NUInt32> expected;
	for (NUInt32 y = 0; y < 5; y++)
		for (NUInt32 x = 0; x < 7; x++) expected.push_back(samples[(y / 2) * 4 + x / 2]);
	EXPECT_EQ(Samples(image.get()), expected);
}

TEST_F(HandBuilt, CodeStreamsMustMatchTheHeader)
{
	Jp2File file;
	file.width = 640;
	// One row more than the stream has. Each later step repairs the fault before it and adds
	// another, so the size, component count and depth checks are reached in turn.
	file.height = 481;
	file.headerBoxes = {Colour(17)};
	file.codeStream = GreyStream("wide", 640, 480, std::vector<NUInt32>(640 * 480, 9));
	KitTest::OwnedHandle image;
	EXPECT_EQ(Load(file.Build(), image), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "JPEG 2000 code stream info does not match JP2 header", nullptr);
	// A failed load must leave the handle empty, which also lets the same handle be used for the
	// next attempts.
	EXPECT_EQ(image.get(), nullptr);

	file.height = 480;
	file.components = 2;
	EXPECT_EQ(Load(file.Build(), image), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "JPEG 2000 code stream number of component does not match JP2 header value",
		nullptr);

	file.components = 1;
	// Declares 12 bits, stored as 11, for a stream of 8-bit samples.
	file.bitsPerComponent = 11;
	EXPECT_EQ(Load(file.Build(), image), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "JPEG 2000 code stream component info does not match JP2 header", nullptr);
}

TEST_F(HandBuilt, ReadingTheInfoAloneLeavesTheCodeStreamAlone)
{
	Jp2File file;
	file.width = 3;
	file.height = 2;
	file.headerBoxes = {Colour(17), Colour(99)}; // a second colour box is ignored
	// These two bytes are no decodable stream, so reading the information succeeds only if the
	// reader stops at the header.
	file.codeStream = {0xDE, 0xAD};
	const Bytes bytes = file.Build();
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFormatGetJpeg2K(&hFormat), N_OK);
	HNImageReader hReader = nullptr;
	ASSERT_EQ(NImageFormatCreateReaderFromMemory(hFormat, bytes.data(), bytes.size(), 0, &hReader), N_OK);
	HNImageInfo hInfo = nullptr;
	EXPECT_EQ(NImageReaderReadInfo(hReader, 0, &hInfo), N_OK);
	ASSERT_NE(hInfo, nullptr);
	const Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
	EXPECT_EQ(info.width, 3u);
	EXPECT_EQ(info.height, 2u);
	EXPECT_EQ(info.enumeratedColourspace, 17u);
	ASSERT_EQ(info.compatibilityCount, 1u);
	// The brand 'j', 'p', '2', ' ' read as one big-endian number.
	EXPECT_EQ(info.arCompatibility[0], 0x6A703220u);
	// The information and the reader are plain handles here, without an owner that frees them at
	// the end of the test.
	NObjectFree(hInfo);
	NObjectFree(hReader);

	KitTest::OwnedHandle image;
	// The same bytes fail once pixels are wanted, and with the general failure code, not the file
	// format code used for header faults.
	EXPECT_EQ(Load(bytes, image), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, "Could not decode JPEG 2000 code stream", nullptr);
}

TEST_F(HandBuilt, MalformedHeadersAreRefusedWithTheirFault)
{
	const Bytes stream = GreyStream("grey", 2, 2, {1, 2, 3, 4});
	// Starts from a valid 2 x 2 grey file and applies one change, so that the reported error can
	// be put down to that change.
	auto build = [&](const std::function<void(Jp2File &)> &change)
	{
		Jp2File file;
		file.width = 2;
		file.height = 2;
		file.headerBoxes = {Colour(17)};
		file.codeStream = stream;
		change(file);
		return file.Build();
	};
	// Replaces the whole list of header boxes, so each case has to supply its own colour box
	// unless its absence is the point.
	auto withHeader = [&](std::vector<Bytes> boxes) { return build([&](Jp2File &f) { f.headerBoxes = boxes; }); };
	Bytes noJp2Brand = build([](Jp2File &) {});
	// Byte 28 is the first letter of the compatibility entry: ftyp's content starts at 20 and the
	// brand and version take 8 bytes. The brand itself stays intact.
	noJp2Brand[28] = 'x';
	Bytes badSignature = build([](Jp2File &) {});
	badSignature[5] = 'p';
	Bytes ftypLater = build([](Jp2File &) {});
	// Byte 16 is the first letter of the second box's type, behind the 12-byte signature and that
	// box's 4-byte length.
	ftypLater[16] = 'x';
	// Takes only the untouched signature from ftypLater, adds a valid file type box and goes
	// straight on to the code stream.
	const Bytes codeStreamFirst = Concat({Bytes(ftypLater.begin(), ftypLater.begin() + 12),
		Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}), Box("jp2c", stream)});
	Bytes longIhdr = build([](Jp2File &) {});
	// The header box starts at 12 + 20 = 32 and ihdr at 40, so byte 43 is the low byte of ihdr's
	// length.
	longIhdr[43] = 23; // ihdr's length 22 -> 23, inside a header box that still ends where it did
	// A valid display resolution: two fractions of 1/1 and two zero exponents. Cases that repeat
	// it fail only for the repetition.
	const Bytes resd = Box("resd", {0, 1, 0, 1, 0, 1, 0, 1, 0, 0});

	struct Case
	{
		const char *name;
		Bytes file;
		NResult code;
		const char *message;
	};
	// Some cases hold more than one fault and so fix the order of the checks. The same colour
	// twice defines channel 1 in a file with only channel 0, yet the duplicate must be reported,
	// not the channel number. Depths are stored as bits minus one: 38 and 0x26 both mean 39 bits,
	// while 255 refers to a separate box for the depths. In channel definitions 65535 stands for
	// an unspecified type or for no association.
	const Case cases[] = {
		{"signature", badSignature, N_E_FILE_FORMAT, "Invalid JP2 signature"},
		{"no jp2 compatibility", noJp2Brand, N_E_NOT_SUPPORTED, "Incompatible version of JP2 file"},
		{"file type box missing", ftypLater, N_E_FILE_FORMAT, "Expected JP2 FTYP box"},
		{"code stream before header", codeStreamFirst, N_E_FILE_FORMAT, "Expected JP2 JP2H box"},
		{"image header box overrun", longIhdr, N_E_FILE_FORMAT, "JP2 box contains more content than expected"},
		{"no components", build([](Jp2File &f) { f.components = 0; }), N_E_FILE_FORMAT,
			"JP2 IHDR.NC field value is out of range"},
		{"depth of 39 bits", build([](Jp2File &f) { f.bitsPerComponent = 38; }), N_E_FILE_FORMAT,
			"JP2 IHDR.BPC field value is invalid"},
		{"compression", build([](Jp2File &f) { f.compression = 6; }), N_E_FILE_FORMAT, "JP2 IHDR.C field value is invalid"},
		{"unknown colour space flag", build([](Jp2File &f) { f.unknownColourSpace = 2; }), N_E_FILE_FORMAT,
			"JP2 IHDR.C Unk field values is invalid"},
		{"intellectual property flag", build([](Jp2File &f) { f.ipr = 2; }), N_E_FILE_FORMAT,
			"JP2 IHDR.IPR field value is invalid"},
		{"no bits per component box", build([](Jp2File &f) { f.bitsPerComponent = 255; }), N_E_FILE_FORMAT,
			"JP2 Bits Per Component box not found inside a JP2 Header box"},
		{"unexpected bits per component box", withHeader({Colour(17), Box("bpcc", {7})}), N_E_FILE_FORMAT,
			"Unexpected JP2 Bits Per Component box found inside a JP2 Header box"},
		{"two bits per component boxes", withHeader({Colour(17), Box("bpcc", {7}), Box("bpcc", {7})}), N_E_FILE_FORMAT,
			"More than one Bits Per Component box inside a JP2 Header box"},
		{"bad component depth", withHeader({Colour(17), Box("bpcc", {0x26})}), N_E_FILE_FORMAT,
			"One of JP2 BPC fields is invalid"},
		{"no colour box", withHeader({}), N_E_FILE_FORMAT, "JP2 Color specification box not found inside a JP2 Header box"},
		{"colour space", withHeader({Colour(19)}), N_E_FILE_FORMAT, "JP2 COLR.EnumCS field value is out of range"},
		{"empty palette", withHeader({Colour(17), Box("pclr", {0, 0, 1, 7})}), N_E_FILE_FORMAT,
			"JP2 PCLR.NE field value is out of range"},
		{"palette without columns", withHeader({Colour(17), Box("pclr", {0, 1, 0})}), N_E_FILE_FORMAT,
			"JP2 PCLR.NPC field value is out of range"},
		{"palette of 33 bits", withHeader({Colour(17), Box("pclr", {0, 1, 1, 32, 0, 0, 0, 0, 0})}), N_E_NOT_SUPPORTED,
			"More than 32 bits per palette entry are not supported in JP2"},
		{"palette without mapping", withHeader({Colour(17), Palette({{1}})}), N_E_FILE_FORMAT,
			"As the JP2 Header box contains a Palette box, it must also contain a Component Mapping box"},
		{"two mappings", withHeader({Colour(17), ComponentMapping({{0, 0, 0}}), ComponentMapping({{0, 0, 0}})}),
			N_E_FILE_FORMAT, "More than one Component Mapping box inside a JP2 Header box"},
		{"empty mapping", withHeader({Colour(17), Box("cmap", {})}), N_E_FILE_FORMAT, "JP2 CMAP box is empty"},
		{"mapping of a missing component", withHeader({Colour(17), ComponentMapping({{1, 0, 0}})}), N_E_FILE_FORMAT,
			"One of JP2 CMAP.CMPi field values is out of range"},
		{"mapping type", withHeader({Colour(17), ComponentMapping({{0, 2, 0}})}), N_E_FILE_FORMAT,
			"One of JP2 CMAP.MTYPi fields contains invalid value"},
		{"direct mapping with a column", withHeader({Colour(17), ComponentMapping({{0, 0, 1}})}), N_E_FILE_FORMAT,
			"One of JP2 CMAP.PCOLi fields contains non-zero value"},
		{"palette mapping without a palette", withHeader({Colour(17), ComponentMapping({{0, 1, 0}})}), N_E_FILE_FORMAT,
			"JP2 CMAP.MTYPi uses palette but it is not present"},
		{"palette column out of range", withHeader({Colour(17), Palette({{1}}), ComponentMapping({{0, 1, 1}})}),
			N_E_FILE_FORMAT, "One of JP2 CMAP.PCOLi field values is out of range"},
		{"no channel definitions", withHeader({Colour(17), Box("cdef", {0, 0})}), N_E_FILE_FORMAT,
			"JP2 CDEF.N value is invalid"},
		{"channel type", withHeader({Colour(17), ChannelDefinitions({{0, 3, 1}})}), N_E_FILE_FORMAT,
			"One of JP2 CDEF.TYPi fields contains invalid value"},
		{"colour of the whole image", withHeader({Colour(17), ChannelDefinitions({{0, 0, 0}})}), N_E_FILE_FORMAT,
			"One of JP2 CDEFi fields specifies color channel with association to whole image or no association"},
		{"opacity of nothing", withHeader({Colour(17), ChannelDefinitions({{0, 0, 1}, {0, 1, 65535}})}), N_E_FILE_FORMAT,
			"One of JP2 CDEFi fields specifies opacity channel with no association"},
		{"unspecified with a colour", withHeader({Colour(17), ChannelDefinitions({{0, 65535, 1}})}), N_E_FILE_FORMAT,
			"One of JP2 CDEFi fields specifies unspecified channel with association"},
		{"the same colour twice", withHeader({Colour(17), ChannelDefinitions({{0, 0, 1}, {1, 0, 1}})}), N_E_FILE_FORMAT,
			"Two of JP2 CDEFi fields specifies same channel type and association"},
		{"two opacities for one colour", withHeader({Colour(17), ChannelDefinitions({{0, 0, 1}, {1, 1, 1}, {1, 2, 1}})}),
			N_E_FILE_FORMAT, "Two of JP2 CDEFi fields specifies different opacity for the same association"},
		{"only unspecified channels", withHeader({Colour(17), ChannelDefinitions({{0, 65535, 65535}})}), N_E_FILE_FORMAT,
			"JP2 CDEFi fields do not specify accosiation for any color"},
		{"a colour missing", withHeader({Colour(16), ChannelDefinitions({{0, 0, 1}, {0, 0, 3}})}), N_E_FILE_FORMAT,
			"JP2 CDEFi fields do not specify accosiations for all colors"},
		{"definition of a missing channel", withHeader({Colour(17), ChannelDefinitions({{1, 0, 1}})}), N_E_FILE_FORMAT,
			"One of JP2 CDEF.CNi field values is out of range"},
		{"two resolution boxes", withHeader({Colour(17), Box("res ", resd), Box("res ", resd)}), N_E_FILE_FORMAT,
			"More than one Resolution box inside a JP2 Header box"},
		{"empty resolution box", withHeader({Colour(17), Box("res ", {})}), N_E_FILE_FORMAT,
			"Neither Capture Resolution nor Default Display Resolution box found inside JP2 Resolution box"},
		{"other box in the resolution box", withHeader({Colour(17), Box("res ", Box("xxxx", {}))}), N_E_FILE_FORMAT,
			"Expected JP2 RESC or RESD box"},
		{"two display resolutions", withHeader({Colour(17), Box("res ", Concat({resd, resd}))}), N_E_FILE_FORMAT,
			"More than one Default Display Resolution box inside a JP2 Resolution box"},
		{"sRGB of one component", withHeader({Colour(16)}), N_E_NOT_SUPPORTED,
			"JP2 Header box specifies color channels for not the same number of channels than it is in the color space"},
	};
	// Only EXPECT is used, so one failing case does not hide the others, and each case gets a new
	// handle that must still be empty after the refusal.
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle image;
		EXPECT_EQ(Load(c.file, image), c.code) << c.name;
		EXPECT_LAST_ERROR(c.code, c.message, nullptr) << c.name;
		EXPECT_EQ(image.get(), nullptr) << c.name;
	}
}

} // namespace

} // namespace Jpeg2KFormatCases
