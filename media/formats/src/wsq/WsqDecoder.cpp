/*
 * Decodes a WSQ byte stream into 8-bit pixels and keeps the quantized coefficients beside them.
 * ReadHeaders must run first, as it fills Tables with the frame header and the leading tables;
 * DecodeImage then continues from the same source position. It reads further tables, checks the
 * data size, lets BlockDecoder fill the coefficients, and dequantizes, reconstructs and scales
 * them. Tables is shared by these steps: segments between blocks may replace entries, and its
 * flags tell which ones have been read. Markers are read ahead, so a stage receives the marker
 * already consumed and passes on the one that stopped it.
 */
#include "wsq/WsqDecoder.h"

#include <NMemory.h>

#include <string.h>

namespace Wsq
{

namespace {


bool IsValidMarker(NUInt16 marker) noexcept
{
	return (marker >= markerStartOfImage && marker <= markerComment) ||
		(marker >= markerFirstRestart && marker <= markerLastRestart);
}

bool IsRestartMarker(NUInt16 marker) noexcept
{
	return marker >= markerFirstRestart && marker <= markerLastRestart;
}

// Reads a segment's length; *pPayload is the length less its own 2 bytes.
NResult ReadSegmentLength(ByteSource &source, NSizeType *pPayload) noexcept
{
	NUInt16 length = 0;
	N_CHECK(source.ReadUInt16(&length));
	// The length counts its own two bytes, so a smaller value would wrap the unsigned subtraction
	// below.
	if (length < 2) return NSetErrorFileFormat("WSQ segment length is invalid");
	*pPayload = static_cast<NSizeType>(length) - 2;
	return N_OK;
}

NResult ReadFixedSegmentLength(ByteSource &source, NSizeType expected) noexcept
{
	NSizeType payload = 0;
	N_CHECK(ReadSegmentLength(source, &payload));
	if (payload != expected) return NSetErrorFileFormat("WSQ segment length is not equal to expected value");
	return N_OK;
}

NDouble Unscale(NDouble value, NByte scale) noexcept
{
	// Divides by ten scale times: 12345 with scale 3 gives 12.345. The scale is a byte, which
	// bounds the loop at 255 turns.
	for (int i = 0; i < scale; i++) value /= 10;
	return value;
}

NResult ReadScaled16(ByteSource &source, NDouble *pValue) noexcept
{
	NByte scale = 0;
	NUInt16 integer = 0;
	N_CHECK(source.ReadByte(&scale));
	N_CHECK(source.ReadUInt16(&integer));
	*pValue = Unscale(integer, scale);
	return N_OK;
}

// Takes six bytes: sign, scale and a 32-bit integer. ReadTransformTable counts its payload down by
// that size, so the two must change together. Any non-zero sign byte negates.
NResult ReadScaled32(ByteSource &source, NDouble *pValue) noexcept
{
	NByte sign = 0, scale = 0;
	NUInt32 integer = 0;
	N_CHECK(source.ReadByte(&sign));
	N_CHECK(source.ReadByte(&scale));
	N_CHECK(source.ReadUInt32(&integer));
	const NDouble value = Unscale(integer, scale);
	*pValue = sign ? -value : value;
	return N_OK;
}

// Places the taps v_i (from the centre outwards) of one synthesis filter.
void PlaceTaps(const NDouble *taps, int length, bool highpass, NDouble *filter) noexcept
{
	if (length % 2)
	{
		// An odd filter is symmetric about one centre tap, and odd distances are negated. For
		// length 9, c is 4: taps[0] goes to index 4 and -taps[1] to 3 and 5. The highpass flag
		// makes no difference here.
		const int c = (length - 1) / 2;
		for (int i = 0; i <= c; i++) filter[c + i] = filter[c - i] = (i % 2 ? -taps[i] : taps[i]);
		return;
	}
	// An even filter has its centre between two taps. For length 8, a is 3, so taps[0] fills
	// indices 4 and 3, and taps[3] fills 7 and 0. The highpass halves have opposite signs; the
	// lowpass halves are equal.
	const int a = length / 2 - 1;
	for (int i = 0; i <= a; i++)
	{
		if (highpass)
		{
			filter[a + 1 + i] = i % 2 ? -taps[i] : taps[i];
			filter[a - i] = -filter[a + 1 + i];
		}
		else
		{
			filter[a + 1 + i] = i % 2 ? taps[i] : -taps[i];
			filter[a - i] = filter[a + 1 + i];
		}
	}
}

NResult ReadTransformTable(ByteSource &source, Tables &tables) noexcept
{
	NSizeType payload = 0;
	N_CHECK(ReadSegmentLength(source, &payload));
	// The two length bytes must be present before payload is reduced by 2.
	if (payload <= 1) return NSetErrorFileFormat("WSQ transform table length is less than expected");
	NByte lengths[2];
	N_CHECK(source.ReadByte(&lengths[0]));
	N_CHECK(source.ReadByte(&lengths[1]));
	payload -= 2;
	// A filter without taps has no centre to place them around.
	if (lengths[0] == 0 || lengths[1] == 0) return NSetErrorFileFormat("WSQ transform table filter length is invalid");
	FilterBank bank = {};
	bank.highpassLength = lengths[0];
	bank.lowpassLength = lengths[1];
	// The highpass filter comes first in the segment, as group 0.
	for (int group = 0; group < 2; group++)
	{
		const int length = lengths[group];
		// One half is stored and PlaceTaps mirrors it: length 9 has 5 stored taps, length 8 has 4.
		const int count = (length + 1) / 2;
		NDouble taps[maxFilterLength / 2 + 1];
		for (int i = 0; i < count; i++)
		{
			if (payload < 6) return NSetErrorFileFormat("WSQ transform table coefficients length is less than expected");
			N_CHECK(ReadScaled32(source, &taps[i]));
			payload -= 6;
		}
		PlaceTaps(taps, length, group == 0, group == 0 ? bank.highpass : bank.lowpass);
	}
	if (payload != 0) return NSetErrorFileFormat("WSQ transform table length is greater than expected");
	// The bank is completed in a local and stored last, so a segment that fails midway leaves the
	// earlier filters and flags as they were.
	FillNegatedHighpass(bank);
	tables.filters = bank;
	tables.flags |= tableFlagTransform;
	return N_OK;
}

NResult ReadQuantizationTable(ByteSource &source, Tables &tables) noexcept
{
	// The payload is the bin centre of 3 bytes plus two 3-byte widths for each subband.
	N_CHECK(ReadFixedSegmentLength(source, 3 + 6 * subbandCount));
	QuantizationTable table;
	N_CHECK(ReadScaled16(source, &table.binCenter));
	for (int k = 0; k < subbandCount; k++)
	{
		N_CHECK(ReadScaled16(source, &table.binWidths[k]));
		N_CHECK(ReadScaled16(source, &table.zeroBinWidths[k]));
	}
	tables.quantization = table;
	tables.flags |= tableFlagQuantization;
	return N_OK;
}

NResult ReadHuffmanTables(ByteSource &source, Tables &tables) noexcept
{
	NSizeType payload = 0;
	N_CHECK(ReadSegmentLength(source, &payload));
	// One segment may hold several tables; they follow each other until the payload is used up.
	while (payload > 0)
	{
		// A table needs its id byte and 16 counts, 17 bytes in total, before its values.
		if (payload <= 16) return NSetErrorFileFormat("WSQ Huffman table length is less than expected");
		NByte id = 0;
		N_CHECK(source.ReadByte(&id));
		if (id >= huffmanTableSlots) return NSetErrorFileFormat("Invalid WSQ Huffman table id");
		HuffmanTable table = {};
		const NByte *counts = nullptr;
		N_CHECK(source.ReadBytes(maxCodeLength, &counts));
		memcpy(table.counts, counts, maxCodeLength);
		payload -= 1 + maxCodeLength;
		NSizeType valueCount = 0;
		// The sum of the counts is the number of value bytes that follow them.
		for (int i = 0; i < maxCodeLength; i++) valueCount += counts[i];
		if (payload < valueCount) return NSetErrorFileFormat("WSQ Huffman table values length is less than expected");
		// Sixteen byte counts can add up to 4080, far more than the array holds, so this must come
		// before the copy.
		if (valueCount > sizeof(table.values)) return NSetErrorFileFormat("WSQ Huffman table holds more than 256 values");
		const NByte *values = nullptr;
		N_CHECK(source.ReadBytes(valueCount, &values));
		memcpy(table.values, values, valueCount);
		payload -= valueCount;
		// Prepares the local copy before it is stored, so a table that fails here does not replace
		// the one in the slot.
		N_CHECK(PrepareDecoding(table));
		tables.huffman[id] = table;
		// The bit at position id marks the slot as defined; SelectTable tests the same bit.
		tables.flags |= 1u << id;
	}
	return N_OK;
}

NResult ReadRestartInterval(ByteSource &source, Tables &tables) noexcept
{
	N_CHECK(ReadFixedSegmentLength(source, 2));
	N_CHECK(source.ReadUInt16(&tables.restartInterval));
	return N_OK;
}

NResult ReadComment(ByteSource &source, Tables &tables) noexcept
{
	NSizeType payload = 0;
	N_CHECK(ReadSegmentLength(source, &payload));
	const NByte *text = nullptr;
	// The payload is consumed before any decision, so the source stands at the next marker even
	// when the comment is ignored.
	N_CHECK(source.ReadBytes(payload, &text));
	// Only the first NIST_COM comment counts.
	if (tables.flags & tableFlagNistCom) return N_OK;
	NObjectFree(tables.hNistCom);
	// Cleared before the creation below, so that a failure does not leave a freed handle in the
	// tables.
	tables.hNistCom = nullptr;
	// The length test must come first, since memcmp reads 8 bytes.
	if (payload < 8 || memcmp(text, "NIST_COM", 8) != 0) return N_OK;
	N_CHECK(NistComCreateFromMemory(text, payload, 0, &tables.hNistCom));
	tables.flags |= tableFlagNistCom;
	return N_OK;
}

NResult ReadFrameHeader(ByteSource &source, FrameHeader &frame) noexcept
{
	// The fields add up to 15 bytes: 1 + 1 + 2 + 2 + 3 + 3 + 1 + 2. Height precedes width.
	N_CHECK(ReadFixedSegmentLength(source, 15));
	N_CHECK(source.ReadByte(&frame.black));
	N_CHECK(source.ReadByte(&frame.white));
	N_CHECK(source.ReadUInt16(&frame.height));
	N_CHECK(source.ReadUInt16(&frame.width));
	N_CHECK(ReadScaled16(source, &frame.meanShift));
	N_CHECK(ReadScaled16(source, &frame.rescale));
	N_CHECK(source.ReadByte(&frame.encoder));
	N_CHECK(source.ReadUInt16(&frame.software));
	return N_OK;
}

// Reads the coded bits of a block, most significant first.  FF 00 is a
// data byte FF; FF followed by anything else is a marker, which stops the
// bits until Restart().
class BitReader
{
public:
	explicit BitReader(ByteSource &source) noexcept : source_(source) {}

