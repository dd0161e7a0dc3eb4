#include "TiffLzw.h"

#include "CodecFailure.h"

namespace
{

constexpr NUInt kClearCode = 256;
constexpr NUInt kEndCode = 257;
constexpr NUInt kFirstFree = 258;
constexpr NUInt kTableSize = 4096;
constexpr NUInt kNoCode = kClearCode; // "no previous code"

struct LzwEntry
{
	NUInt32 length;
	NUInt8 last;
	NUInt16 prefix;
};

class LzwBitReader
{
public:
	LzwBitReader(const NByte *pSrc, NSizeType length) : p_(pSrc), end_(pSrc + length) {}

	// False when the input ends before width more bits.
	bool Read(NUInt width, NUInt &code)
	{
		while (count_ < width)
		{
			if (p_ == end_) return false;
			bits_ = (bits_ << 8) | *p_++;
			count_ += 8;
		}
		count_ -= width;
		code = (bits_ >> count_) & ((1u << width) - 1);
		return true;
	}

private:
	const NByte *p_;
	const NByte *end_;
	NUInt32 bits_ = 0;
	NUInt count_ = 0;
};

// Code width after entry e was added: one code early, as TIFF writers do.
NUInt WidthAfter(NUInt e)
{
	return e < 510 ? 9 : e < 1022 ? 10 : e < 2046 ? 11 : 12;
}

void Decode(const NByte *pSrc, NSizeType srcLength, NByte *pDst, NSizeType dstSize)
{
	LzwEntry table[kTableSize];
	for (NUInt i = 0; i < 256; i++) table[i] = {1, static_cast<NUInt8>(i), static_cast<NUInt16>(kNoCode)};

	LzwBitReader reader(pSrc, srcLength);
	NUInt width = 9;
	NUInt next = kFirstFree;
	NUInt previous = kNoCode;
	NByte previousFirst = 0;
	NSizeType position = 0;

	auto addEntry = [&](NByte last) {
		if (next >= kTableSize) return; // full: read on without adding
		table[next] = {table[previous].length + 1, last, static_cast<NUInt16>(previous)};
		width = WidthAfter(next);
		next++;
	};
	// Writes the string of code backwards along its prefix chain; false when
	// it would pass the end of the output.
	auto writeString = [&](NUInt code) {
		const NUInt32 length = table[code].length;
		if (length > dstSize - position) return false;
		NByte *p = pDst + position + length;
		for (NUInt c = code; p != pDst + position; c = table[c].prefix) *--p = table[c].last;
		position += length;
		return true;
	};

	NUInt code;
	while (position < dstSize && reader.Read(width, code))
	{
		if (code == kEndCode) break;
		if (code == kClearCode)
		{
			width = 9;
			next = kFirstFree;
			previous = kNoCode;
			continue;
		}
		if (code < next)
		{
			const NSizeType start = position;
			if (!writeString(code)) break;
			const NByte first = pDst[start];
			if (position == dstSize) break;
			if (previous != kNoCode) addEntry(first);
			previousFirst = first;
		}
		else if (code == next && previous != kNoCode)
		{
			// The string is the previous one plus its own first byte.
			addEntry(previousFirst);
			if (!writeString(code)) break;
		}
		else break;
		previous = code;
	}
}

}

NResult TiffDecodeLzw(const NByte *pSrc, NSizeType srcLength, NByte *pDst, NSizeType dstSize) noexcept
{
	if (!pSrc && srcLength != 0) return NSetErrorArgNull("pSrc");
	if (!pDst && dstSize != 0) return NSetErrorArgNull("pDst");
	if (srcLength == 0 || dstSize == 0) return N_OK;
	Decode(pSrc, srcLength, pDst, dstSize);
	return N_OK;
}
