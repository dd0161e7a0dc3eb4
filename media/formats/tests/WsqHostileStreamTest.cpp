// Streams the decoder must refuse, or read exactly as the format says:
// hand-built segments, lying tables, truncations and damaged bytes.

#include "WsqTestSupport.h"

#include <KitTest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace WsqHostileStreamCases
{

namespace {

using namespace WsqTest;

// A marker is 0xFF followed by a code byte. SOI and EOI stand alone, while the others open a
// segment whose 16-bit length counts its own two bytes but not the marker.
constexpr uint16_t SOI = 0xFFA0, EOI = 0xFFA1, SOF = 0xFFA2, SOB = 0xFFA3, DTT = 0xFFA4, DQT = 0xFFA5, DHT = 0xFFA6,
	DRI = 0xFFA7, COM = 0xFFA8;

// The transform table payload our encoder writes.
std::vector<uint8_t> TransformPayload()
{
	// The static initialiser encodes one image on the first call and keeps the bytes, so later
	// calls only copy them.
	static const std::vector<uint8_t> payload = [] {
		const std::vector<uint8_t> stream = Encode(RidgeImage(96, 96), 0.75);
		const std::vector<Segment> segments = Segments(stream);
		// Segment 0 is SOI and, as no comment is passed to Encode, segment 1 is the transform
		// table. Adding 4 skips the marker and the length field. A length of 58 therefore gives 56
		// payload bytes.
		const size_t start = segments[1].offset + 4;
		return std::vector<uint8_t>(stream.begin() + start, stream.begin() + start + segments[1].length - 2);
	}();
	return payload;
}

// Subbands 0..coded-1 coded (only 0..3 by default), with bin width 1 and
// zero-bin width 1.2.
std::vector<uint8_t> QuantizationPayload(int coded = 4)
{
	// Three leading bytes and 64 entries of six bytes make 387, which with the length field is the
	// 389 the decoder insists on.
	std::vector<uint8_t> payload = {2, 0, 44};
	for (int k = 0; k < 64; k++)
	{
		// An entry is two numbers, each a decimal scale byte and a 16-bit value: 0, 0, 1 is 1 and
		// 1, 0, 12 is 12 / 10 = 1.2. Six zero bytes give a bin width of 0, which marks the subband
		// as not coded.
		if (k < coded) payload.insert(payload.end(), {0, 0, 1, 1, 0, 12});
		else payload.insert(payload.end(), 6, 0);
	}
	return payload;
}

// Height is written before width, the reverse of the parameter order. The bytes after them set the
// shift to 128 and the scale to 1, so a frame with all coefficients zero decodes to 128.
std::vector<uint8_t> FramePayload(uint16_t width, uint16_t height)
{
	return {0, 255, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
		static_cast<uint8_t>(width), 0, 0, 128, 0, 0, 1, 2, 0, 0};
}

// Table `id` with the single one-bit code 0 for the coefficient 1.
std::vector<uint8_t> OneSymbolTable(uint8_t id)
{
	// After the id come sixteen counts, one for each code length from 1 to 16, and then the
	// values. Here only length 1 has a code, so a bit of 1 never begins a valid code and can serve
	// as padding.
	std::vector<uint8_t> payload = {id, 1};
	payload.insert(payload.end(), 15, 0);
	payload.push_back(181);
	return payload;
}

// The start of a 96 x 96 stream up to and including the frame header.
StreamBuilder Header(uint16_t width = 96, uint16_t height = 96)
{
	StreamBuilder b;
	// With the default size each of the four coded subbands is 3 x 3 (96 halved five times), so a
	// full block holds 36 coefficients. The tests below count on that number.
	b.Marker(SOI).Segment(DTT, TransformPayload()).Segment(DQT, QuantizationPayload()).Segment(SOF, FramePayload(width, height));
	return b;
}

// Bits of `count` coefficients 1 with the one-bit code 0, padded with ones.
std::vector<uint8_t> Ones(int count)
{
	std::vector<uint8_t> bytes(static_cast<size_t>(count + 7) / 8, 0);
	// For 36 coefficients there are five bytes, and the last keeps 36 % 8 = 4 code bits: (1 << 4)
	// - 1 = 0x0F, four zero bits and then four ones. A multiple of 8 needs no padding.
	if (count % 8) bytes.back() = static_cast<uint8_t>((1u << (8 - count % 8)) - 1);
	return bytes;
}

// One stream that must fail, with the exact error it must fail with. The name only labels a failed
// check.
struct Refusal
{
	const char *name;
	std::vector<uint8_t> stream;
	NResult code;
	const char *message; // nullptr: the code's default text
};

// The number of value bytes is given apart from the counts, so a table can promise more values
// than it carries.
std::vector<uint8_t> HuffmanCounts(uint8_t id, std::vector<uint8_t> counts, size_t valueBytes)
{
	// The caller lists only the first code lengths; the rest become zero, since a table has
	// sixteen counts.
	counts.resize(16, 0);
	std::vector<uint8_t> payload = {id};
	payload.insert(payload.end(), counts.begin(), counts.end());
	payload.insert(payload.end(), valueBytes, 181);
	return payload;
}

std::vector<Refusal> Refusals()
{
	// The 56-byte payload is two filter lengths and nine taps of six bytes. Losing three bytes
	// cuts the last tap in half, and one byte more leaves data no tap claims.
	std::vector<uint8_t> shortTaps = TransformPayload();
	shortTaps.erase(shortTaps.end() - 3, shortTaps.end());
	std::vector<uint8_t> extraTaps = TransformPayload();
	extraTaps.push_back(0);
	std::vector<uint8_t> noTaps = TransformPayload();
	// The first byte is a filter length, so the taps that follow no longer matter.
	noTaps[0] = 0;
	std::vector<uint8_t> quantization390 = QuantizationPayload();
	quantization390.push_back(0);
	// The builder is taken by value, so the caller's copy stays as it was. The block always
	// carries the five bytes of Ones(36): complete for a 96 x 96 frame, far too little for 16384 x
	// 16384.
	const auto withBlock = [](StreamBuilder b, const std::vector<uint8_t> &table, uint8_t selector) {
		return b.Segment(DHT, table).Segment(SOB, {selector}).Bytes(Ones(36)).Marker(EOI).bytes;
	};
	// Each entry breaks one rule. Counts of 150 and 150 add up to 300 values, over 256; {0, 3}
	// promises three values and brings two; {3} asks for three one-bit codes where only two exist.
	// A segment length of 1 cannot even cover the length field. The block with selector 1 fails
	// because neither table 1 nor the fallback table 0 is defined. Streams that stop right after
	// the bad segment show that it is refused without reading further.
	return {
		{"0x0 frame", Header(0, 0).Segment(DHT, OneSymbolTable(0)).Marker(EOI).bytes, N_E_FILE_FORMAT,
			"WSQ frame has no pixels"},
		{"95 wide", Header(95, 96).Marker(EOI).bytes, N_E_NOT_SUPPORTED, "One of WSQ image dimensions is too small"},
		{"65535 x 65535", Header(65535, 65535).Marker(EOI).bytes, N_E_OVERFLOW, "WSQ image is too large"},
		{"Huffman counts past 256", withBlock(Header(), HuffmanCounts(0, {0, 0, 0, 0, 0, 0, 0, 0, 150, 150}, 300), 0),
			N_E_FILE_FORMAT, "WSQ Huffman table holds more than 256 values"},
		{"Huffman counts past the segment", withBlock(Header(), HuffmanCounts(0, {0, 3}, 2), 0), N_E_FILE_FORMAT,
			"WSQ Huffman table values length is less than expected"},
		{"Huffman codes past their length", withBlock(Header(), HuffmanCounts(0, {3}, 3), 0), N_E_FILE_FORMAT,
			"WSQ Huffman table code lengths are invalid"},
		{"Huffman table id 8", withBlock(Header(), OneSymbolTable(8), 0), N_E_FILE_FORMAT, "Invalid WSQ Huffman table id"},
		{"Huffman segment too short", withBlock(Header(), {0, 1, 0}, 0), N_E_FILE_FORMAT,
			"WSQ Huffman table length is less than expected"},
		{"filter length 0", StreamBuilder().Marker(SOI).Segment(DTT, noTaps).bytes, N_E_FILE_FORMAT,
			"WSQ transform table filter length is invalid"},
		{"filter taps missing", StreamBuilder().Marker(SOI).Segment(DTT, shortTaps).bytes, N_E_FILE_FORMAT,
			"WSQ transform table coefficients length is less than expected"},
		{"filter taps left over", StreamBuilder().Marker(SOI).Segment(DTT, extraTaps).bytes, N_E_FILE_FORMAT,
			"WSQ transform table length is greater than expected"},
		{"transform table of one byte", StreamBuilder().Marker(SOI).Segment(DTT, {9}).bytes, N_E_FILE_FORMAT,
			"WSQ transform table length is less than expected"},
		{"quantisation table of 390", StreamBuilder().Marker(SOI).Segment(DQT, quantization390).bytes, N_E_FILE_FORMAT,
			"WSQ segment length is not equal to expected value"},
		{"segment length 1", StreamBuilder().Marker(SOI).Marker(DQT).U16(1).bytes, N_E_FILE_FORMAT,
			"WSQ segment length is invalid"},
		{"selector 9", withBlock(Header(), OneSymbolTable(0), 9), N_E_FILE_FORMAT, "Invalid WSQ Huffman table selector value"},
		{"no table for the block", withBlock(Header(), OneSymbolTable(2), 1), N_E_FILE_FORMAT, "WSQ Huffman table undefined"},
		{"no quantisation table",
			withBlock(StreamBuilder().Marker(SOI).Segment(DTT, TransformPayload()).Segment(SOF, FramePayload(96, 96)),
				OneSymbolTable(0), 0),
			N_E_FILE_FORMAT, "WSQ quantization table parameters are not defined"},
		{"no transform table",
			withBlock(StreamBuilder().Marker(SOI).Segment(DQT, QuantizationPayload()).Segment(SOF, FramePayload(96, 96)),
				OneSymbolTable(0), 0),
			N_E_FILE_FORMAT, "WSQ transform table parameters are not defined"},
		{"no frame", StreamBuilder().Marker(SOI).Segment(DQT, QuantizationPayload()).Marker(EOI).bytes, N_E_FILE_FORMAT,
			"WSQ SOF marker not found"},
		{"no start of image", StreamBuilder().Marker(EOI).bytes, N_E_FILE_FORMAT, "WSQ SOI marker not found"},
		{"no marker start", {0x12, 0xA0}, N_E_FILE_FORMAT, "Invalid WSQ marker start"},
		{"FF 00 as a marker", {0xFF, 0x00}, N_E_FILE_FORMAT, "Invalid WSQ marker"},
		{"frame where a block belongs", Header().Segment(DHT, OneSymbolTable(0)).Segment(SOF, FramePayload(96, 96))
			.Segment(SOB, {0}).Bytes(Ones(96)).bytes, N_E_FILE_FORMAT, "WSQ SOB marker not found"},
		{"symbol 0", Header().Segment(DHT, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Segment(SOB, {0})
			.Bytes({0x7F}).Bytes(Ones(96)).Marker(EOI).bytes, N_E_FILE_FORMAT, nullptr},
		{"truncated block", Header().Segment(DHT, OneSymbolTable(0)).Segment(SOB, {0}).Bytes(std::vector<uint8_t>(12, 0))
			.bytes, N_E_END_OF_STREAM, "Unexpected end of stream"},
		// The frame is allocated only for block data that could describe it.
		{"no block", Header(16384, 16384).Segment(DHT, OneSymbolTable(0)).Marker(EOI).bytes, N_E_FILE_FORMAT,
			"WSQ block data is too short for the frame size"},
		{"16384 x 16384 from a few block bytes", withBlock(Header(16384, 16384), OneSymbolTable(0), 0),
			N_E_FILE_FORMAT, "WSQ block data is too short for the frame size"},
	};
}

TEST(WsqHostileStreams, FailWithTheFormatsErrorBeforeAnyLargeAllocation)
{
	for (const Refusal &refusal : Refusals())
	{
		Decoded decoded;
		{
			// A refused stream never asks for more than small table memory.
			auto limit = KitTest::AllocationFailure::AboveSize(1 << 16);
			// The limit is 65536 bytes and ends with the inner scope, so the checks below and
			// their messages run without it.
			decoded = Decode(refusal.stream);
		}
		EXPECT_EQ(decoded.result, refusal.code) << refusal.name;
		// The last error must be checked before the next pass, because the next Decode may replace
		// it.
		EXPECT_LAST_ERROR(refusal.code, refusal.message, nullptr) << refusal.name;
	}
}

// The coefficients of a width x height frame whose subbands 0..59 are all coded.
size_t EverySubbandCount(uint16_t width, uint16_t height)
{
	Wsq::Tree tree;
	Wsq::BuildTree(width, height, tree);
	size_t count = 0;
	// Subbands 60 to 63 are left out because they are never coded. The cast comes before the
	// product so that it is computed in size_t.
	for (int k = 0; k < 60; k++) count += static_cast<size_t>(tree.subbands[k].width) * tree.subbands[k].height;
	return count;
}

// `count` zeros as runs of 65535 (symbol 106, the one-bit code 0, then 16
// bits), stuffed and padded with ones as an encoder writes them.
std::vector<uint8_t> ZeroRuns(size_t count)
{
	// Two runs, for example for 65536 zeros, are 34 bits and come out as 7F FF 00 BF FF 00 FF 00.
	// Each FF is followed by a stuffed 00 so that it cannot be taken for a marker, and the last
	// byte is two code bits and six ones.
	std::vector<uint8_t> bytes;
	uint32_t bits = 0;
	int held = 0;
	const auto put = [&](uint32_t value, int width) {
		// At most 7 bits are held between calls, so adding 16 gives 23 and fits in 32 bits.
		bits = (bits << width) | value;
		held += width;
		while (held >= 8)
		{
			held -= 8;
			bytes.push_back(static_cast<uint8_t>(bits >> held));
			if (bytes.back() == 0xFF) bytes.push_back(0);
		}
		bits &= (1u << held) - 1;
	};
	// The count is rounded up to whole runs, so the last run may reach past the final coefficient.
	for (size_t done = 0; done < count; done += 65535)
	{
		put(0, 1);
		put(0xFFFF, 16);
	}
	// Adding 8 - held bits completes exactly one byte, which goes through the same stuffing as the
	// others.
	if (held) put((1u << (8 - held)) - 1, 8 - held);
	return bytes;
}

// A blank capture is a real image: every coefficient zero, coded as zero
// runs, is the least data a frame can hold, and it decodes to the frame's
// mean (128 here) however large the frame is.
TEST(WsqHostileStreams, BlankFramesOfZeroRunsDecodeToTheirMean)
{
	const std::vector<uint8_t> runTable = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 106};
	for (const auto &[width, height] : {std::pair<uint16_t, uint16_t>{1024, 1024}, {2048, 1536}})
	{
		SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
		StreamBuilder b;
		// All 60 subbands get a bin width here, so the runs have to cover the count from
		// EverySubbandCount and not just 36 coefficients.
		b.Marker(SOI).Segment(DTT, TransformPayload()).Segment(DQT, QuantizationPayload(60));
		b.Segment(SOF, FramePayload(width, height)).Segment(DHT, runTable).Segment(SOB, {0});
		b.Bytes(ZeroRuns(EverySubbandCount(width, height))).Marker(EOI);
		// Tables, headers and markers take 501 bytes, which leaves less than 200 for the runs of
		// the larger frame.
		EXPECT_LT(b.bytes.size(), 700u);
		const Decoded decoded = Decode(b.bytes);
		ASSERT_EQ(decoded.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_EQ(decoded.width, width);
		EXPECT_EQ(decoded.height, height);
		EXPECT_EQ(std::count(decoded.pixels.begin(), decoded.pixels.end(), 128),
			static_cast<std::ptrdiff_t>(decoded.pixels.size()));
	}
}

// A frame header followed by the end of the image, with or without table
// segments between them, holds no coefficient: the frame is flat, its mean.
TEST(WsqHostileStreams, AFrameWithoutBlocksDecodesFlat)
{
	// The refusals above include a 16384 x 16384 frame without a block. At 96 x 96 the same lack
	// of data is accepted.
	const std::pair<const char *, std::vector<uint8_t>> cases[] = {
		{"header only", Header().Marker(EOI).bytes},
		{"tables after the frame", Header().Segment(DHT, OneSymbolTable(0)).Segment(DRI, {0, 10}).Marker(EOI).bytes},
	};
	for (const auto &[name, stream] : cases)
	{
		SCOPED_TRACE(name);
		const Decoded decoded = Decode(stream);
		ASSERT_EQ(decoded.result, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_EQ(decoded.width, 96);
		EXPECT_EQ(decoded.height, 96);
		ASSERT_EQ(decoded.pixels.size(), 96u * 96u);
		EXPECT_EQ(std::count(decoded.pixels.begin(), decoded.pixels.end(), 128),
			static_cast<std::ptrdiff_t>(decoded.pixels.size()));
	}
}

TEST(WsqHostileStreams, FillBytesBeforeAMarkerAreSkipped)
{
	StreamBuilder b;
	// The stream starts FF FF FF A0: the extra FF bytes are passed over until a code byte
	// completes the marker.
	b.Bytes({0xFF, 0xFF}).Bytes(Header().bytes).Segment(DHT, OneSymbolTable(0)).Segment(SOB, {0}).Bytes(Ones(36)).Marker(EOI);
	EXPECT_EQ(Decode(b.bytes).result, N_OK);
}

TEST(WsqHostileStreams, MissingTableFallsBackToTableZeroAndMissingValuesAreZero)
{
	// Selector 3 names a table that was never sent, so table 0 is used. Ones(20) ends in four
	// padding bits, which must not turn into coefficients, so positions 20 to 35 stay zero.
	const Decoded decoded = Decode(Header().Segment(DHT, OneSymbolTable(0)).Segment(SOB, {3}).Bytes(Ones(20)).Marker(EOI).bytes);
	ASSERT_EQ(decoded.result, N_OK);
	for (int i = 0; i < 36; i++) EXPECT_EQ(decoded.coefficients[i], i < 20 ? 1 : 0) << i;
}

TEST(WsqHostileStreams, RestartMarkersPlaceIntervals)
{
	StreamBuilder b = Header();
	// An interval of 10 splits the 36 coefficients into 0..9, 10..19, 20..29 and a last one of
	// six, 30..35.
	b.Segment(DRI, {0, 10}).Segment(DHT, OneSymbolTable(0)).Segment(SOB, {0});
	// Interval 0, then FF B0 for interval 1, then FF B2: two more, so the
	// data lands in interval 3 and interval 2 stays zero.
	b.Bytes(Ones(10)).Marker(0xFFB0).Bytes(Ones(10)).Marker(0xFFB2).Bytes(Ones(6)).Marker(EOI);
	const Decoded decoded = Decode(b.bytes);
	ASSERT_EQ(decoded.result, N_OK);
	for (int i = 0; i < 36; i++) EXPECT_EQ(decoded.coefficients[i], (i < 20 || i >= 30) ? 1 : 0) << i;
}

TEST(WsqHostileStreams, RestartPastTheCoefficientsIsRefused)
{
	StreamBuilder b = Header();
	// FF B7 moves on to interval 8, which would start at coefficient 8 * 65535 = 524280, far
	// beyond the 36 of this frame.
	b.Segment(DRI, {0xFF, 0xFF}).Segment(DHT, OneSymbolTable(0)).Segment(SOB, {0}).Bytes(Ones(8)).Marker(0xFFB7).Marker(EOI);
	EXPECT_EQ(Decode(b.bytes).result, N_E_FILE_FORMAT);
}

TEST(WsqHostileStreams, OnlyTheFirstNistComCommentIsRead)
{
	const std::string first = "NIST_COM 2\nPPI 500\n", second = "NIST_COM 1\n";
	StreamBuilder b;
	b.Marker(SOI).Segment(COM, std::vector<uint8_t>(first.begin(), first.end()));
	b.Segment(COM, std::vector<uint8_t>(second.begin(), second.end()));
	const std::vector<uint8_t> header = Header().bytes;
	// Header() begins with its own SOI; the two bytes are skipped because this stream already has
	// one before the comments.
	b.Bytes(std::vector<uint8_t>(header.begin() + 2, header.end()));
	b.Segment(DHT, OneSymbolTable(0)).Segment(SOB, {0}).Bytes(Ones(36)).Marker(EOI);
	const Decoded decoded = Decode(b.bytes);
	ASSERT_EQ(decoded.result, N_OK);
	EXPECT_TRUE(decoded.flags & Wsq::tableFlagNistCom);
	EXPECT_EQ(decoded.nistComCount, 2);

	const std::string broken = "NIST_COM 3\nPPI 500\n";
	StreamBuilder bad;
	bad.Marker(SOI).Segment(COM, std::vector<uint8_t>(broken.begin(), broken.end()));
	EXPECT_EQ(Decode(bad.bytes).result, N_E_END_OF_STREAM);
}

TEST(WsqHostileStreams, EveryTruncationAndDamagedByteIsHandled)
{
	const std::vector<uint8_t> stream = Encode(RidgeImage(100, 97), 1.5);
	// Even the stream that lacks only its final byte has to fail. Which error it gives is left
	// open.
	for (size_t size = 0; size < stream.size(); size++)
	{
		const Decoded decoded = Decode(std::vector<uint8_t>(stream.begin(), stream.begin() + size));
		EXPECT_LT(decoded.result, 0) << size;
	}
	// A fixed seed makes each round damage the same bytes on every run, so a failure can be
	// repeated.
	uint32_t seed = 7;
	for (int round = 0; round < 1500; round++)
	{
		std::vector<uint8_t> damaged = stream;
		for (int i = 0; i < 3; i++)
		{
			seed = seed * 1664525u + 1013904223u;
			// The upper bits choose the byte and the lowest three the bit to flip. Two of the
			// three flips can meet on one bit and cancel out.
			damaged[(seed >> 8) % damaged.size()] ^= static_cast<uint8_t>(1u << (seed % 8));
		}
		// Any result will do; the sanitizers watch every access.
		(void)Decode(damaged, NUInt64{1} << 20);
	}
}

}

} // namespace WsqHostileStreamCases