	// *pBit is the next bit, or -1 when a marker stopped the bits.
	NResult NextBit(int *pBit) noexcept
	{
		// A marker stays pending, so further calls keep returning -1 without touching the source.
		if (marker_)
		{
			*pBit = -1;
			return N_OK;
		}
		// A new byte is fetched only when the last one is used up, so the bits in front of a
		// marker are delivered before the marker is noticed.
		if (count_ == 0)
		{
			NByte byte = 0;
			N_CHECK(source_.ReadByte(&byte));
			if (byte == 0xFF)
			{
				NByte next = 0;
				N_CHECK(source_.ReadByte(&next));
				if (next != 0)
				{
					const NUInt16 marker = static_cast<NUInt16>(0xFF00 | next);
					if (!IsValidMarker(marker)) return NSetErrorFileFormat("Invalid WSQ marker");
					marker_ = marker;
					*pBit = -1;
					return N_OK;
				}
			}
			// FF 00 arrives here with byte still FF; the 00 has been consumed and is dropped.
			byte_ = byte;
			count_ = 8;
		}
		count_--;
		*pBit = (byte_ >> count_) & 1;
		return N_OK;
	}

	// count extra bits of a symbol; a marker among them is malformed data.
	NResult ReadBits(int count, NUInt32 *pValue) noexcept
	{
		NUInt32 value = 0;
		for (int i = 0; i < count; i++)
		{
			int bit = 0;
			N_CHECK(NextBit(&bit));
			if (bit < 0) return NSetErrorFileFormat();
			// The first bit read is the highest: 0, 1, 1 gives 3.
			value = (value << 1) | static_cast<NUInt32>(bit);
		}
		*pValue = value;
		return N_OK;
	}

