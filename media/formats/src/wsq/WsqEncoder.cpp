/*
 * Turns 8-bit grey pixels into a WSQ stream: the pixels are normalised into doubles, split into
 * subbands in place, quantised into 16-bit coefficients and Huffman coded in three blocks. The
 * computing comes before the first byte is written, because the quantisation and Huffman tables
 * are derived from the image itself. The segment writers then append to one sink, each announcing
 * its payload size before its bytes, so that size must match what follows. Bytes go to the sink
 * unchecked, and its stored result is read once at the end.
 */
#include "wsq/WsqEncoder.h"

#include <NMemory.h>

#include "wsq/WsqTables.h"

#include <math.h>

namespace Wsq
{

namespace {


constexpr NDouble epsilon = 2.220446049250313e-16;
constexpr NSizeType maxSegmentPayload = 65534;

// Multiplies by 10 until the value reaches the limit; the scale is one step
// less, the integer the value at that scale rounded half up.
void Scale(NDouble value, NDouble limit, NByte *pScale, NDouble *pInteger) noexcept
{
	// For 0.75 and limit 65535, five steps give 75000, so the scale is 4 and the integer 7500.
	// Going back one step keeps the integer within the limit, so it fits its field.
	int steps = 0;
	while (value < limit && steps < 255)
	{
		value *= 10;
		steps++;
	}
	*pScale = static_cast<NByte>(steps > 0 ? steps - 1 : 0);
	*pInteger = floor(value / (steps > 0 ? 10 : 1) + 0.5);
}

NResult BeginSegment(ByteSink &sink, NUInt16 marker, NSizeType payload) noexcept
{
	// The length field counts its own two bytes, so the largest payload is 65533, stored as 65535.
	if (payload >= maxSegmentPayload)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "segmentLength is out of range", "segmentLength");
	sink.PutUInt16(marker);
	sink.PutUInt16(static_cast<NUInt16>(payload + 2));
	return N_OK;
}

NResult PutComment(ByteSink &sink, HNistCom hComment) noexcept
{
	NSizeType size = 0;
	N_CHECK(NistComGetSize(hComment, 0, &size));
	// Checked before the save, since the text must fit the fixed buffer and the segment.
	if (size >= maxSegmentPayload)
		return NSetError(N_E_OVERFLOW, "NIST_COM length exceeds maximal WSQ segment length");
	NByte text[maxSegmentPayload];
	N_CHECK(NistComSaveToMemory(hComment, text, sizeof(text), 0, &size));
	N_CHECK(BeginSegment(sink, markerComment, size));
	sink.PutBytes(text, size);
	return N_OK;
}

NResult PutTransformTable(ByteSink &sink, const FilterBank &bank) noexcept
{
	// Just the half from the centre tap on is sent, as the filters are symmetric. Lengths 9 and 7
	// give 5 and 4 taps of 6 bytes each, a payload of 56.
	const int lowTaps = (bank.lowpassLength + 1) / 2, highTaps = (bank.highpassLength + 1) / 2;
	N_CHECK(BeginSegment(sink, markerTransformTable, 2 + 6 * static_cast<NSizeType>(lowTaps + highTaps)));
	sink.PutByte(bank.lowpassLength);
	sink.PutByte(bank.highpassLength);
	for (int i = bank.lowpassLength / 2; i < bank.lowpassLength; i++) N_CHECK(PutScaled32(sink, bank.lowpass[i]));
	for (int i = bank.highpassLength / 2; i < bank.highpassLength; i++) N_CHECK(PutScaled32(sink, bank.highpass[i]));
	return N_OK;
}

NResult PutQuantizationTable(ByteSink &sink, const QuantizationTable &table) noexcept
{
	N_CHECK(BeginSegment(sink, markerQuantizationTable, 3 + 6 * subbandCount));
	// The bin centre is written at scale 2 whatever its digits.
	sink.PutByte(2);
	sink.PutUInt16(static_cast<NUInt16>(floor(table.binCenter * 100 + 0.5)));
	for (int k = 0; k < subbandCount; k++)
	{
		// A subband that is not coded still takes its 6 bytes, because the payload size is fixed
		// and entries are found by position.
		if (k >= codedSubbandCount || table.binWidths[k] == 0)
		{
			for (int i = 0; i < 6; i++) sink.PutByte(0);
			continue;
		}
		N_CHECK(PutScaled16(sink, table.binWidths[k]));
		N_CHECK(PutScaled16(sink, table.zeroBinWidths[k]));
	}
	return N_OK;
}

NResult PutFrameHeader(ByteSink &sink, NInt32 width, NInt32 height, NDouble meanShift, NDouble rescale) noexcept
{
	// The 15 bytes include two scaled values of 3 bytes each; height goes before width.
	N_CHECK(BeginSegment(sink, markerStartOfFrame, 15));
	sink.PutByte(0);
	sink.PutByte(255);
	sink.PutUInt16(static_cast<NUInt16>(height));
	sink.PutUInt16(static_cast<NUInt16>(width));
	N_CHECK(PutScaled16(sink, meanShift));
	N_CHECK(PutScaled16(sink, rescale));
	sink.PutByte(2);
	sink.PutUInt16(softwareImplementation);
	return N_OK;
}

NResult PutHuffmanTable(ByteSink &sink, NByte id, const HuffmanTable &table) noexcept
{
	N_CHECK(BeginSegment(sink, markerHuffmanTable, 17 + static_cast<NSizeType>(table.valueCount)));
	sink.PutByte(id);
	sink.PutBytes(table.counts, maxCodeLength);
	sink.PutBytes(table.values, static_cast<NSizeType>(table.valueCount));
	return N_OK;
}

// Writes bits most significant first; a byte FF is followed by 00.
class BitWriter
{
public:
	explicit BitWriter(ByteSink &sink) noexcept : sink_(sink) {}

