// WSQ through the image file API: round trips, detection, the info's
// settings, the format's flags and refused streams and images.

#include "CodecTestSupport.h"
#include "WsqTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NMemory.h>
#include <NWsq.h>
#include <NistCom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace WsqFormatCases
{

namespace {

using namespace WsqTest;
using KitTest::LastErrorIs;

// Holds a stream the library allocated and frees it with NFree when the scope ends. p has a single
// owner: a copied Block would free the same memory again, so tests pass it by pointer or take a
// copy through Bytes.
struct Block
{
	void *p = nullptr;
	NSizeType size = 0;
	~Block() { NFree(p); }
	std::vector<uint8_t> Bytes() const { return {static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + size}; }
};

// Builds a library image from packed test pixels; the caller owns the returned handle and the
// tests put it in an OwnedHandle. The same resolution is set for both directions.
HNImage ToImage(const GrayImage &image, NFloat resolution = 500)
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(npfGrayscale, image.width, image.height, 0, 0, &hImage), N_OK);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	// The library's rows are stride bytes apart, which may be more than the width, so the rows are
	// copied one at a time.
	for (int y = 0; y < image.height; y++)
		std::memcpy(static_cast<uint8_t *>(pPixels) + y * stride, &image.pixels[y * image.width], image.width);
	NImageSetHorzResolution(hImage, resolution);
	NImageSetVertResolution(hImage, resolution);
	return hImage;
}

// The reverse of ToImage: the rows are appended without their padding, so the result can be
// compared directly with the source pixels. It reads one byte per pixel, which holds only for
// npfGrayscale, hence the check.
GrayImage FromImage(HNImage hImage)
{
	GrayImage image;
	NUInt32 width = 0, height = 0;
	NPixelFormat pixelFormat = 0;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetPixelFormat(hImage, &pixelFormat);
	EXPECT_EQ(pixelFormat, npfGrayscale);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	image.width = static_cast<int>(width);
	image.height = static_cast<int>(height);
	for (NUInt32 y = 0; y < height; y++)
	{
		const uint8_t *row = static_cast<uint8_t *>(pPixels) + y * stride;
		image.pixels.insert(image.pixels.end(), row, row + width);
	}
	return image;
}

HNImageFormat Wsq()
{
	HNImageFormat hFormat = nullptr;
	EXPECT_EQ(NImageFormatGetWsq(&hFormat), N_OK);
	return hFormat;
}

// The same image is saved at two rates, and the second must be more than 3 dB closer to the source
// than the first. The resolution of 1000.4 comes back as 1000 because the comment stores whole
// pixels per inch.
TEST(WsqFormat, SavedImagesLoadByContentWithQualityRisingWithTheRate)
{
	const GrayImage ridges = RidgeImage(240, 200);
	KitTest::OwnedHandle image;
	image.reset(ToImage(ridges, 1000.4f));
	double previousPsnr = 0;
	for (NFloat rate : {0.75f, 2.25f})
	{
		Block stream;
		ASSERT_EQ(NImageSaveToWsqMemory(image.get(), rate, &stream.p, &stream.size), N_OK);
		KitTest::OwnedHandle info, loaded;
		// The format argument is null, so the reader has to recognise WSQ from the bytes alone.
		ASSERT_EQ(NImageCreateFromMemory(stream.p, stream.size, nullptr, 0, nullptr, info.out(), loaded.out()), N_OK);
		ASSERT_NE(loaded.get(), nullptr);
		const GrayImage decoded = FromImage(loaded.get());
		ASSERT_EQ(decoded.width, 240);
		ASSERT_EQ(decoded.height, 200);
		const double psnr = Psnr(ridges.pixels, decoded.pixels);
		// previousPsnr starts at 0, so the first round only asks for more than 3 dB; the real
		// comparison is made in the second.
		EXPECT_GT(psnr, previousPsnr + 3) << rate;
		previousPsnr = psnr;
		NFloat resolution = 0, bitRate = 0;
		NImageGetHorzResolution(loaded.get(), &resolution);
		EXPECT_EQ(resolution, 1000);
		ASSERT_EQ(WsqInfoGetBitRate(info.get(), &bitRate), N_OK);
		// The rate travels through the comment as text with six decimals, so it is compared with a
		// tolerance.
		EXPECT_NEAR(bitRate, rate, 1e-6);
		NBool useNistCom = NFalse;
		WsqInfoGetUseNistCom(info.get(), &useNistCom);
		EXPECT_TRUE(useNistCom);
	}
	EXPECT_GT(previousPsnr, 30);
}

