// The TIFF reader against libtiff: a corpus that ImageMagick, tiffcp and
// fax2tiff write in every layout and coding the reader takes must decode to
// the pixels libtiff itself writes out uncompressed (tiffcp -c none).  Then
// the reader's own rules and hostile files built by hand.

#include "CodecTestSupport.h"

#include <codecs/Ccitt.h>
#include <tiff/TiffTypes.h>

#include <KitOwned.h>
#include <KitTest.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NMemoryStream.h>
#include <NPixelFormat.h>
#include <NTiff.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace TiffReaderCases
{

using namespace CodecTest;

namespace
{

std::string LastErrorText()
{
	return KitTest::ErrorMessage(NErrorGetLast());
}

HNImageFormat Tiff()
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGetTiff(&hFormat), N_OK);
	return hFormat;
}

// Reads every image of a file in turn; result holds the first failure.
struct Frames
{
	std::vector<std::unique_ptr<KitTest::OwnedHandle>> images;
	NResult result = N_OK;
};

Frames ReadAll(const Bytes &file, NUInt32 flags = 0, size_t maxFrames = 16)
{
	Frames frames;
	KitTest::OwnedHandle reader;
	frames.result = NImageFormatCreateReaderFromMemory(Tiff(), file.data(), file.size(), flags, reader.out());
	while (frames.result >= 0 && frames.images.size() < maxFrames)
	{
		auto image = std::make_unique<KitTest::OwnedHandle>();
		frames.result = NImageReaderRead(reader.get(), flags, nullptr, image->out());
		if (frames.result < 0 || !image->get()) break;
		frames.images.push_back(std::move(image));
	}
	return frames;
}

// The image's pixels as packed rows, plane after plane for a separated
// image: the layout of uncompressed strips of one plane each.
Bytes PackedRows(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	NImageGetPixelFormat(hImage, &pixelFormat);
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetStride(hImage, &stride);
	void *planes[16] = {};
	const NInt planeCount = NImageGetPlanes(hImage, planes, 16);
	const NUInt32 bits = NSampleFormatIsIndexed(pixelFormat) ? NSampleFormatGetBitsPerIndex(pixelFormat)
		: NSampleFormatGetBitsPerChannel(pixelFormat);
	const NUInt32 channels = NSampleFormatIsIndexed(pixelFormat) ? 1 : NSampleFormatGetChannelCount(pixelFormat);
	const NSizeType rowBytes = (static_cast<NSizeType>(width) * bits * (planeCount > 1 ? 1 : channels) + 7) / 8;
	Bytes rows;
	for (NInt p = 0; p < planeCount; p++)
		for (NUInt32 y = 0; y < height; y++)
		{
			const NByte *pRow = static_cast<const NByte *>(planes[p]) + y * stride;
			rows.insert(rows.end(), pRow, pRow + rowBytes);
		}
	return rows;
}

// How a variant of a source is written: tiffcp arguments, a fax2tiff run
// over the raw Group 3 data of the source, or ImageMagick writing the source
// again with more arguments (tiffcp separates 8-bit samples only).
struct Variant
{
	const char *name;
	const char *tiffcp;  // all nullptr: the source as ImageMagick wrote it
	const char *fax2tiff = nullptr;
	const char *convert = nullptr;
};

struct CorpusCase
{
	const char *name;
	const char *convert; // ImageMagick arguments after the input
	std::vector<Variant> variants;
	int pages = 1;
};

const std::vector<Variant> kIntegerVariants = {
	{"as written", nullptr},
	{"uncompressed", "-c none"},
	{"LZW", "-c lzw"},
	{"LZW with horizontal predictor", "-c lzw:2"},
	{"PackBits in 7-row strips", "-c packbits -r 7"},
	{"LZW tiles", "-c lzw -t -w 32 -l 16"},
	{"uncompressed tiles", "-c none -t -w 48 -l 32"},
	{"planar LZW with predictor", nullptr, nullptr, " -interlace plane -define tiff:predictor=2 -compress lzw"},
	{"big-endian LZW with predictor", "-B -c lzw:2 -r 5"},
	{"big-endian uncompressed tiles", "-B -c none -t -w 32 -l 32"},
	{"fill order 2", "-f lsb2msb -c lzw"},
};

// tiffcp turns separate tiles of wider samples into strips wrongly (its
// planes after the first differ from what ImageMagick and a hand decoding
// read), so it is the oracle of separate 8-bit tiles only.
std::vector<Variant> WithPlanarTiles(std::vector<Variant> variants)
{
	variants.push_back({"planar tiles", nullptr, nullptr, " -interlace plane -define tiff:tile-geometry=32x16 -compress rle"});
	return variants;
}