	NUInt16 Marker() const noexcept { return marker_; }

	// Starts again at the next byte, after a restart marker.
	void Restart() noexcept
	{
		marker_ = 0;
		// Unused bits of the last byte are dropped, as the coded data resumes on a byte boundary.
		count_ = 0;
	}

private:
	ByteSource &source_;
	NUInt16 marker_ = 0;
	NByte byte_ = 0;
	int count_ = 0;
};

enum : NInt32
{
	symbolMarker = -1,    // a marker stopped the bits
	symbolTooLong = -2    // no code of 16 bits or fewer matched
};

// Lengthens the code by one bit at a time until it is no larger than the largest code of that
// length. Its distance from the smallest code of the length is then added to firstIndex: code 5
// with minCode 4 and firstIndex 2 selects values[3]. The table must have gone through
// PrepareDecoding.
NResult DecodeSymbol(BitReader &bits, const HuffmanTable &table, NInt32 *pSymbol) noexcept
{
	NInt32 code = 0;
	for (int length = 1; length <= maxCodeLength; length++)
	{
		int bit = 0;
		N_CHECK(bits.NextBit(&bit));
		// Bits collected before the marker are discarded, so padding at the end of an interval
		// yields no symbol.
		if (bit < 0)
		{
			*pSymbol = symbolMarker;
			return N_OK;
		}
		code = (code << 1) | bit;
		if (code <= table.maxCode[length])
		{
			*pSymbol = table.values[table.firstIndex[length] + code - table.minCode[length]];
			return N_OK;
		}
	}
	*pSymbol = symbolTooLong;
	return N_OK;
}

NInt16 ClampToInt16(NInt32 value) noexcept
{
	// Needed for 16-bit magnitudes: 65535 becomes 32767, and -65535 becomes -32768.
	return static_cast<NInt16>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

// The blocks of one stream, between restart intervals and table segments.
class BlockDecoder
{
public:
	BlockDecoder(ByteSource &source, Tables &tables, NInt16 *pCoefficients, NSizeType count) noexcept
		: source_(source), tables_(tables), pCoefficients_(pCoefficients), count_(count)
	{
	}

	// Expects the marker that follows the headers, already read. Tables may appear in front of any
	// block, so they are read on every turn. Decoding ends at the end marker or when DecodeBlock
	// reports that the image is finished.
	NResult Run(NUInt16 marker) noexcept
	{
		while (marker != markerEndOfImage)
		{
			N_CHECK(ReadTableSegments(source_, tables_, &marker));
			if (marker == markerEndOfImage) break;
			if (marker != markerStartOfBlock) return NSetErrorFileFormat("WSQ SOB marker not found");
			bool finished = false;
			N_CHECK(DecodeBlock(&marker, &finished));
			if (finished) break;
		}
		return N_OK;
	}

private:
	NResult SelectTable(const HuffmanTable **ppTable) noexcept
	{
		N_CHECK(ReadFixedSegmentLength(source_, 1));
		NByte id = 0;
		N_CHECK(source_.ReadByte(&id));
		if (id >= huffmanTableSlots) return NSetErrorFileFormat("Invalid WSQ Huffman table selector value");
		if (!(tables_.flags & (1u << id)))
		{
			// An undefined slot falls back to table 0, provided that one is defined.
			if (!(tables_.flags & 1u)) return NSetErrorFileFormat("WSQ Huffman table undefined");
			id = 0;
		}
		*ppTable = &tables_.huffman[id];
		return N_OK;
	}

	NSizeType IntervalEnd(NSizeType start) const noexcept
	{
		const NSizeType restart = tables_.restartInterval;
		// Compares the remainder instead of adding first, so the sum cannot run past count_. With
		// 1000 coefficients and a restart interval of 300, start 300 ends at 600 and start 900
		// ends at 1000.
		return restart == 0 || count_ - start <= restart ? count_ : start + restart;
	}

	// Decodes one block; *pMarker is the marker that stopped it when it is
	// not the end of the stream (*pFinished).
	NResult DecodeBlock(NUInt16 *pMarker, bool *pFinished) noexcept
	{
		const HuffmanTable *table = nullptr;
		N_CHECK(SelectTable(&table));
		// position_ outlives the block, so the next block continues where this one stopped.
		NSizeType intervalStart = position_;
		NSizeType intervalEnd = IntervalEnd(intervalStart);
		NInt32 previousRestart = -1;
		// A fresh reader for each block starts on a byte boundary with no marker pending.
		BitReader bits(source_);
		while (true)
		{
			NInt32 symbol = 0;
			N_CHECK(DecodeSymbol(bits, *table, &symbol));
			if (symbol == symbolMarker)
			{
				const NUInt16 marker = bits.Marker();
				if (IsRestartMarker(marker))
				{
					const NSizeType restart = tables_.restartInterval;
					if (restart != 0)
					{
						const NInt32 number = marker - markerFirstRestart;
						NInt32 intervals = number - previousRestart;
						// Restart numbers cycle through 0 to 7. After 7, number 0 gives -7 + 8 = 1
						// interval; after 0, number 2 gives 2, so one lost interval is skipped.
						// The initial -1 makes a first number 0 count as 1.
						if (intervals <= 0) intervals += 8;
						previousRestart = number;
						// Computed in 64 bits and compared with count_ before it is narrowed, so a
						// restart cannot place position_ outside the coefficients.
						const NUInt64 start = static_cast<NUInt64>(intervalStart) + static_cast<NUInt64>(intervals) * restart;
						if (start >= count_) return NSetErrorFileFormat();
						// Moves to the start of the interval even when the previous one was not
						// filled; the skipped coefficients keep what the buffer held.
						intervalStart = position_ = static_cast<NSizeType>(start);
						intervalEnd = IntervalEnd(intervalStart);
					}
					// Without a restart interval the marker is merely stepped over and position_
					// stays.
					bits.Restart();
					continue;
				}
				*pFinished = marker == markerEndOfImage;
				*pMarker = marker;
				return N_OK;
			}
			// Data past the last coefficient (or a code no table holds) ends
			// a complete image; anywhere else it is malformed.
			if (symbol == symbolTooLong || position_ == intervalEnd)
			{
				// Reaching the end of an interval is not enough: a further symbol is accepted only
				// when that interval was the last.
				if (position_ != count_) return NSetErrorFileFormat();
				*pFinished = true;
				return N_OK;
			}
			// The test above guarantees position_ < intervalEnd here, which Store needs for its
			// single write.
			N_CHECK(Store(bits, symbol, intervalEnd));
		}
	}

	void Zeros(NUInt32 run, NSizeType intervalEnd) noexcept
	{
		// A run is cut at the interval's end: 100 zeros with 30 places left advance by 30. Nothing
		// is written, so the skipped places must already be zero in the buffer.
		const NSizeType room = intervalEnd - position_;
		position_ += run < room ? run : room;
	}

	NResult Store(BitReader &bits, NInt32 symbol, NSizeType intervalEnd) noexcept
	{
		NUInt32 value = 0;
		// Symbols 1 to 100 are zero runs of that length. From 107 on the symbol carries the value
		// itself, offset by 180: 107 is -73, 180 is 0 and 255 is 75.
		if (symbol >= 1 && symbol <= 100) Zeros(static_cast<NUInt32>(symbol), intervalEnd);
		else if (symbol >= 107) pCoefficients_[position_++] = static_cast<NInt16>(symbol - 180);
		else if (symbol == 0) return NSetErrorFileFormat();
		else
		{
			// Symbols 101 to 106 are followed by extra bits, 16 for 103, 104 and 106 and 8 for the
			// others. 101 and 103 are positive values, 102 and 104 negative ones, 105 and 106 zero
			// runs.
			const bool wide = symbol == 103 || symbol == 104 || symbol == 106;
			N_CHECK(bits.ReadBits(wide ? 16 : 8, &value));
			if (symbol == 105 || symbol == 106) Zeros(value, intervalEnd);
			else if (symbol == 101 || symbol == 103) pCoefficients_[position_++] = ClampToInt16(static_cast<NInt32>(value));
			else pCoefficients_[position_++] = ClampToInt16(-static_cast<NInt32>(value));
		}
		return N_OK;
	}

	ByteSource &source_;
	Tables &tables_;
	NInt16 *pCoefficients_;
	NSizeType count_;
	NSizeType position_ = 0;
};

bool IsTableMarker(NUInt16 marker) noexcept
{
	return marker >= markerTransformTable && marker <= markerComment;
}

}

NResult ReadMarker(ByteSource &source, NUInt16 *pMarker) noexcept
{
	NByte byte = 0;
	N_CHECK(source.ReadByte(&byte));
	if (byte != 0xFF) return NSetErrorFileFormat("Invalid WSQ marker start");
	// Repeated FF bytes before the code are fill and are skipped: FF FF A1 yields FFA1.
	do
	{
		N_CHECK(source.ReadByte(&byte));
	} while (byte == 0xFF);
	const NUInt16 marker = static_cast<NUInt16>(0xFF00 | byte);
	if (!IsValidMarker(marker)) return NSetErrorFileFormat("Invalid WSQ marker");
	*pMarker = marker;
	return N_OK;
}

// Takes the marker already read and leaves the first one that starts no table segment, which the
// caller must judge.
NResult ReadTableSegments(ByteSource &source, Tables &tables, NUInt16 *pMarker) noexcept
{
	while (IsTableMarker(*pMarker))
	{
		switch (*pMarker)
		{
		case markerTransformTable: N_CHECK(ReadTransformTable(source, tables)); break;
		case markerQuantizationTable: N_CHECK(ReadQuantizationTable(source, tables)); break;
		case markerHuffmanTable: N_CHECK(ReadHuffmanTables(source, tables)); break;
		case markerRestartInterval: N_CHECK(ReadRestartInterval(source, tables)); break;
		default: N_CHECK(ReadComment(source, tables)); break;
		}
		N_CHECK(ReadMarker(source, pMarker));
	}
	return N_OK;
}

NResult ReadHeaders(ByteSource &source, Tables &tables, bool tablesOnly) noexcept
{
	NUInt16 marker = 0;
	N_CHECK(ReadMarker(source, &marker));
	if (marker != markerStartOfImage) return NSetErrorFileFormat("WSQ SOI marker not found");
	// Only the interval is reset; tables and flags the caller already holds stay usable for this
	// stream.
	tables.restartInterval = 0;
	N_CHECK(ReadMarker(source, &marker));
	N_CHECK(ReadTableSegments(source, tables, &marker));
	if (tablesOnly)
	{
		if (marker != markerEndOfImage) return NSetErrorFileFormat("WSQ EOI marker not found");
		return N_OK;
	}
	if (marker != markerStartOfFrame) return NSetErrorFileFormat("WSQ SOF marker not found");
	return ReadFrameHeader(source, tables.frame);
}

NResult CheckFrameSize(NUInt32 width, NUInt32 height, NUInt64 maxPixels) noexcept
{
	if (width == 0 || height == 0) return NSetErrorFileFormat("WSQ frame has no pixels");
	if (width < 96 || height < 96) return NSetError(N_E_NOT_SUPPORTED, "One of WSQ image dimensions is too small");
	// The product is formed in 64 bits, so the largest dimensions cannot wrap below the limit.
	if (static_cast<NUInt64>(width) * height > maxPixels) return NSetError(N_E_OVERFLOW, "WSQ image is too large");
	return N_OK;
}

NResult DecodeBlocks(ByteSource &source, Tables &tables, NUInt16 marker, NInt16 *pCoefficients,
	NSizeType count) noexcept
{
	return BlockDecoder(source, tables, pCoefficients, count).Run(marker);
}

void ToPixels(const NDouble *pImage, NSizeType count, NDouble meanShift, NDouble rescale, NByte *pPixels) noexcept
{
	for (NSizeType i = 0; i < count; i++)
	{
		// Adding 0.5 makes the truncating cast round: 127.6 becomes 128.1 and then 128. Results
		// below 1 give 0.
		const NDouble value = meanShift + pImage[i] * rescale + 0.5;
		// Compared before the conversion, so that no value out of range
		// (or NaN from a hostile filter) is converted.
		pPixels[i] = value >= 255 ? 255 : (value >= 1 ? static_cast<NByte>(value) : 0);
	}
}

// Compares the data left with the least that could code the frame, taking the densest zero runs as
// the cheapest case. It is a lower bound, so passing does not mean that the data is complete.
NResult CheckBlockData(const ByteSource &source, const Tables &tables, NUInt16 marker) noexcept
{
	if (marker != markerStartOfBlock && marker != markerEndOfImage)
		return NSetErrorFileFormat("WSQ SOB marker not found");
	const FrameHeader &frame = tables.frame;
	NUInt64 coded = static_cast<NUInt64>(frame.width) * frame.height;
	if (tables.flags & tableFlagQuantization)
	{
		Tree tree;
		BuildTree(frame.width, frame.height, tree);
		coded = 0;
		for (int k = 0; k < subbandCount; k++)
		{
			const Rect &r = tree.subbands[k];
			// With the quantization table known, subbands of bin width 0 are left out, as they
			// need no coded data. Without it the whole frame is counted.
			if (tables.quantization.binWidths[k] != 0)
				coded += static_cast<NUInt64>(r.width) * static_cast<NUInt64>(r.height);
		}
	}
	// The block's (or the end's) marker has been read already.
	const NUInt64 bits = (static_cast<NUInt64>(source.Remaining()) + 2) * 8;
	// Cross-multiplied form of coded / zeroRunSpan * leastRunBitsPerSpan > bits, which avoids
	// rounding in a division.
	if (coded * leastRunBitsPerSpan > bits * zeroRunSpan)
		return NSetErrorFileFormat("WSQ block data is too short for the frame size");
	return N_OK;
}

NResult DecodeImage(ByteSource &source, Tables &tables, NUInt64 maxPixels, DecodedImage &image) noexcept
{
	const FrameHeader &frame = tables.frame;
	N_CHECK(CheckFrameSize(frame.width, frame.height, maxPixels));
	const NSizeType count = static_cast<NSizeType>(frame.width) * frame.height;
	NUInt16 marker = 0;
	N_CHECK(ReadMarker(source, &marker));
	N_CHECK(ReadTableSegments(source, tables, &marker));
	// Before anything the size of the frame is allocated.
	N_CHECK(CheckBlockData(source, tables, marker));
	// The buffer goes straight into image and is not freed here on failure, so the caller releases
	// it; the same holds for pPixels.
	N_CHECK(NCAllocRowRaw(count, sizeof(NInt16), reinterpret_cast<void **>(&image.pCoefficients)));
	N_CHECK(DecodeBlocks(source, tables, marker, image.pCoefficients, count));
	// Tested after the blocks because the tables may still arrive between them.
	if (!(tables.flags & tableFlagQuantization)) return NSetErrorFileFormat("WSQ quantization table parameters are not defined");
	if ((tables.flags & tableFlagTransform) != tableFlagTransform)
		return NSetErrorFileFormat("WSQ transform table parameters are not defined");

	NDouble *pImage = nullptr;
	N_CHECK(NCAllocRowRaw(count, sizeof(NDouble), reinterpret_cast<void **>(&pImage)));
	Tree tree;
	BuildTree(frame.width, frame.height, tree);
	Dequantize(image.pCoefficients, count, frame.width, tree, tables.quantization, pImage);
	// From here failures are collected in result instead of returned at once, so that pImage is
	// freed on each path.
	NResult result = Reconstruct(pImage, frame.width, frame.height, tables.filters, tree);
	if (N_SUCCEEDED(result)) result = NAllocRowRaw(count, 1, reinterpret_cast<void **>(&image.pPixels));
	if (N_SUCCEEDED(result)) ToPixels(pImage, count, frame.meanShift, frame.rescale, image.pPixels);
	NFree(pImage);
	return N_FAILED(result) ? NPassError(result) : N_OK;
}

}