// Neither a format nor an info is given when saving, so the .wsq extension alone selects the
// writer. The RGB copy is made from a gray image, which lets the decoded result be compared with
// the original ridges.
TEST(WsqFormat, FilesAreChosenByNameAndColourImagesWrittenGray)
{
	CodecTest::ScratchFolder folder;
	const std::string path = folder.Path("print.wsq");
	const GrayImage ridges = RidgeImage(120, 130);
	KitTest::OwnedHandle gray, rgb;
	gray.reset(ToImage(ridges, 0));
	ASSERT_EQ(NImageCreateFromImage(npfRgb, 0, gray.get(), 0, rgb.out()), N_OK);
	ASSERT_EQ(NImageSaveToFileA(rgb.get(), path.c_str(), nullptr, nullptr, 0), N_OK);
	const CodecTest::Bytes bytes = CodecTest::ReadFileBytes(path);
	ASSERT_GE(bytes.size(), 2u);
	// 0xFF 0xA0 is the start-of-image marker that opens a WSQ stream.
	EXPECT_EQ(bytes[0], 0xFF);
	EXPECT_EQ(bytes[1], 0xA0);
	KitTest::OwnedHandle loaded;
	ASSERT_EQ(NImageCreateFromWsqFileA(path.c_str(), loaded.out()), N_OK);
	const GrayImage decoded = FromImage(loaded.get());
	EXPECT_GT(Psnr(ridges.pixels, decoded.pixels), 25);
	// Resolution 0 is written as 500 pixels per inch.
	NFloat resolution = 0;
	NImageGetHorzResolution(loaded.get(), &resolution);
	EXPECT_EQ(resolution, 500);
}

// The cases sit on the edges of the accepted range: 95 is one below the smallest side and 65536
// one above the largest. A null message marks the case that must succeed.
TEST(WsqFormat, ImageSizesTheWriterRefuses)
{
	struct Case
	{
		NUInt32 width, height;
		NResult code;
		const char *message;
	};
	const Case cases[] = {
		{95, 200, N_E_ARGUMENT, "One of image dimensions is too small for WSQ format"},
		{96, 96, N_OK, nullptr},
		{65536, 96, N_E_NOT_SUPPORTED, "WSQ format does not support images with dimensions greater than 65535"},
	};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreate(npfGrayscale, c.width, c.height, 0, 0, image.out()), N_OK);
		void *pPixels = nullptr;
		NSizeType stride = 0;
		NImageGetPixels(image.get(), &pPixels);
		NImageGetStride(image.get(), &stride);
		// The content does not matter here, so the padding is filled along with the pixels.
		std::memset(pPixels, 128, stride * c.height);
		Block stream;
		const NResult result = NImageSaveToWsqMemory(image.get(), 0.75f, &stream.p, &stream.size);
		EXPECT_EQ(result, c.code) << c.width << "x" << c.height;
		if (c.message)
		{
			EXPECT_TRUE(LastErrorIs(c.code, c.message, nullptr));
		}
	}
}

