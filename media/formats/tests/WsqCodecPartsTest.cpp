// The pieces of the WSQ codec: tree geometry, normalisation, quantisation,
// the symbol alphabet, scaled values and Huffman tables.

#include "WsqTestSupport.h"
#include "wsq/WsqGeometry.h"
#include "wsq/WsqHuffman.h"
#include "wsq/WsqQuantizer.h"

#include <KitTest.h>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace WsqCodecPartsCases
{

namespace {

using namespace Wsq;

// The expected sizes follow from halving a side level by level. A side of 96 divides evenly down
// to the smallest subbands: 96 / 16 = 6 for node 20 and 96 / 32 = 3 for subbands 0 to 3.
TEST(WsqGeometry, NodeAndSubbandSizes)
{
	Tree tree;
	BuildTree(96, 96, tree);
	EXPECT_EQ(tree.nodes[20].width, 6);
	EXPECT_EQ(tree.nodes[20].height, 6);
	for (int k = 0; k < 4; k++)
	{
		EXPECT_EQ(tree.subbands[k].width, 3) << k;
		EXPECT_EQ(tree.subbands[k].height, 3) << k;
	}

	// An odd side shows who gets the spare column: 97 splits into 49 for node 1 and 48 for node 2.
	BuildTree(97, 96, tree);
	EXPECT_EQ(tree.nodes[1].width, 49);
	EXPECT_EQ(tree.nodes[2].width, 48);

	// 100 halves to 50 and then to 25, so node 6 has an odd width and its parts differ, 12 and 13.
	// With an even width both parts would be equal and the order of the halves could not be seen.
	BuildTree(100, 100, tree);
	EXPECT_EQ(tree.nodes[6].width, 25);
	// Node 6 is split with its rows inverted: the high (smaller) half first.
	EXPECT_EQ(tree.nodes[12].width, 12);
	EXPECT_EQ(tree.nodes[13].width, 13);
	EXPECT_EQ(tree.nodes[14].width, 12);
	EXPECT_EQ(tree.nodes[15].width, 13);
}

// The sizes mix even and odd sides and include 65535, the longest side the encoder accepts, next
// to 96, the shortest. BuildTree has to give 64 non-empty rectangles inside the image for each of
// them.
TEST(WsqGeometry, SubbandsTileTheImage)
{
	for (auto [width, height] : {std::pair{96, 96}, std::pair{97, 101}, std::pair{500, 333}, std::pair{65535, 96}})
	{
		Tree tree;
		BuildTree(width, height, tree);
		int64_t area = 0;
		for (const Rect &r : tree.subbands)
		{
			ASSERT_GT(r.width, 0);
			ASSERT_GT(r.height, 0);
			ASSERT_LE(r.x + r.width, width);
			ASSERT_LE(r.y + r.height, height);
			// A gap between subbands lowers this sum and an overlap raises it, so it is compared
			// with the area of the whole image.
			area += int64_t{r.width} * r.height;
		}
		EXPECT_EQ(area, int64_t{width} * height) << width << "x" << height;
		// The coded blocks: node 5, node 1 less node 5, nodes 2 and 3.
		int64_t blocks[blockCount] = {};
		// blockFirstSubband is read at b + 1, so it needs blockCount + 1 entries, the last one
		// being the end of the last block.
		for (int b = 0; b < blockCount; b++)
			for (int k = blockFirstSubband[b]; k < blockFirstSubband[b + 1]; k++)
				blocks[b] += int64_t{tree.subbands[k].width} * tree.subbands[k].height;
		const auto areaOf = [&](int node) { return int64_t{tree.nodes[node].width} * tree.nodes[node].height; };
		EXPECT_EQ(blocks[0], areaOf(5));
		EXPECT_EQ(blocks[1], areaOf(1) - areaOf(5));
		EXPECT_EQ(blocks[2], areaOf(2) + areaOf(3));
	}
}

// The scale comes from the largest distance to the mean, which is then mapped to 128. Here the
// mean is 99 * 255 / 100 = 252.45 and the single black pixel lies farthest from it, so rescale is
// 252.45 / 128 and that pixel becomes -128.
TEST(WsqQuantizer, NormalisationShiftsByTheMeanAndScalesByTheSpread)
{
	std::vector<uint8_t> pixels(100, 255);
	pixels[37] = 0;
	std::vector<double> image(100);
	double mean = 0, rescale = 0;
	Normalize(pixels.data(), 10, 10, 10, image.data(), &mean, &rescale);
	EXPECT_DOUBLE_EQ(mean, 252.45);
	EXPECT_DOUBLE_EQ(rescale, 252.45 / 128);
	EXPECT_DOUBLE_EQ(image[37], -252.45 / rescale);

	// A flat image has no spread. Rescale must then be 1 and not 0, or each pixel would become 0 /
	// 0.
	std::vector<uint8_t> flat(100, 77);
	Normalize(flat.data(), 10, 10, 10, image.data(), &mean, &rescale);
	EXPECT_EQ(mean, 77);
	EXPECT_EQ(rescale, 1);
	for (double v : image) EXPECT_EQ(v, 0);
}

// Only subbands 0 to 3 get a bin width; a width of 0 marks a subband as not coded and it adds
// nothing to the output. The count is therefore 4 * 3 * 3 = 36, all of it in block 0.
TEST(WsqQuantizer, QuantisationSaturatesAndSkipsUncodedSubbands)
{
	Tree tree;
	BuildTree(96, 96, tree);
	std::vector<double> image(96 * 96, 0.0);
	const Rect &first = tree.subbands[0];
	// The first subband is three wide, so these three values fill its top row and come out as the
	// first three coefficients. The first two lie outside the int16_t range and must stop at its
	// ends instead of wrapping round.
	image[first.y * 96 + first.x] = 40000;
	image[first.y * 96 + first.x + 1] = -40000;
	image[first.y * 96 + first.x + 2] = 2.5; // (2.5 - 0.6) / 1 + 1 = 2.9
	QuantizationTable table = {};
	for (int k = 0; k < 4; k++)
	{
		table.binWidths[k] = 1;
		table.zeroBinWidths[k] = 1.2;
	}
	// The buffer has room for one coefficient per pixel, the most that Quantize could write if all
	// subbands were coded.
	std::vector<int16_t> coefficients(96 * 96);
	NSizeType count = 0, blocks[blockCount];
	ASSERT_EQ(Quantize(image.data(), 96, tree, table, coefficients.data(), &count, blocks), N_OK);
	EXPECT_EQ(count, 36u);
	EXPECT_EQ(blocks[0], 36u);
	EXPECT_EQ(blocks[1], 0u);
	EXPECT_EQ(coefficients[0], 32767);
	EXPECT_EQ(coefficients[1], -32768);
	// The fraction of 2.9 is cut off, not rounded, so the result is 2 and not 3.
	EXPECT_EQ(coefficients[2], 2);
}

// Subbands 0, 1 and 3 have variances of 0.5, 0.5 and 1.0 and still get a bin width, while from
// subband 4 on a variance of 1.0 gives width 0 and 50 gives a positive one. Dequantize and
// Quantize rely on the same rule that width 0 means not coded.
TEST(WsqQuantizer, LowVarianceSubbandsAreNotCodedButTheLowestAlwaysAre)
{
	double variances[codedSubbandCount];
	for (int k = 0; k < codedSubbandCount; k++) variances[k] = k % 2 ? 1.0 : 50.0;
	variances[0] = variances[1] = 0.5;
	QuantizationTable table;
	ChooseBinWidths(variances, 0.75, table);
	for (int k = 0; k < 4; k++) EXPECT_GT(table.binWidths[k], 0) << k;
	for (int k = 4; k < codedSubbandCount; k++) EXPECT_EQ(table.binWidths[k] == 0, k % 2 == 1) << k;
	for (int k = 0; k < subbandCount; k++) EXPECT_DOUBLE_EQ(table.zeroBinWidths[k], 1.2 * table.binWidths[k]);
	// The subbands past codedSubbandCount have no variance in the input, so their widths must be
	// set to 0 explicitly.
	for (int k = codedSubbandCount; k < subbandCount; k++) EXPECT_EQ(table.binWidths[k], 0);
	EXPECT_EQ(table.binCenter, 0.44);
}

// A positive value q becomes (q - binCenter) * binWidth + zeroBinWidth / 2: for 3 that is 2.56 * 2
// + 1.2 = 6.32. Negative values mirror this, so -1 gives -0.56 * 2 - 1.2 = -2.32, and 0 stays
// exactly 0.
TEST(WsqQuantizer, DequantisationCentresValuesInTheirBins)
{
	Tree tree;
	BuildTree(96, 96, tree);
	QuantizationTable table = {};
	table.binCenter = 0.44;
	table.binWidths[0] = 2;
	table.zeroBinWidths[0] = 2.4;
	const int16_t coefficients[3] = {3, -1, 0};
	std::vector<double> image(96 * 96, 0.0);
	Dequantize(coefficients, 3, 96, tree, table, image.data());
	EXPECT_NEAR(image[0], 6.32, 1e-12);
	EXPECT_NEAR(image[1], -2.32, 1e-12);
	EXPECT_EQ(image[2], 0);
}

// One call of the ForEachSymbol callback: a Huffman symbol and the raw bits that follow it.
// extraCount is in bits, 0, 8 or 16 in these tests. The defaulted comparison lets whole vectors be
// compared in one EXPECT_EQ.
struct Emitted
{
	int symbol;
	uint32_t extra;
	int extraCount;
	bool operator==(const Emitted &) const = default;
};

// Collects the symbols in the order they are emitted, so a test checks their sequence as well as
// their values.
std::vector<Emitted> SymbolsOf(const std::vector<int16_t> &coefficients)
{
	std::vector<Emitted> emitted;
	ForEachSymbol(coefficients.data(), coefficients.size(),
		[&](NInt32 symbol, NUInt32 extra, int count) { emitted.push_back({symbol, extra, count}); });
	return emitted;
}

// Values from -73 to 74 are a single symbol, 180 + value: 74 gives 254 and -73 gives 107. Beyond
// that an escape symbol picks the sign and the size, and the magnitude follows in 8 bits, or in 16
// once it passes 255.
TEST(WsqHuffman, SymbolAlphabet)
{
	EXPECT_EQ(SymbolsOf({74}), (std::vector<Emitted>{{254, 0, 0}}));
	EXPECT_EQ(SymbolsOf({-73}), (std::vector<Emitted>{{107, 0, 0}}));
	EXPECT_EQ(SymbolsOf({-74}), (std::vector<Emitted>{{102, 74, 8}}));
	EXPECT_EQ(SymbolsOf({75}), (std::vector<Emitted>{{101, 75, 8}}));
	EXPECT_EQ(SymbolsOf({256}), (std::vector<Emitted>{{103, 256, 16}}));
	// The magnitude 32768 does not fit int16_t, so it has to be worked out in a wider type before
	// it is emitted.
	EXPECT_EQ(SymbolsOf({-32768}), (std::vector<Emitted>{{104, 32768, 16}}));
	// Runs of zeros up to 100 are their own symbol; longer ones carry the length in 8 or 16 bits.
	// The parentheses matter here: they make a vector of 100 zeros, where braces would make one of
	// two elements.
	EXPECT_EQ(SymbolsOf(std::vector<int16_t>(100, 0)), (std::vector<Emitted>{{100, 0, 0}}));
	EXPECT_EQ(SymbolsOf(std::vector<int16_t>(101, 0)), (std::vector<Emitted>{{105, 0x65, 8}}));
	EXPECT_EQ(SymbolsOf(std::vector<int16_t>(65535, 0)), (std::vector<Emitted>{{106, 0xFFFF, 16}}));
	// A run longer than 65535 does not fit the 16 bits and is split: 65535 zeros first, then a run
	// of 1.
	EXPECT_EQ(SymbolsOf(std::vector<int16_t>(65536, 0)), (std::vector<Emitted>{{106, 0xFFFF, 16}, {1, 0, 0}}));
	// A run is emitted when a non-zero value ends it and also at the end of the data, as the last
	// zero here shows.
	EXPECT_EQ(SymbolsOf({0, 0, 5, 0}), (std::vector<Emitted>{{2, 0, 0}, {185, 0, 0}, {1, 0, 0}}));
}

// With one symbol the code is the single bit 0, since the bit 1 would be an all-ones code.
// table.counts[0] holds the number of codes of length 1.
TEST(WsqHuffman, OneSymbolGetsOneBitAndNoCodeIsAllOnes)
{
	SymbolCounts counts = {};
	counts.counts[180 + 3] = 1000;
	HuffmanTable table;
	ASSERT_EQ(BuildTable(counts, table), N_OK);
	EXPECT_EQ(table.valueCount, 1);
	EXPECT_EQ(table.counts[0], 1);
	EXPECT_EQ(table.values[0], 183);
	HuffmanCodes codes;
	MakeCodes(table, codes);
	EXPECT_EQ(codes.lengths[183], 1);
	EXPECT_EQ(codes.codes[183], 0);
}

TEST(WsqHuffman, SkewedCountsAreLimitedToSixteenBits)
{
	// Fibonacci counts would give codes of up to 40 bits.
	SymbolCounts counts = {};
	uint64_t a = 1, b = 1;
	for (int symbol = 1; symbol <= 40; symbol++)
	{
		counts.counts[symbol] = a;
		const uint64_t next = a + b;
		a = b;
		b = next;
	}
	HuffmanTable table;
	ASSERT_EQ(BuildTable(counts, table), N_OK);
	EXPECT_EQ(table.valueCount, 40);
	HuffmanCodes codes;
	MakeCodes(table, codes);
	// Kraft sum below 1: the code space keeps room for the reserved point.
	double kraft = 0;
	// The sum is exact, as each term is a power of two no smaller than 1 / 65536, so the strict
	// comparison with 1 below needs no tolerance.
	for (int symbol = 1; symbol <= 40; symbol++)
	{
		ASSERT_GE(codes.lengths[symbol], 1);
		ASSERT_LE(codes.lengths[symbol], 16);
		kraft += std::ldexp(1.0, -codes.lengths[symbol]);
		EXPECT_NE(codes.codes[symbol], (1u << codes.lengths[symbol]) - 1) << symbol;
	}
	EXPECT_LT(kraft, 1.0);
	// The most frequent symbols get the shortest codes.
	EXPECT_LE(codes.lengths[40], codes.lengths[20]);
	EXPECT_LE(codes.lengths[20], codes.lengths[1]);
}

// A value is stored as a decimal scale and an integer, multiplied by ten for as long as it still
// fits. 127.53 becomes scale 2 and 12753, which is 0x31D1; one more step would give 127530, too
// large for 16 bits.
TEST(WsqScaledValues, SixteenAndThirtyTwoBitForms)
{
	struct Case
	{
		double value;
		std::vector<uint8_t> bytes;
	};
	for (const Case &c : {Case{127.53, {2, 0x31, 0xD1}}, Case{0, {0, 0, 0}}, Case{252.45, {2, 0x62, 0x9D}},
			 Case{65534, {0, 0xFF, 0xFE}}, Case{1e-17, {0, 0, 0}}})
	{
		ByteSink sink;
		ASSERT_EQ(PutScaled16(sink, c.value), N_OK) << c.value;
		EXPECT_EQ(std::vector<uint8_t>(sink.Data(), sink.Data() + sink.Size()), c.bytes) << c.value;
	}
	// 65535 itself is refused while 65534 above is accepted, so the upper limit is exclusive. NAN
	// fails comparisons, so a range check has to be written to reject it.
	for (double bad : {-1.0, 65535.0, static_cast<double>(NAN)})
	{
		ByteSink sink;
		EXPECT_EQ(PutScaled16(sink, bad), N_E_ARGUMENT_OUT_OF_RANGE) << bad;
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	}

	// The 32-bit form has a sign byte in front, 1 for negative, and then the scale and the
	// magnitude with the high byte first.
	ByteSink taps;
	ASSERT_EQ(PutScaled32(taps, -0.5), N_OK);
	// 0.5 reaches 4294967295 after 10 steps: scale 9, 500000000.
	EXPECT_EQ(std::vector<uint8_t>(taps.Data(), taps.Data() + taps.Size()),
		(std::vector<uint8_t>{1, 9, 0x1D, 0xCD, 0x65, 0x00}));
	ByteSink tooLarge;
	EXPECT_EQ(PutScaled32(tooLarge, 5e9), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, "WSQ filter value out of range", nullptr);
}

}

namespace {

// The buffer holds only 96 x 96 pixels, far less than the 65536 x 96 case claims, so the sides
// must be checked before a pixel is read. The empty sink shows that the check also comes before
// the first output.
TEST(WsqEncoder, RefusesSidesTheTreeOrTheFrameCannotHold)
{
	std::vector<uint8_t> pixels(96 * 96, 7);
	for (auto [width, height, code, message] :
		{std::tuple{95, 96, N_E_ARGUMENT, "One of image dimensions is too small for WSQ format"},
			std::tuple{96, 0, N_E_ARGUMENT, "One of image dimensions is too small for WSQ format"},
			std::tuple{65536, 96, N_E_NOT_SUPPORTED, "WSQ format does not support images with dimensions greater than 65535"}})
	{
		Wsq::ByteSink sink;
		EXPECT_EQ(Wsq::EncodeGray(pixels.data(), width, height, 96, Wsq::EncodeSettings(), sink), code) << width;
		EXPECT_LAST_ERROR(code, message, nullptr) << width;
		EXPECT_EQ(sink.Size(), 0u);
	}
}

}

} // namespace WsqCodecPartsCases