const std::vector<Variant> kFloatVariants = {
	{"as written", nullptr},
	{"LZW", "-c lzw"},
	{"LZW with floating-point predictor", "-c lzw:3 -r 9"},
	{"floating-point predictor in tiles", "-c lzw:3 -t -w 32 -l 16"},
	{"planar floating-point predictor", nullptr, nullptr, " -interlace plane -define tiff:predictor=3 -compress lzw"},
	{"big-endian floating-point predictor", "-B -c lzw:3"},
	{"big-endian uncompressed", "-B -c none"},
};

const std::vector<Variant> kBilevelVariants = {
	{"as written", nullptr},
	{"PackBits", "-c packbits"},
	{"LZW tiles", "-c lzw -t -w 32 -l 16"},
	{"Group 3 1-D", "-c g3:1d -r 13"},
	{"Group 3 1-D with fill bits", "-c g3:1d:fill"},
	{"Group 3 2-D", "-c g3:2d -r 20"},
	{"Group 4", "-c g4"},
	{"Group 4 with fill order 2", "-c g4 -f lsb2msb"},
	// 97 columns in 32-column tiles: the last tile shows one column.
	{"Group 4 tiles", "-c g4 -t -w 32 -l 16"},
	{"Group 3 2-D tiles", "-c g3:2d -t -w 64 -l 16"},
	{"fax2tiff Group 3 2-D, fill order 2", nullptr, "-X 97 -M"},
	{"fax2tiff Group 3 1-D", nullptr, "-X 97 -M -5 -p -m"},
	{"fax2tiff Group 4", nullptr, "-X 97 -M -8"},
};

const std::string kBase = "baboon.jpg -resize 97x61!";

const CorpusCase kCorpus[] = {
	{"gray 8", " -colorspace gray -depth 8", kIntegerVariants},
	{"gray 16", " -colorspace gray -depth 16", kIntegerVariants},
	{"gray 32", " -colorspace gray -depth 32", kIntegerVariants},
	{"RGB 8", " -depth 8", WithPlanarTiles(kIntegerVariants)},
	{"RGB 16", " -depth 16", kIntegerVariants},
	{"RGB 16 big-endian", " -depth 16 -endian MSB", kIntegerVariants},
	{"RGBA 8", " -alpha set -channel A -evaluate set 60% +channel -depth 8", WithPlanarTiles(kIntegerVariants)},
	{"gray 4", " -colorspace gray -depth 4", {{"as written", nullptr}, {"LZW", "-c lzw"}, {"PackBits", "-c packbits"},
		{"tiles", "-c lzw -t -w 32 -l 16"}}},
	{"gray 2", " -colorspace gray -depth 2", {{"as written", nullptr}, {"LZW", "-c lzw"}, {"tiles", "-c none -t -w 32 -l 16"}}},
	{"min-is-white 8", " -colorspace gray -depth 8 -define tiff:photometric=min-is-white",
		{{"as written", nullptr}, {"LZW with predictor", "-c lzw:2"}}},
	{"palette 8", " -colors 200 -type palette -depth 8", {{"as written", nullptr}, {"LZW", "-c lzw"},
		{"PackBits tiles", "-c packbits -t -w 32 -l 32"}}},
	// ImageMagick writes floating-point samples uncompressed only with a
	// complaint, so their sources are LZW.
	{"float 32 RGB", " -depth 32 -define quantum:format=floating-point -compress lzw", kFloatVariants},
	{"float 64 gray", " -colorspace gray -depth 64 -define quantum:format=floating-point -compress lzw", kFloatVariants},
	{"bilevel", " -monochrome -depth 1 -define quantum:polarity=min-is-white", kBilevelVariants},
};

class TiffCorpus : public ::testing::Test
{
protected:
	std::string Path(const std::string &name) const { return folder_.Path(name); }

	// libtiff's own uncompressed little-endian copy of one page, in one
	// strip per plane.
	Bytes Reference(const std::string &file, int page)
	{
		const std::string target = Path("reference.tif");
		EXPECT_TRUE(RunTool("tiffcp -c none -s -r 1000000 -L -f msb2lsb " + Path(file) + "," +
			std::to_string(page) + " " + target));
		return ReadTinyTiff(target).Pixels();
	}

