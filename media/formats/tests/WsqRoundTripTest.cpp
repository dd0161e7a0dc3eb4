// Encoding and decoding real and fingerprint-like grey images: quality
// against the bit rate, stream size, stream structure and stability.

#include "WsqTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace WsqRoundTripCases
{

namespace {

using namespace WsqTest;

TEST(WsqRoundTrip, QualityRisesWithTheBitRateAndSizeFollowsIt)
{
	const GrayImage image = RidgeImage(500, 500);
	double previousPsnr = 0;
	for (double rate : {0.3, 0.75, 1.5, 2.25, 4.0})
	{
		const std::vector<uint8_t> stream = Encode(image, rate);
		const Decoded decoded = Decode(stream);
		ASSERT_EQ(decoded.result, N_OK) << rate;
		ASSERT_EQ(decoded.width, image.width);
		ASSERT_EQ(decoded.height, image.height);
		const double psnr = Psnr(image.pixels, decoded.pixels);
		// Every step up in rate must gain more than 1 dB over the one before. The start value of 0
		// makes the first check a formality.
		EXPECT_GT(psnr, previousPsnr + 1) << rate;
		// The rate model of the bin widths undershoots at low rates.
		const double sizeRatio = stream.size() / (rate * image.width * image.height / 8);
		// The rate is in bits per pixel, so at 0.75 a 500 x 500 image aims at 187500 / 8 = 23437.5
		// bytes, and about 14063 to 25781 bytes pass.
		EXPECT_GT(sizeRatio, 0.6) << rate;
		EXPECT_LT(sizeRatio, 1.1) << rate;
		previousPsnr = psnr;
	}
	// After the loop this is the quality at the highest rate, 4.0.
	EXPECT_GT(previousPsnr, 39);
}

TEST(WsqRoundTrip, SampleImagesKeepTheirQuality)
{
	struct Case
	{
		const char *name;
		double rate;
		double minPsnr;
	};
	// The floors differ by image because detail costs bits: at the same rate box.png is allowed a
	// much lower PSNR than graf1.png.
	for (const Case &c : {Case{"box.png", 0.75, 22}, Case{"box.png", 2.25, 29}, Case{"graf1.png", 0.75, 32},
			 Case{"graf1.png", 2.25, 38.5}, Case{"HappyFish.jpg", 0.75, 26}, Case{"HappyFish.jpg", 2.25, 31}})
	{
		const GrayImage image = SampleImage(c.name);
		// An empty image means the sample did not load, and stopping here keeps that apart from a
		// codec failure.
		ASSERT_FALSE(image.pixels.empty()) << c.name;
		const std::vector<uint8_t> stream = Encode(image, c.rate);
		const Decoded decoded = Decode(stream);
		ASSERT_EQ(decoded.result, N_OK) << c.name;
		EXPECT_GT(Psnr(image.pixels, decoded.pixels), c.minPsnr) << c.name << " at " << c.rate;
		EXPECT_LT(stream.size(), c.rate * image.width * image.height / 8 * 1.1) << c.name;
	}
}

TEST(WsqRoundTrip, SegmentsHaveTheirFixedLengthsInOrder)
{
	// Width and height differ so that swapping them in the frame header would show.
	const std::vector<uint8_t> stream = Encode(RidgeImage(120, 110), 0.75);
	const std::vector<Segment> segments = Segments(stream);
	// Three blocks follow two Huffman tables: the third block has no table segment of its own
	// before it and uses one already sent.
	const std::vector<uint16_t> markers = {0xFFA0, 0xFFA4, 0xFFA5, 0xFFA2, 0xFFA6, 0xFFA3, 0xFFA6, 0xFFA3, 0xFFA3, 0xFFA1};
	ASSERT_EQ(segments.size(), markers.size());
	for (size_t i = 0; i < markers.size(); i++) EXPECT_EQ(segments[i].marker, markers[i]) << i;
	// Lengths include their own two bytes: 58 is 2 + 56, 389 is 2 + 3 + 64 * 6, 17 is 2 + 15, and
	// a block header is 2 plus one selector byte.
	EXPECT_EQ(segments[1].length, 58);
	EXPECT_EQ(segments[2].length, 389);
	EXPECT_EQ(segments[3].length, 17);
	for (size_t i : {5u, 7u, 8u}) EXPECT_EQ(segments[i].length, 3);
	// Frame header: black, white, height, width, then the encoder number.
	const uint8_t *frame = stream.data() + segments[3].offset + 4;
	EXPECT_EQ(frame[0], 0);
	EXPECT_EQ(frame[1], 255);
	EXPECT_EQ((frame[2] << 8) | frame[3], 110);
	EXPECT_EQ((frame[4] << 8) | frame[5], 120);
	EXPECT_EQ(frame[12], 2);
	// Bin centre 0.44 at scale 2.
	const uint8_t *quantization = stream.data() + segments[2].offset + 4;
	EXPECT_EQ(quantization[0], 2);
	EXPECT_EQ((quantization[1] << 8) | quantization[2], 44);
	// Subbands 60..63 are never coded.
	for (int i = 3 + 60 * 6; i < 3 + 64 * 6; i++) EXPECT_EQ(quantization[i], 0) << i;
}

TEST(WsqRoundTrip, CommentIsTheFirstTableSegment)
{
	HNistCom hComment = nullptr;
	ASSERT_EQ(NistComCreate(0, &hComment), N_OK);
	ASSERT_EQ(NistComAdd(hComment, "PPI", nullptr), N_OK);
	// Index 1 is the PPI entry just added, as entry 0 is the NIST_COM line that holds the count.
	ASSERT_EQ(NistComSetValueInt32(hComment, 1, 500), N_OK);
	const std::vector<uint8_t> stream = Encode(RidgeImage(96, 96), 0.75, hComment);
	// Freed before the first ASSERT on the stream, which could otherwise return and leak it.
	NObjectFree(hComment);
	const std::vector<Segment> segments = Segments(stream);
	ASSERT_GE(segments.size(), 2u);
	EXPECT_EQ(segments[1].marker, 0xFFA8);
	EXPECT_EQ(segments[1].length, 19 + 2);
	// The text starts after SOI, the marker and the length, two bytes each, and its 19 bytes end
	// at 25.
	EXPECT_EQ(std::string(stream.begin() + 6, stream.begin() + 25), "NIST_COM 2\nPPI 500\n");
	const Decoded decoded = Decode(stream);
	ASSERT_EQ(decoded.result, N_OK);
	EXPECT_EQ(decoded.nistComCount, 2);
}

TEST(WsqRoundTrip, SmallAndOddSizesDecode)
{
	// 96 is the smallest side the decoder takes. An odd side splits into unequal halves, 97 into
	// 49 and 48, so these sizes exercise the rounding in the subband sizes.
	for (const auto &size : {std::pair{96, 96}, std::pair{97, 96}, std::pair{100, 131}, std::pair{255, 97}})
	{
		const GrayImage image = RidgeImage(size.first, size.second);
		const Decoded decoded = Decode(Encode(image, 2.25));
		ASSERT_EQ(decoded.result, N_OK) << size.first << "x" << size.second;
		EXPECT_GT(Psnr(image.pixels, decoded.pixels), 30) << size.first << "x" << size.second;
	}
}

TEST(WsqRoundTrip, DecodingIsRepeatableAndReencodingIsStable)
{
	const GrayImage image = RidgeImage(300, 260);
	const std::vector<uint8_t> stream = Encode(image, 0.75);
	const Decoded first = Decode(stream), second = Decode(stream);
	ASSERT_EQ(first.result, N_OK);
	EXPECT_EQ(first.pixels, second.pixels);
	EXPECT_EQ(Encode(image, 0.75), stream);

	// Copying the source keeps its width and height; only the pixels are replaced.
	GrayImage decoded = image;
	decoded.pixels = first.pixels;
	const std::vector<uint8_t> again = Encode(decoded, 0.75);
	const Decoded third = Decode(again);
	ASSERT_EQ(third.result, N_OK);
	// A decoded image has lost what the quantiser removes; coding it again
	// loses little more.
	EXPECT_GT(Psnr(first.pixels, third.pixels), 38);
	EXPECT_NEAR(static_cast<double>(again.size()) / stream.size(), 1.0, 0.1);
}

TEST(WsqRoundTrip, ConstantImageDecodesToItsValue)
{
	// A flat image has nothing left once its mean is removed, so even at 0.75 bits per pixel the
	// result must match exactly, at both ends of the range too.
	for (uint8_t value : {0, 100, 255})
	{
		GrayImage image;
		image.width = 128;
		image.height = 100;
		image.pixels.assign(128 * 100, value);
		const Decoded decoded = Decode(Encode(image, 0.75));
		ASSERT_EQ(decoded.result, N_OK) << int(value);
		EXPECT_EQ(decoded.pixels, image.pixels) << int(value);
	}
}

TEST(WsqRoundTrip, TablesOnlyAndImageOnlyStreamsCombine)
{
	const GrayImage image = RidgeImage(128, 128);
	Wsq::EncodeSettings tablesOnly, imageOnly;
	tablesOnly.writeImage = false;
	imageOnly.writeTables = false;
	Wsq::ByteSink tablesSink, imageSink;
	ASSERT_EQ(Wsq::EncodeGray(image.pixels.data(), 128, 128, 128, tablesOnly, tablesSink), N_OK);
	ASSERT_EQ(Wsq::EncodeGray(image.pixels.data(), 128, 128, 128, imageOnly, imageSink), N_OK);

	Wsq::Tables tables;
	// Both streams feed the same tables object, so the tables must be read first. DecodeImage then
	// goes on from where ReadHeaders left imageSource.
	ASSERT_EQ(Wsq::InitTables(tables), N_OK);
	Wsq::ByteSource tablesSource(tablesSink.Data(), tablesSink.Size());
	// EXPECT is used from here to DisposeTables because an ASSERT could return early and skip the
	// cleanup.
	EXPECT_EQ(Wsq::ReadHeaders(tablesSource, tables, true), N_OK);
	Wsq::ByteSource imageSource(imageSink.Data(), imageSink.Size());
	EXPECT_EQ(Wsq::ReadHeaders(imageSource, tables, false), N_OK);
	Wsq::DecodedImage decoded;
	EXPECT_EQ(Wsq::DecodeImage(imageSource, tables, Wsq::defaultMaxPixels, decoded), N_OK);
	Wsq::DisposeTables(tables);

	// The split streams were written with the default rate of EncodeSettings, so the comparison
	// relies on that default matching 0.75.
	const std::vector<uint8_t> whole = Encode(image, 0.75);
	const Decoded expected = Decode(whole);
	ASSERT_EQ(expected.result, N_OK);
	ASSERT_NE(decoded.pPixels, nullptr);
	EXPECT_EQ(std::vector<uint8_t>(decoded.pPixels, decoded.pPixels + 128 * 128), expected.pixels);
}

}

} // namespace WsqRoundTripCases