	// Fewer than 8 bits are pending between calls, so count may be at most 25 before the 32-bit
	// buffer loses bits. Bits of the argument above count are masked off.
	void Put(NUInt32 bits, int count) noexcept
	{
		bits_ = (bits_ << count) | (bits & ((1u << count) - 1));
		count_ += count;
		while (count_ >= 8)
		{
			count_ -= 8;
			const NByte byte = static_cast<NByte>(bits_ >> count_);
			sink_.PutByte(byte);
			// Without the 00, an FF in the coded data would read as the start of a marker.
			if (byte == 0xFF) sink_.PutByte(0);
		}
		bits_ &= (1u << count_) - 1;
	}

	// Fills the last byte with one bits.
	void Flush() noexcept
	{
		// With 101 pending, five ones are added and BF is written. Going through Put also gives a
		// final FF its 00.
		if (count_ > 0) Put((1u << (8 - count_)) - 1, 8 - count_);
	}

private:
	ByteSink &sink_;
	NUInt32 bits_ = 0;
	int count_ = 0;
};

NResult PutBlock(ByteSink &sink, NByte tableId, const HuffmanCodes &codes, const NInt16 *pCoefficients,
	NSizeType count) noexcept
{
	// The segment length covers the table id alone; the coded bits follow it and run to the next
	// marker.
	N_CHECK(BeginSegment(sink, markerStartOfBlock, 1));
	sink.PutByte(tableId);
	BitWriter bits(sink);
	ForEachSymbol(pCoefficients, count, [&](NInt32 symbol, NUInt32 extra, int extraCount) {
		bits.Put(codes.codes[symbol], codes.lengths[symbol]);
		if (extraCount) bits.Put(extra, extraCount);
	});
	bits.Flush();
	return N_OK;
}

// Memory of one encoding, freed on every way out.
struct EncoderBuffers
{
	// Holds the normalised pixels first, then the subbands that replace them.
	NDouble *pImage = nullptr;
	NInt16 *pCoefficients = nullptr;
	~EncoderBuffers()
	{
		NFree(pImage);
		NFree(pCoefficients);
	}
};

}