	bool MakeVariant(const std::string &source, const CorpusCase &c, const Variant &variant, const std::string &target)
	{
		if (variant.convert)
			return RunTool("convert " + SampleImage(kBase) + c.convert + variant.convert + " " + Path(target));
		if (variant.fax2tiff)
		{
			// Raw Group 3 data as a fax machine would send it.
			if (!RunTool("tiffcp -c g3:1d -r 1000000 " + Path(source) + " " + Path("fax-source.tif"))) return false;
			WriteFileBytes(Path("fax.raw"), ReadTinyTiff(Path("fax-source.tif")).Strip(0));
			return RunTool(std::string("fax2tiff ") + variant.fax2tiff + " -o " + Path(target) + " " + Path("fax.raw"));
		}
		if (!variant.tiffcp) return RunTool("cp " + Path(source) + " " + Path(target));
		return RunTool(std::string("tiffcp ") + variant.tiffcp + " " + Path(source) + " " + Path(target));
	}

	void CheckPages(const std::string &file, int pages)
	{
		const Frames frames = ReadAll(ReadFileBytes(Path(file)));
		ASSERT_EQ(frames.result, N_OK) << LastErrorText();
		ASSERT_EQ(frames.images.size(), static_cast<size_t>(pages));
		for (int page = 0; page < pages; page++)
		{
			const Bytes expected = Reference(file, page);
			const Bytes actual = PackedRows(frames.images[page]->get());
			ASSERT_EQ(actual.size(), expected.size()) << "page " << page;
			const size_t at = static_cast<size_t>(std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin());
			EXPECT_TRUE(actual == expected) << "page " << page << " differs from byte " << at << " of " << actual.size();
		}
	}

	ScratchFolder folder_;
};

// One row per sample layout, each with every coding of it: a layout's
// dozen tool runs and decodes are a few seconds under the sanitizers, the
// whole corpus minutes on a busy machine.
class TiffCorpusLayout : public TiffCorpus, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(TiffCorpusLayout, EveryCodingReadsAsLibtiffDecodesIt)
{
	const CorpusCase &c = kCorpus[GetParam()];
	ASSERT_TRUE(RunTool("convert " + SampleImage(kBase) + " -compress none" + c.convert + " " + Path("source.tif")));
	for (const Variant &variant : c.variants)
	{
		SCOPED_TRACE(variant.name);
		ASSERT_TRUE(MakeVariant("source.tif", c, variant, "variant.tif"));
		CheckPages("variant.tif", c.pages);
	}
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffCorpusLayout, ::testing::Range(size_t{0}, std::size(kCorpus)),
	[](const ::testing::TestParamInfo<size_t> &info) {
		std::string name;
		for (const char *p = kCorpus[info.param].name; *p; ++p)
			name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
		return name;
	});

TEST_F(TiffCorpus, MultiPageFilesYieldEveryPageThenNoImage)
{
	ASSERT_TRUE(RunTool("convert " + SampleImage("baboon.jpg") + " -resize 40x30! " + SampleImage("box.png") +
		" -resize 33x21! " + SampleImage("graf1.png") + " -resize 64x17! -depth 8 -compress lzw " + Path("multi.tif")));
	CheckPages("multi.tif", 3);
	ASSERT_TRUE(RunTool("tiffcp -c packbits -t -w 16 -l 16 " + Path("multi.tif") + " " + Path("tiled.tif")));
	CheckPages("tiled.tif", 3);

	KitTest::OwnedHandle reader, image;
	const Bytes file = ReadFileBytes(Path("multi.tif"));
	ASSERT_EQ(NImageFormatCreateReaderFromMemory(Tiff(), file.data(), file.size(), 0, reader.out()), N_OK);
	for (int i = 0; i < 3; i++)
	{
		KitTest::OwnedHandle frame;
		ASSERT_EQ(NImageReaderRead(reader.get(), 0, nullptr, frame.out()), N_OK);
		ASSERT_NE(frame.get(), nullptr);
	}
	EXPECT_EQ(NImageReaderRead(reader.get(), 0, nullptr, image.out()), N_OK);
	EXPECT_EQ(image.get(), nullptr);
}

