// Lossless JPEG streams written by independent encoders (dcmtk's dcmcjpeg
// with every predictor and point transforms, gdcm's default), read through
// the registered JPEG format and compared with the pixels they were made
// from.  Neither tool writes restart intervals; those are covered by the
// hand-made streams of the decoder's own tests.

#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NImageLoadSave.h>
#include <NJpegFormat.h>
#include <NMemory.h>
#include <NPixelFormat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace JpegForeignLosslessCases
{

namespace
{

using CodecTest::Bytes;
using CodecTest::RunTool;
using CodecTest::ScratchFolder;

const std::string samples = "/usr/share/doc/opencv-doc/examples/data/";

// The netpbm body: the last width x height x channels samples, big-endian
// when they take two bytes.
std::vector<NUInt16> PnmSamples(const Bytes &pnm, size_t count, size_t sampleBytes)
{
	std::vector<NUInt16> values(count);
	const size_t start = pnm.size() - count * sampleBytes;
	for (size_t i = 0; i < count; i++)
	{
		const NByte *p = pnm.data() + start + i * sampleBytes;
		values[i] = sampleBytes == 2 ? static_cast<NUInt16>(p[0] << 8 | p[1]) : p[0];
	}
	return values;
}

// The image's samples in row order, without row padding.
std::vector<NUInt16> ImageSamples(HNImage hImage, size_t channels, size_t sampleBytes)
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetStride(hImage, &stride);
	NImageGetPixels(hImage, &pPixels);
	std::vector<NUInt16> values;
	for (NUInt32 y = 0; y < height; y++)
	{
		const NByte *row = static_cast<const NByte *>(pPixels) + y * stride;
		for (size_t i = 0; i < width * channels; i++)
		{
			NUInt16 value = row[i];
			if (sampleBytes == 2) std::memcpy(&value, row + i * 2, 2);
			values.push_back(value);
		}
	}
	return values;
}

struct Source
{
	const char *name;
	const char *command; // ImageMagick options making the netpbm file
	NPixelFormat pixelFormat;
	size_t channels, sampleBytes;
};

// The format reads 8 bits per sample: a 16-bit stream keeps its high byte.

const Source sources[] = {
	{"grey8.pgm", "graf1.png -resize 67x45! -colorspace Gray -depth 8", npfGrayscale, 1, 1},
	{"grey16.pgm", "box.png -resize 67x45! -colorspace Gray -depth 16", npfGrayscale, 1, 2},
	{"colour.ppm", "baboon.jpg -resize 67x45! -depth 8", npfRgb, 3, 1},
};

void ExpectReadsAsItsSource(const ScratchFolder &folder, const Source &source, const std::string &encode, int pointTransform)
{
	SCOPED_TRACE(source.name + (" " + encode));
	ASSERT_TRUE(RunTool(encode));
	ASSERT_TRUE(RunTool("gdcmraw -i " + folder.Path("lossless.dcm") + " -o " + folder.Path("stream.jpg")));
	const Bytes stream = CodecTest::ReadFileBytes(folder.Path("stream.jpg"));
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFormatGetJpeg(&hFormat), N_OK);
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromMemory(stream.data(), stream.size(), hFormat, 0, nullptr, nullptr, image.out()), N_OK);
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NImageGetPixelFormat(image.get(), &pixelFormat);
	NImageGetWidth(image.get(), &width);
	NImageGetHeight(image.get(), &height);
	ASSERT_EQ(pixelFormat, source.pixelFormat);
	ASSERT_EQ(width, 67u);
	ASSERT_EQ(height, 45u);
	std::vector<NUInt16> expected = PnmSamples(CodecTest::ReadFileBytes(folder.Path(source.name)),
		size_t{67} * 45 * source.channels, source.sampleBytes);
	const int toEightBits = source.sampleBytes == 2 ? 8 : 0;
	for (NUInt16 &value : expected)
		value = static_cast<NUInt16>((value >> pointTransform << pointTransform) >> toEightBits);
	const std::vector<NUInt16> ours = ImageSamples(image.get(), source.channels, 1);
	size_t first = 0;
	while (first < expected.size() && first < ours.size() && ours[first] == expected[first]) first++;
	EXPECT_TRUE(ours == expected) << "first difference at sample " << first;
}