NResult PutScaled16(ByteSink &sink, NDouble value) noexcept
{
	// Written as a negated test so that NaN is refused too. Values within epsilon of zero are sent
	// as scale 0, integer 0.
	if (!(value >= -epsilon && value < 65535)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	NByte scale = 0;
	NDouble integer = 0;
	if (value >= epsilon) Scale(value, 65535, &scale, &integer);
	sink.PutByte(scale);
	sink.PutUInt16(static_cast<NUInt16>(integer));
	return N_OK;
}

NResult PutScaled32(ByteSink &sink, NDouble value) noexcept
{
	// The sign travels in its own byte, so the magnitude alone is scaled: 0.8526986790094034
	// becomes scale 9, integer 852698679.
	const NDouble magnitude = fabs(value);
	if (!(magnitude < 4294967295.0)) return NSetError(N_E_OVERFLOW, "WSQ filter value out of range");
	NByte scale = 0;
	NDouble integer = 0;
	if (magnitude != 0) Scale(magnitude, 4294967295.0, &scale, &integer);
	sink.PutByte(value < 0 ? 1 : 0);
	sink.PutByte(scale);
	sink.PutUInt32(static_cast<NUInt32>(integer));
	return N_OK;
}

NResult EncodeGray(const NByte *pPixels, NInt32 width, NInt32 height, NSizeType stride,
	const EncodeSettings &settings, ByteSink &sink) noexcept
{
	N_CHECK_NULL(pPixels);
	// The wavelet tree needs 96 pixels a side; the frame header holds 16 bits.
	if (width < 96 || height < 96) return NSetError(N_E_ARGUMENT, "One of image dimensions is too small for WSQ format");
	if (width > 65535 || height > 65535)
		return NSetError(N_E_NOT_SUPPORTED, "WSQ format does not support images with dimensions greater than 65535");
	// Widened before multiplying, since 65535 x 65535 overflows a signed 32-bit integer.
	const NSizeType pixels = static_cast<NSizeType>(width) * static_cast<NSizeType>(height);
	EncoderBuffers buffers;
	N_CHECK(NAllocRowRaw(pixels, sizeof(NDouble), reinterpret_cast<void **>(&buffers.pImage)));
	N_CHECK(NCAllocRowRaw(pixels, sizeof(NInt16), reinterpret_cast<void **>(&buffers.pCoefficients)));

	NDouble meanShift = 0, rescale = 0;
	Normalize(pPixels, width, height, stride, buffers.pImage, &meanShift, &rescale);
	Tree tree;
	BuildTree(width, height, tree);
	const FilterBank &bank = AnalysisBank();
	N_CHECK(Decompose(buffers.pImage, width, height, bank, tree));
	NDouble variances[codedSubbandCount];
	SubbandVariances(buffers.pImage, width, tree, variances);
	QuantizationTable quantization;
	ChooseBinWidths(variances, settings.bitRate, quantization);
	NSizeType count = 0, blockSizes[blockCount];
	N_CHECK(Quantize(buffers.pImage, width, tree, quantization, buffers.pCoefficients, &count, blockSizes));

	// The blocks lie end to end in the coefficient buffer, so each start is the sum of the sizes
	// before it.
	const NInt16 *blocks[blockCount] = {buffers.pCoefficients, buffers.pCoefficients + blockSizes[0],
		buffers.pCoefficients + blockSizes[0] + blockSizes[1]};
	SymbolCounts counts0 = {}, counts1 = {};
	CountSymbols(blocks[0], blockSizes[0], counts0);
	CountSymbols(blocks[1], blockSizes[1], counts1);
	// Blocks 1 and 2 share a table, so both are counted before it is built; a symbol found in just
	// one of them still gets a code.
	CountSymbols(blocks[2], blockSizes[2], counts1);
	HuffmanTable table0, table1;
	N_CHECK(BuildTable(counts0, table0));
	N_CHECK(BuildTable(counts1, table1));
	HuffmanCodes codes0, codes1;
	MakeCodes(table0, codes0);
	MakeCodes(table1, codes1);

	sink.PutUInt16(markerStartOfImage);
	if (settings.writeTables)
	{
		if (settings.hComment) N_CHECK(PutComment(sink, settings.hComment));
		N_CHECK(PutTransformTable(sink, bank));
		N_CHECK(PutQuantizationTable(sink, quantization));
	}
	if (settings.writeImage) N_CHECK(PutFrameHeader(sink, width, height, meanShift, rescale));
	// Each Huffman table goes out ahead of the first block that uses it. With writeImage off, the
	// tables stand alone between the start and end of image.
	if (settings.writeTables) N_CHECK(PutHuffmanTable(sink, 0, table0));
	if (settings.writeImage) N_CHECK(PutBlock(sink, 0, codes0, blocks[0], blockSizes[0]));
	if (settings.writeTables) N_CHECK(PutHuffmanTable(sink, 1, table1));
	if (settings.writeImage)
	{
		N_CHECK(PutBlock(sink, 1, codes1, blocks[1], blockSizes[1]));
		N_CHECK(PutBlock(sink, 1, codes1, blocks[2], blockSizes[2]));
	}
	sink.PutUInt16(markerEndOfImage);
	return sink.Result() < 0 ? NPassError(sink.Result()) : N_OK;
}

}