TEST_F(TiffCorpus, PaletteAndRangeFollowTheFile)
{
	ASSERT_TRUE(RunTool("convert " + SampleImage(kBase) + " -colors 16 -type palette -compress lzw " +
		Path("palette.tif")));
	KitTest::OwnedHandle image;
	ASSERT_EQ(TiffLoadFromFileA(Path("palette.tif").c_str(), image.out()), N_OK) << LastErrorText();
	NPixelFormat pixelFormat = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	ASSERT_TRUE(NSampleFormatIsIndexed(pixelFormat));
	// TIFF colour maps are 16-bit and pass through unchanged.
	EXPECT_EQ(NSampleFormatGetBitsPerChannel(pixelFormat), 16u);
	NInt length = 0;
	NImageGetPaletteLength(image.get(), &length);
	EXPECT_EQ(length, NInt{1} << NSampleFormatGetBitsPerIndex(pixelFormat));
	// The oracle's view of the colours: every pixel's RGB through the palette.
	ASSERT_TRUE(RunTool("convert " + Path("palette.tif") + " -depth 16 -endian LSB rgb:" + Path("palette.rgb")));
	const Bytes rgb = ReadFileBytes(Path("palette.rgb"));
	const Bytes indices = PackedRows(image.get());
	const void *pPalette = nullptr;
	NImageGetPalette(image.get(), &pPalette);
	const auto *palette = static_cast<const NUInt16 *>(pPalette);
	const NUInt32 bits = NSampleFormatGetBitsPerIndex(pixelFormat);
	ASSERT_EQ(rgb.size(), 97u * 61u * 6u);
	size_t mismatches = 0;
	for (size_t i = 0; i < 97u * 61u; i++)
	{
		const size_t rowBytes = (97 * bits + 7) / 8;
		const size_t y = i / 97, x = i % 97;
		const NByte byte = indices[y * rowBytes + x * bits / 8];
		const unsigned index = bits == 8 ? byte : (byte >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
		for (int c = 0; c < 3; c++)
		{
			const NUInt16 expected = static_cast<NUInt16>(rgb[i * 6 + c * 2] | rgb[i * 6 + c * 2 + 1] << 8);
			if (palette[index * 3 + c] != expected) mismatches++;
		}
	}
	EXPECT_EQ(mismatches, 0u);
}

// Little-endian files built entry by entry; values that do not fit the
// value field go behind the IFD.
class TiffBuilder
{
public:
	struct Entry
	{
		NUInt16 tag, type;
		NUInt32 count;
		Bytes values; // empty with count > 0: an offset given in offset
		NUInt32 offset = 0;
	};

	TiffBuilder &Add(NUInt16 tag, NUInt16 type, std::vector<NUInt32> values)
	{
		const NUInt32 size = type == 3 ? 2 : type == 1 ? 1 : 4;
		Bytes bytes;
		for (const NUInt32 v : values)
			for (NUInt32 i = 0; i < size; i++) bytes.push_back(static_cast<NByte>(v >> (8 * i)));
		// A rational is two of the values.
		const NUInt32 count = static_cast<NUInt32>(type == 5 ? values.size() / 2 : values.size());
		entries_.push_back({tag, type, count, bytes});
		return *this;
	}
	TiffBuilder &Short(NUInt16 tag, NUInt32 value) { return Add(tag, 3, {value}); }
	TiffBuilder &Long(NUInt16 tag, NUInt32 value) { return Add(tag, 4, {value}); }
	// An entry whose values lie at a given offset, whatever the file holds.
	TiffBuilder &Raw(NUInt16 tag, NUInt16 type, NUInt32 count, NUInt32 offset)
	{
		entries_.push_back({tag, type, count, {}, offset});
		return *this;
	}
	TiffBuilder &Data(const Bytes &data)
	{
		data_ = data;
		return *this;
	}
	TiffBuilder &Next(NUInt32 offset)
	{
		next_ = offset;
		return *this;
	}

	// Where Data lands: right after the 8-byte header.
	static constexpr NUInt32 kDataOffset = 8;

	Bytes Build() const
	{
		Bytes file = {'I', 'I', 42, 0};
		const NUInt32 ifd = kDataOffset + static_cast<NUInt32>(data_.size());
		Put(file, ifd, 4);
		file.insert(file.end(), data_.begin(), data_.end());
		NUInt32 extra = ifd + 2 + 12 * static_cast<NUInt32>(entries_.size()) + 4;
		Bytes tail;
		Put(file, static_cast<NUInt32>(entries_.size()), 2);
		for (const Entry &e : entries_)
		{
			Put(file, e.tag, 2);
			Put(file, e.type, 2);
			Put(file, e.count, 4);
			if (e.values.empty() && e.count > 0) Put(file, e.offset, 4);
			else if (e.values.size() <= 4)
			{
				Bytes field = e.values;
				field.resize(4);
				file.insert(file.end(), field.begin(), field.end());
			}
			else
			{
				Put(file, extra + static_cast<NUInt32>(tail.size()), 4);
				tail.insert(tail.end(), e.values.begin(), e.values.end());
			}
		}
		Put(file, next_, 4);
		file.insert(file.end(), tail.begin(), tail.end());
		return file;
	}

private:
	static void Put(Bytes &file, NUInt32 value, int size)
	{
		for (int i = 0; i < size; i++) file.push_back(static_cast<NByte>(value >> (8 * i)));
	}

	std::vector<Entry> entries_;
	Bytes data_;
	NUInt32 next_ = 0;
};

// An 8-bit grey image of width x length in one uncompressed strip.
TiffBuilder Gray(NUInt32 width, NUInt32 length, const Bytes &pixels)
{
	TiffBuilder builder;
	builder.Data(pixels).Long(256, width).Long(257, length).Short(258, 8).Short(259, 1).Short(262, 1)
		.Long(273, TiffBuilder::kDataOffset);
	return builder;
}

NResult LoadBytes(const Bytes &file, KitTest::OwnedHandle &image)
{
	return TiffLoadFromMemory(file.data(), file.size(), image.out());
}

TEST(TiffReader, UncompressedStripWithoutCountsOrRowsPerStripReads)
{
	const Bytes pixels = {1, 2, 3, 4, 5, 6};
	KitTest::OwnedHandle image;
	ASSERT_EQ(LoadBytes(Gray(3, 2, pixels).Build(), image), N_OK) << LastErrorText();
	EXPECT_EQ(PackedRows(image.get()), pixels);
}

TEST(TiffReader, CompressedStripWithoutByteCountsFails)
{
	KitTest::OwnedHandle image;
	TiffBuilder packBits;
	packBits.Data({5, 1, 2, 3, 4, 5, 6}).Long(256, 3).Long(257, 2).Short(258, 8).Short(259, 32773).Short(262, 1)
		.Long(273, TiffBuilder::kDataOffset);
	EXPECT_EQ(LoadBytes(packBits.Build(), image), N_E_FILE_FORMAT);
	EXPECT_EQ(image.get(), nullptr);
}

TEST(TiffReader, WhiteIsZeroKeepsValuesAndInvertsTheRange)
{
	KitTest::OwnedHandle image;
	TiffBuilder builder;
	builder.Data({10, 200}).Long(256, 2).Long(257, 1).Short(258, 8).Short(262, 0).Long(273, 8);
	ASSERT_EQ(LoadBytes(builder.Build(), image), N_OK) << LastErrorText();
	EXPECT_EQ(PackedRows(image.get()), (Bytes{10, 200}));
	NByte minimum = 0, maximum = 0;
	NImageGetMinValue(image.get(), &minimum, 1);
	NImageGetMaxValue(image.get(), &maximum, 1);
	EXPECT_EQ(minimum, 255);
	EXPECT_EQ(maximum, 0);
}

TEST(TiffReader, ResolutionUnitsAndExtraSamples)
{
	struct Case
	{
		NUInt32 unit;
		float dpi;
		bool aspectRatio;
	} cases[] = {{2, 100.0f, false}, {3, 254.0f, false}, {1, 100.0f, true}, {7, 0.0f, false}};
	for (const Case &c : cases)
	{
		TiffBuilder builder;
		builder.Data({1, 2, 3, 4}).Long(256, 1).Long(257, 1).Add(258, 3, {8, 8, 8, 8}).Short(262, 2).Long(273, 8)
			.Short(277, 4).Add(282, 5, {100, 1}).Add(283, 5, {100, 1}).Short(296, c.unit);
		KitTest::OwnedHandle image;
		ASSERT_EQ(LoadBytes(builder.Build(), image), N_OK) << LastErrorText();
		NFloat horz = -1;
		NBool aspect = NFalse;
		NImageGetHorzResolution(image.get(), &horz);
		NImageGetResolutionIsAspectRatio(image.get(), &aspect);
		EXPECT_NEAR(horz, c.dpi, 1e-3) << c.unit;
		EXPECT_EQ(aspect != NFalse, c.aspectRatio);
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(image.get(), &pixelFormat);
		// Four RGB samples without ExtraSamples: premultiplied alpha.
		EXPECT_EQ(NSampleFormatGetExtraChannel(pixelFormat), static_cast<NUInt32>(necPremultipliedAlpha));
	}
}

TEST(TiffReader, MalformedDirectoriesFailWithTheirMessages)
{
	struct Case
	{
		const char *name;
		Bytes file;
		NResult code;
		const char *message;
	};
	TiffBuilder descending;
	descending.Data({1}).Long(257, 1).Long(256, 1).Short(262, 1).Long(273, 8);
	TiffBuilder noPhotometric;
	noPhotometric.Data({1}).Long(256, 1).Long(257, 1).Long(273, 8);
	TiffBuilder badTiles;
	badTiles.Data({1}).Long(256, 1).Long(257, 1).Short(262, 1).Short(322, 16).Short(323, 16).Add(324, 4, {8, 8});
	TiffBuilder badSamples;
	badSamples.Data({1, 1}).Long(256, 1).Long(257, 1).Add(258, 3, {8, 8, 8}).Short(262, 1).Long(273, 8);
	TiffBuilder hugePalette;
	hugePalette.Data({1, 1, 1, 1}).Long(256, 1).Long(257, 1).Short(258, 32).Short(262, 3).Long(273, 8)
		.Add(320, 3, {1, 2, 3});
	const Case cases[] = {
		{"bad byte order", {'I', 'M', 42, 0, 8, 0, 0, 0}, N_E_FILE_FORMAT, "Invalid file header"},
		{"bad magic", {'M', 'M', 0, 43, 0, 0, 0, 8}, N_E_FILE_FORMAT, "Invalid magic"},
		{"descending tags", descending.Build(), N_E_FILE_FORMAT, nullptr},
		{"missing photometric", noPhotometric.Build(), N_E_FILE_FORMAT, "At least one of the required tags is missing"},
		{"tile count", badTiles.Build(), N_E_FILE_FORMAT, "Incorrect tile count"},
		{"samples", badSamples.Build(), N_E_FILE_FORMAT,
			"Invalid SamplesPerPixel or ExtraSamplesCount for given PhotometricInterpretation"},
		// 3 x 2^32 colours is not formed: the depth is refused first.
		{"32-bit palette", hugePalette.Build(), N_E_FILE_FORMAT, "Inconsistent number of colors in palette"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		KitTest::OwnedHandle image;
		EXPECT_EQ(LoadBytes(c.file, image), c.code);
		if (c.message)
		{
			EXPECT_EQ(LastErrorText(), std::string(c.message));
		}
		EXPECT_EQ(image.get(), nullptr);
	}
}

// Hostile files fail with the format's error before any large allocation
// (the sanitizers' allocator would report one of gigabytes) or any read
// outside the buffers.
TEST(TiffReader, HostileFilesFailBeforeLargeAllocations)
{
	struct Case
	{
		const char *name;
		Bytes file;
		NResult code;
	};
	TiffBuilder hugeCount; // 2^30 LONG offsets from a 40-byte file
	hugeCount.Long(256, 1).Long(257, 1).Short(262, 1).Raw(273, 4, 0x40000000u, 8);
	TiffBuilder overflowingCount; // count x 8 overflows 32 bits
	overflowingCount.Long(256, 1).Long(257, 1).Short(262, 1).Long(273, 8).Raw(33000, 12, 0xFFFFFFFFu, 8);
	TiffBuilder mapPastTheEnd;
	mapPastTheEnd.Data({0}).Long(256, 1).Long(257, 1).Short(258, 16).Short(262, 3).Long(273, 8)
		.Raw(320, 3, 3u << 16, 8);
	TiffBuilder hugeTile; // one 2^20 x 2^20 tile over a 16 x 16 image
	hugeTile.Data({0x80, 0}).Long(256, 16).Long(257, 16).Short(258, 8).Short(259, 32773).Short(262, 1)
		.Long(322, 1u << 20).Long(323, 1u << 20).Long(324, 8).Long(325, 2);
	TiffBuilder hugeImage; // 2^31 x 2^31 pixels from one PackBits byte pair
	hugeImage.Data({0x81, 0}).Long(256, 0x7FFFFFFFu).Long(257, 0x7FFFFFFFu).Short(258, 8).Short(259, 32773)
		.Short(262, 1).Long(273, 8).Long(279, 2);
	TiffBuilder stripPastTheEnd;
	stripPastTheEnd.Long(256, 100).Long(257, 100).Short(258, 8).Short(262, 1).Long(273, 1000000);
	// 1 GiB of 32-bit grey pixels stated over a 64-byte strip.
	const auto gigabyte = [](NUInt32 compression) {
		TiffBuilder b;
		b.Data(Bytes(64, 0x11)).Long(256, 16384).Long(257, 16384).Short(258, 32).Short(259, compression)
			.Short(262, 1).Long(273, 8);
		return b;
	};
	TiffBuilder uncompressedGigabyte = gigabyte(1);
	uncompressedGigabyte.Long(279, 64);
	TiffBuilder uncompressedWithoutCounts = gigabyte(1);
	TiffBuilder lzwGigabyte = gigabyte(5);
	lzwGigabyte.Long(279, 64);
	TiffBuilder ccittPage; // 16384 x 16384 bilevel from 64 bytes
	ccittPage.Data(Bytes(64, 0)).Long(256, 16384).Long(257, 16384).Short(258, 1).Short(259, 4).Short(262, 0)
		.Long(273, 8).Long(279, 64);
	TiffBuilder packBitsTiles; // 4096 tiles sharing two bytes
	packBitsTiles.Data({0x81, 0}).Long(256, 16384).Long(257, 16384).Short(258, 8).Short(259, 32773)
		.Short(262, 1).Long(322, 256).Long(323, 256).Add(324, 4, std::vector<NUInt32>(4096, 8))
		.Add(325, 4, std::vector<NUInt32>(4096, 2));
	const Case cases[] = {
		{"uncompressed 1 GiB image, one 64-byte strip", uncompressedGigabyte.Build(), N_E_FILE_FORMAT},
		{"uncompressed 1 GiB image over 64 bytes, no byte counts", uncompressedWithoutCounts.Build(),
			N_E_END_OF_STREAM},
		{"LZW 1 GiB image, one 64-byte strip", lzwGigabyte.Build(), N_E_FILE_FORMAT},
		{"CCITT 16384 x 16384 page, one 64-byte strip", ccittPage.Build(), N_E_FILE_FORMAT},
		{"PackBits 16384 x 16384 in tiles of two bytes", packBitsTiles.Build(), N_E_FILE_FORMAT},
		{"strip offsets beyond the file", hugeCount.Build(), N_E_END_OF_STREAM},
		{"unknown tag count x size overflows", overflowingCount.Build(), N_E_END_OF_STREAM},
		{"colour map beyond the file", mapPastTheEnd.Build(), N_E_END_OF_STREAM},
		{"tile larger than the budget", hugeTile.Build(), N_E_OVERFLOW},
		{"image larger than the budget", hugeImage.Build(), N_E_OVERFLOW},
		{"strip beyond the file", stripPastTheEnd.Build(), N_E_END_OF_STREAM},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Frames frames;
		{
			// The image is allocated on the core heap: a refusal after it
			// was made would show as a failed allocation instead.
			auto limit = KitTest::AllocationFailure::AboveSize(16 << 20);
			frames = ReadAll(c.file, TIFF_READ_KEEP_UNKNOWN_TAGS);
		}
		EXPECT_EQ(frames.result, c.code) << LastErrorText();
		EXPECT_TRUE(frames.images.empty());
	}
}

TEST(TiffReader, InfoKeepsTextsAndUnknownTagsOnRequest)
{
	TiffBuilder builder = Gray(1, 1, {9});
	const std::string software = "kit test";
	builder.Raw(305, 2, static_cast<NUInt32>(software.size() + 1), 0).Add(40000, 3, {1, 2, 3}).Add(40000, 4, {5});
	Bytes file = builder.Build();
	// The software text goes at the end, where the raw entry points.
	const NUInt32 textOffset = static_cast<NUInt32>(file.size());
	file.insert(file.end(), software.begin(), software.end());
	file.push_back(0);
	for (size_t at = 8 + 1 + 2; at + 12 <= file.size(); at += 12)
		if (file[at] == 0x31 && file[at + 1] == 0x01)
		{
			for (int i = 0; i < 4; i++) file[at + 8 + i] = static_cast<NByte>(textOffset >> (8 * i));
			break;
		}
	for (const NUInt32 flags : {0u, static_cast<NUInt32>(TIFF_READ_KEEP_UNKNOWN_TAGS)})
	{
		KitTest::OwnedHandle reader, info;
		ASSERT_EQ(NImageFormatCreateReaderFromMemory(Tiff(), file.data(), file.size(), flags, reader.out()), N_OK);
		ASSERT_EQ(NImageReaderReadInfo(reader.get(), flags, info.out()), N_OK) << LastErrorText();
		const NTiff::Ifd &ifd = NTiff::IfdOf(info.get());
		EXPECT_EQ(ifd.software.value, software);
		EXPECT_EQ(ifd.software.strings, 1u);
		if (!flags)
		{
			EXPECT_TRUE(ifd.unknownTags.empty());
			continue;
		}
		// The repeated tag is an unknown tag too.
		ASSERT_EQ(ifd.unknownTags.size(), 2u);
		EXPECT_EQ(ifd.unknownTags[0].tag, 40000);
		EXPECT_EQ(ifd.unknownTags[0].field.count, 3u);
		EXPECT_EQ(ifd.unknownTags[0].field.values, (Bytes{1, 0, 2, 0, 3, 0}));
		EXPECT_EQ(ifd.unknownTags[1].field.type, 4u);
		NPixelFormat pixelFormat = 0;
		EXPECT_EQ(TiffInfoGetPixelFormat(info.get(), 0, &pixelFormat), N_OK);
		EXPECT_EQ(pixelFormat, npfGrayscale);
	}
}

TEST(TiffReader, NextIfdThatLoopsEndsTheSequenceWithAnError)
{
	// The first IFD lies right after the pixel, and its next offset points
	// back to it.
	TiffBuilder builder = Gray(1, 1, {7});
	builder.Data({7, 0}).Next(TiffBuilder::kDataOffset + 2);
	const Frames frames = ReadAll(builder.Build());
	EXPECT_EQ(frames.images.size(), 1u);
	EXPECT_EQ(frames.result, N_E_FILE_FORMAT);
}

// Literal LZW codes only: every code adds a table entry, so the table fills
// after 3838 codes and the rest are read at 12 bits without adding any.
TEST(TiffReader, LzwStripThatFillsTheTableDecodes)
{
	const NUInt32 count = 6000;
	Bytes pixels(count);
	Bytes stream;
	NUInt64 bits = 0;
	int held = 0;
	NUInt next = 258;
	auto put = [&](NUInt code, int width) {
		bits = (bits << width) | code;
		held += width;
		while (held >= 8)
		{
			stream.push_back(static_cast<NByte>(bits >> (held - 8)));
			held -= 8;
		}
	};
	int width = 9;
	for (NUInt32 i = 0; i < count; i++)
	{
		pixels[i] = static_cast<NByte>((i * 37) ^ (i >> 3));
		put(pixels[i], width);
		if (i > 0 && next < 4096)
		{
			const NUInt e = next++;
			width = e < 510 ? 9 : e < 1022 ? 10 : e < 2046 ? 11 : 12;
		}
	}
	put(257, width);
	put(0, 8);
	TiffBuilder builder;
	builder.Data(stream).Long(256, count).Long(257, 1).Short(258, 8).Short(259, 5).Short(262, 1).Long(273, 8)
		.Long(279, static_cast<NUInt32>(stream.size()));
	KitTest::OwnedHandle image;
	ASSERT_EQ(LoadBytes(builder.Build(), image), N_OK) << LastErrorText();
	EXPECT_EQ(PackedRows(image.get()), pixels);
}

// Group 3 rows coded 200 pixels wide in a file that says 40: the runs past
// the width stay out of the rows, and every row starts at its end-of-line
// code.  Rows that end white at the width are the coded rows cut there.
TEST(TiffReader, CcittRunsPastTheWidthStayInsideTheRows)
{
	const NUInt32 coded = 200, width = 40, rows = 8;
	Bytes source(coded / 8 * rows, 0);
	for (NUInt32 y = 0; y < rows; y++)
		for (NUInt32 x = 0; x < coded / 8; x++)
			source[y * 25 + x] = x < 4 ? static_cast<NByte>(0x3C >> (y % 3)) : x == 4 ? 0 : static_cast<NByte>(x * 37 + y);
	KitTest::OwnedHandle stream;
	ASSERT_EQ(NMemoryStreamCreate(stream.out()), N_OK);
	ASSERT_EQ(CcittG3Encode(source.data(), source.size(), coded, coded / 8, 0, stream.get()), N_OK);
	NLong length = 0;
	NStreamGetLength(stream.get(), &length);
	Bytes data(static_cast<size_t>(length));
	NMemoryStreamCopyTo(stream.get(), data.data());
	KitTest::OwnedHandle image;
	ASSERT_EQ(LoadBytes(MakeBilevelTiff(width, rows, 3, 0, data), image), N_OK) << LastErrorText();
	const Bytes rowsRead = PackedRows(image.get());
	ASSERT_EQ(rowsRead.size(), rows * 5u);
	for (NUInt32 y = 0; y < rows; y++)
		EXPECT_TRUE(std::equal(rowsRead.begin() + y * 5, rowsRead.begin() + y * 5 + 5, source.begin() + y * 25))
			<< "row " << y;
}

} // namespace

} // namespace TiffReaderCases