TEST(JpegForeignLossless, EveryPredictorReadsBitExactly)
{
	ScratchFolder folder;
	for (const Source &source : sources)
	{
		ASSERT_TRUE(RunTool("convert " + samples + source.command + " " + folder.Path(source.name)));
		ASSERT_TRUE(RunTool("gdcmimg " + folder.Path(source.name) + " " + folder.Path("plain.dcm")));
		const std::string plain = folder.Path("plain.dcm"), lossless = folder.Path("lossless.dcm");
		for (int predictor = 1; predictor <= 7; predictor++)
			ExpectReadsAsItsSource(folder, source,
				"dcmcjpeg +el +sv " + std::to_string(predictor) + " " + plain + " " + lossless, 0);
		ExpectReadsAsItsSource(folder, source, "dcmcjpeg +el +sv 5 +pt 2 " + plain + " " + lossless, 2);
		ExpectReadsAsItsSource(folder, source, "gdcmconv --jpeg " + plain + " " + lossless, 0);
	}
}

// Our own lossless files, wrapped as DICOM by gdcmimg, decode to the same
// samples in gdcm and in dcmtk, whose decoders want DC (class 0) tables.
TEST(JpegForeignLossless, OurFilesDecodeBitExactlyInGdcmAndDcmtk)
{
	ScratchFolder folder;
	const struct
	{
		const char *name;
		const char *command;
		size_t channels;
	} images[] = {
		{"grey", "graf1.png -resize 67x45! -colorspace Gray -depth 8", 1},
		{"colour", "baboon.jpg -resize 67x45! -depth 8 -type TrueColor", 3},
	};
	for (const auto &source : images)
	{
		SCOPED_TRACE(source.name);
		const std::string png = folder.Path(std::string(source.name) + ".png");
		ASSERT_TRUE(RunTool("convert " + samples + source.command + " " + png));
		KitTest::OwnedHandle image;
		ASSERT_EQ(NImageCreateFromFileA(png.c_str(), nullptr, 0, nullptr, image.out()), N_OK);
		// gdcmimg picks its reader by the file name, so the lossless file is
		// named as a JPEG one.
		const std::string jpl = folder.Path("ours.jpg"), dcm = folder.Path("ours.dcm");
		ASSERT_EQ(NImageSaveToLosslessJpegFileA(image.get(), jpl.c_str()), N_OK);
		ASSERT_TRUE(RunTool("gdcmimg " + jpl + " " + dcm));
		const std::vector<NUInt16> ours = ImageSamples(image.get(), source.channels, 1);
		const std::string pnm = folder.Path(source.channels == 1 ? "decoded.pgm" : "decoded.ppm");
		for (const std::string &decode : {"gdcmconv --raw " + dcm + " " + folder.Path("decoded.dcm"),
				 "dcmdjpeg " + dcm + " " + folder.Path("decoded.dcm")})
		{
			SCOPED_TRACE(decode);
			ASSERT_TRUE(RunTool(decode));
			ASSERT_TRUE(RunTool("dcm2pnm " + folder.Path("decoded.dcm") + " " + pnm));
			EXPECT_TRUE(PnmSamples(CodecTest::ReadFileBytes(pnm), ours.size(), 1) == ours);
		}
	}
}

// Files the kit wrote before with class-1 tables still load.
TEST(JpegForeignLossless, ClassOneTablesStillLoad)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreate(npfRgb, 5, 4, 0, 0, image.out()), N_OK);
	for (NInt y = 0; y < 4; y++)
		for (NInt x = 0; x < 5; x++)
		{
			const NByte rgb[3] = {static_cast<NByte>(x * 40), static_cast<NByte>(y * 60), static_cast<NByte>(x + y)};
			NImageSetPixel(image.get(), x, y, rgb, 3);
		}
	void *pBuffer = nullptr;
	NSizeType size = 0;
	ASSERT_EQ(NImageSaveToLosslessJpegMemory(image.get(), &pBuffer, &size), N_OK);
	Bytes file(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	// Every DHT table byte: class 0 as written, then turned into class 1.
	size_t tables = 0;
	for (size_t i = 0; i + 4 < file.size(); i++)
		if (file[i] == 0xFF && file[i + 1] == 0xC4)
		{
			EXPECT_EQ(file[i + 4] >> 4, 0) << "table " << tables;
			file[i + 4] = static_cast<NByte>(file[i + 4] | 0x10);
			tables++;
		}
	EXPECT_EQ(tables, 3u);
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFormatGetJpeg(&hFormat), N_OK);
	KitTest::OwnedHandle loaded;
	ASSERT_EQ(NImageCreateFromMemory(file.data(), file.size(), hFormat, 0, nullptr, nullptr, loaded.out()), N_OK);
	EXPECT_EQ(ImageSamples(loaded.get(), 3, 1), ImageSamples(image.get(), 3, 1));
}

} // namespace

} // namespace JpegForeignLosslessCases