// The accepted range is above 0 and up to 8 inclusive: 0 and 8.5 are refused and 8 is stored. A
// new info starts at 0.75.
TEST(WsqFormat, BitRateSetterKeepsItsRange)
{
	KitTest::OwnedHandle info;
	ASSERT_EQ(NImageFormatCreateInfo(Wsq(), info.out()), N_OK);
	NFloat value = 0;
	ASSERT_EQ(WsqInfoGetBitRate(info.get(), &value), N_OK);
	EXPECT_EQ(value, 0.75f);
	for (NFloat bad : {0.0f, 8.5f, -1.0f})
	{
		EXPECT_EQ(WsqInfoSetBitRate(info.get(), bad), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_TRUE(LastErrorIs(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value"));
	}
	EXPECT_EQ(WsqInfoSetBitRate(info.get(), 8), N_OK);
	WsqInfoGetBitRate(info.get(), &value);
	EXPECT_EQ(value, 8);
	// A null handle and a handle of the wrong type have different codes: null gives
	// N_E_ARGUMENT_NULL, while the image passed as an info below gives N_E_ARGUMENT.
	EXPECT_EQ(WsqInfoGetBitRate(nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_EQ(WsqInfoGetBitRate(info.get(), nullptr), N_E_ARGUMENT_NULL);
	KitTest::OwnedHandle image;
	NImageCreate(npfGrayscale, 100, 100, 0, 0, image.out());
	EXPECT_EQ(WsqInfoSetBitRate(image.get(), 1), N_E_ARGUMENT);
	Block stream;
	// Saving applies the same limit as the setter, and on failure the output pointer stays null,
	// so there is no stream to release.
	EXPECT_EQ(NImageSaveToWsqMemory(image.get(), 9, &stream.p, &stream.size), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(stream.p, nullptr);
}

// Covers two options that share one image: streams that hold only tables, and reading with the
// quantised coefficients kept in the info.
TEST(WsqFormat, TablesOnlyStreamsAndKeptCoefficients)
{
	KitTest::OwnedHandle image, info;
	image.reset(ToImage(RidgeImage(128, 112)));
	ASSERT_EQ(NImageFormatCreateWriteInfo(Wsq(), image.get(), 0, info.out()), N_OK);
	Block both, tables, full;
	// The two flags cannot be combined, and the refusal names the flags parameter.
	EXPECT_EQ(NImageSaveToMemory(image.get(), Wsq(), info.get(), WSQ_TABLES_ONLY | WSQ_NO_IMAGE_DATA, &both.p, &both.size),
		N_E_ARGUMENT);
	EXPECT_TRUE(LastErrorIs(N_E_ARGUMENT, "flags is invalid", "flags"));
	ASSERT_EQ(NImageSaveToMemory(image.get(), Wsq(), info.get(), WSQ_NO_IMAGE_DATA, &tables.p, &tables.size), N_OK);
	ASSERT_EQ(NImageSaveToMemory(image.get(), Wsq(), info.get(), 0, &full.p, &full.size), N_OK);

	// Tables only: the reader wants the end of image after the tables.
	for (const Block *block : {&tables, &full})
	{
		KitTest::OwnedHandle reader, readInfo;
		ASSERT_EQ(NImageFormatCreateReaderFromMemory(Wsq(), block->p, block->size, 0, reader.out()), N_OK);
		// The full stream goes on with a frame after its tables, so the same call that accepts the
		// tables stream must fail on it.
		const NResult result = NImageReaderReadInfo(reader.get(), WSQ_TABLES_ONLY, readInfo.out());
		if (block == &tables)
			EXPECT_EQ(result, N_OK);
		else
			EXPECT_TRUE(result == N_E_FILE_FORMAT && LastErrorIs(N_E_FILE_FORMAT, "WSQ EOI marker not found", nullptr));
	}

	// Kept coefficients: one per pixel, in the 64 subbands.
	KitTest::OwnedHandle keptInfo, loaded;
	ASSERT_EQ(NImageCreateFromMemory(full.p, full.size, Wsq(), WSQ_KEEP_COEFFICIENTS, nullptr, keptInfo.out(), loaded.out()),
		N_OK);
	// A null buffer with length 0 asks for the number of values, 128 * 112 = 14336. A buffer that
	// is too short, such as the 10 below, is an error and does not get a partial copy.
	ASSERT_EQ(WsqInfoGetCoefficients(keptInfo.get(), nullptr, 0), 128 * 112);
	std::vector<NInt16> coefficients(128 * 112);
	EXPECT_EQ(WsqInfoGetCoefficients(keptInfo.get(), coefficients.data(), 10), N_E_ARGUMENT);
	ASSERT_EQ(WsqInfoGetCoefficients(keptInfo.get(), coefficients.data(), 128 * 112), 128 * 112);
	// At least one coefficient must differ from zero, otherwise a buffer that was never filled
	// would pass.
	EXPECT_NE(std::count(coefficients.begin(), coefficients.end(), 0), 128 * 112);
	WsqSubband subbands[64];
	ASSERT_EQ(WsqInfoGetSubbands(keptInfo.get(), subbands, 64), 64);
	// The subbands cover the image exactly, so their areas add up to the number of coefficients.
	long area = 0;
	for (const WsqSubband &s : subbands) area += static_cast<long>(s.width) * s.height;
	EXPECT_EQ(area, 128 * 112);
	double binWidths[64];
	ASSERT_EQ(WsqInfoGetBinWidths(keptInfo.get(), binWidths, 64), 64);
	// The lowest subband is coded whatever its variance, so its bin width is positive for any
	// image.
	EXPECT_GT(binWidths[0], 0);
	EXPECT_EQ(WsqInfoGetZeroBinWidths(keptInfo.get(), nullptr, 0), 64);

	// An info without kept coefficients has none to give.
	EXPECT_EQ(WsqInfoGetCoefficients(info.get(), nullptr, 0), 0);
}

// An info read from one file is used to save another image. SOURCE must survive the trip, while
// the old PPI of 1000 must give way to the new image's 499.6, rounded to 500.
TEST(WsqFormat, ExtraCommentEntriesAreKeptAndPpiComesFromTheImage)
{
	KitTest::OwnedHandle comment;
	ASSERT_EQ(NistComCreate(0, comment.out()), N_OK);
	NInt index = 0;
	NistComAdd(comment.get(), "PPI", &index);
	NistComSetValueInt32(comment.get(), index, 1000);
	NistComAdd(comment.get(), "SOURCE", &index);
	NistComSetValue(comment.get(), index, "scanner7", -1);
	// The first stream is made by the test's own Encode, with a comment that holds both entries,
	// so the reader's resolution of 1000 can only come from there.
	const std::vector<uint8_t> scanned = Encode(RidgeImage(100, 100), 0.75, comment.get());
	KitTest::OwnedHandle info, read;
	ASSERT_EQ(NImageCreateFromMemory(scanned.data(), scanned.size(), Wsq(), 0, nullptr, info.out(), read.out()), N_OK);
	NFloat resolution = 0;
	NImageGetHorzResolution(read.get(), &resolution);
	EXPECT_EQ(resolution, 1000);

	KitTest::OwnedHandle image;
	image.reset(ToImage(RidgeImage(100, 100), 499.6f));
	Block saved;
	ASSERT_EQ(NImageSaveToMemory(image.get(), Wsq(), info.get(), 0, &saved.p, &saved.size), N_OK);
	const std::vector<uint8_t> bytes = saved.Bytes();
	// The comment lies in the stream as plain text, so it can be searched for directly. Building
	// the string from a range keeps the zero bytes of the binary segments instead of stopping at
	// the first one.
	const std::string text(bytes.begin(), bytes.end());
	const size_t ppi = text.find("PPI 500\n"), rate = text.find("WSQ_BITRATE 0.750000\n");
	const size_t source = text.find("SOURCE scanner7");
	EXPECT_NE(ppi, std::string::npos);
	EXPECT_EQ(text.find("PPI 1000"), std::string::npos);
	ASSERT_NE(rate, std::string::npos);
	ASSERT_NE(source, std::string::npos);
	// The standard entries come first and the caller's follow, so the rate must stand before
	// SOURCE.
	EXPECT_LT(rate, source);
}

TEST(WsqFormat, HostileStreamsFailWithoutAnImage)
{
	KitTest::OwnedHandle image;
	image.reset(ToImage(RidgeImage(100, 100)));
	Block stream;
	ASSERT_EQ(NImageSaveToWsqMemory(image.get(), 0.75f, &stream.p, &stream.size), N_OK);
	const std::vector<uint8_t> good = stream.Bytes();
	// The cuts fall right after the start marker, near the beginning, in the middle, and 3 bytes
	// before the end, which removes the two-byte end marker and one byte of data.
	for (size_t cut : {size_t{2}, size_t{40}, good.size() / 2, good.size() - 3})
	{
		// The handle starts as a non-null dummy, so finding it null afterwards proves that the
		// failing call cleared it.
		HNImage hImage = reinterpret_cast<HNImage>(1);
		const std::vector<uint8_t> truncated(good.begin(), good.begin() + cut);
		// Only a negative result is asked for, since the code may depend on where the cut falls.
		EXPECT_LT(NImageCreateFromWsqMemory(truncated.data(), truncated.size(), &hImage), 0) << cut;
		EXPECT_EQ(hImage, nullptr);
	}
	// A frame of 0 x 0 pixels.
	std::vector<uint8_t> empty = good;
	const auto segments = Segments(good);
	for (const Segment &s : segments)
		if (s.marker == 0xFFA2) std::memset(&empty[s.offset + 6], 0, 4);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromWsqMemory(empty.data(), empty.size(), &hImage), N_E_FILE_FORMAT);
	EXPECT_EQ(hImage, nullptr);
	EXPECT_EQ(NImageCreateFromWsqMemory(good.data(), good.size(), nullptr), N_E_ARGUMENT_NULL);
}

// A blank capture saved by the writer loads back as the same flat image:
// its coefficients are all zero, so its blocks are nearly empty.
TEST(WsqFormat, FlatImagesRoundTrip)
{
	// The sides differ in the second pair so that a mix-up of width and height would show.
	for (const auto &[width, height] : {std::pair<int, int>{1024, 1024}, {2048, 1536}})
	{
		SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
		GrayImage flat;
		flat.width = width;
		flat.height = height;
		flat.pixels.assign(static_cast<size_t>(width) * height, 77);
		KitTest::OwnedHandle image;
		image.reset(ToImage(flat));
		Block stream;
		ASSERT_EQ(NImageSaveToWsqMemory(image.get(), 0.75f, &stream.p, &stream.size), N_OK);
		// At 1024 x 1024 that is less than one byte per thousand pixels, tables and comment
		// included.
		EXPECT_LT(stream.size, 1024u);
		KitTest::OwnedHandle loaded;
		ASSERT_EQ(NImageCreateFromWsqMemory(stream.p, stream.size, loaded.out()), N_OK)
			<< KitTest::ErrorMessage(NErrorGetLast());
		// The match is exact although the format is lossy: normalisation turns a flat image into
		// zeros and a mean of 77, and the mean is stored without loss as 7700 with scale 2.
		EXPECT_TRUE(FromImage(loaded.get()).pixels == flat.pixels);
	}
}

// A file cut inside its blocks and closed with an end-of-image marker
// decodes, the coefficients it lost reading as zero: the check that the
// block data can describe the frame leaves real files alone.
TEST(WsqFormat, FileCutInsideItsBlocksDecodesWithTheRestZero)
{
	const std::vector<uint8_t> good = Encode(RidgeImage(200, 180), 0.75);
	size_t firstBlock = 0;
	for (const Segment &s : Segments(good))
		if (s.marker == 0xFFA3 && firstBlock == 0) firstBlock = s.offset;
	ASSERT_GT(firstBlock, 0u);
	// Both lengths are counted from the start of the first block segment, so they include its
	// header: first 64 bytes, then a third of what is left of the file.
	for (size_t keep : {size_t{64}, (good.size() - firstBlock) / 3})
	{
		SCOPED_TRACE(keep);
		std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(firstBlock + keep));
		// 0xFF 0xA1 is the end-of-image marker. It makes the difference from the truncated streams
		// above, which lack it and must fail.
		cut.insert(cut.end(), {0xFF, 0xA1});
		KitTest::OwnedHandle loaded;
		ASSERT_EQ(NImageCreateFromWsqMemory(cut.data(), cut.size(), loaded.out()), N_OK);
		NUInt32 width = 0, height = 0;
		NImageGetWidth(loaded.get(), &width);
		NImageGetHeight(loaded.get(), &height);
		// The sides come from the frame header ahead of the cut, so they must be complete however
		// much block data is lost.
		EXPECT_EQ(width, 200u);
		EXPECT_EQ(height, 180u);
	}
}

}

} // namespace WsqFormatCases
