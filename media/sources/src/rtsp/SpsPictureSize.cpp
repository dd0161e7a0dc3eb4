/*
 * Finds the picture size in an H.264 sequence parameter set. SpsPictureSize removes the escape
 * bytes, then walks the fields in order with BitReader; fields it has no use for are still read,
 * because their variable length decides where the next one starts. Both outputs stay 0 when the
 * unit is of another type, cannot be parsed or memory runs out.
 */
#include "Depayers.h"

#include <vector>

namespace RtpDepayers
{

namespace
{

// Reads past the end give zero bits; a code whose leading zeros reach the
// end stops the parse (failed set).
class BitReader
{
public:
	// Keeps a reference, so the bytes must outlive the reader.
	BitReader(const std::vector<NByte> &bytes) : bytes_(bytes) {}
	unsigned Bit() noexcept
	{
		if (position_ >= bytes_.size() * 8) return 0;
		const unsigned bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
		++position_;
		return bit;
	}
	unsigned Bits(int count) noexcept
	{
		unsigned value = 0;
		while (count-- > 0) value = (value << 1) | Bit();
		return value;
	}
	// Exp-Golomb code: count the zeros before the first 1, then read as many bits again. 00101 has
	// two zeros and the bits 01, so it gives 3 + 1 = 4. The limit of 31 zeros keeps the shift
	// within 32 bits.
	unsigned Unsigned() noexcept
	{
		int zeros = 0;
		while (Bit() == 0)
		{
			if (++zeros > 31 || position_ >= bytes_.size() * 8)
			{
				failed = true;
				return 0;
			}
		}
		return ((1u << zeros) - 1) + Bits(zeros);
	}
	int Signed() noexcept
	{
		// Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
		const unsigned code = Unsigned();
		return (code & 1) ? static_cast<int>((code + 1) / 2) : -static_cast<int>(code / 2);
	}
	bool failed = false;

private:
	const std::vector<NByte> &bytes_;
	size_t position_ = 0;
};

void SkipScalingList(BitReader &reader, int size) noexcept
{
	int last = 8, next = 8;
	for (int j = 0; j < size && !reader.failed; ++j)
	{
		// Once next is 0 the rest of the list repeats the last value and no more deltas are coded,
		// so none may be read.
		if (next != 0) next = (last + reader.Signed() + 256) % 256;
		last = next == 0 ? last : next;
	}
}

} // namespace

void SpsPictureSize(const NByte *unit, size_t size, NInt &width, NInt &height) noexcept
{
	width = height = 0;
	if (size < 2 || (unit[0] & 0x1F) != 7) return;
	std::vector<NByte> rbsp;
	try
	{
		rbsp.reserve(size);
		int zeros = 0;
		for (size_t i = 1; i < size; ++i)
		{
			// In the unit, 00 00 03 marks an inserted 3 that is not data; leaving it in would
			// shift all later bits.
			if (zeros >= 2 && unit[i] == 3)
			{
				zeros = 0;
				continue;
			}
			zeros = unit[i] == 0 ? zeros + 1 : 0;
			rbsp.push_back(unit[i]);
		}
	}
	catch (...)
	{
		return;
	}
	BitReader r(rbsp);
	const unsigned profile = r.Bits(8);
	r.Bits(16); // constraint flags, level
	r.Unsigned();
	unsigned chromaFormat = 1;
	bool separatePlanes = false;
	if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83
		|| profile == 86)
	{
		chromaFormat = r.Unsigned();
		if (chromaFormat == 3) separatePlanes = r.Bit();
		r.Unsigned();
		r.Unsigned();
		r.Bit();
		if (r.Bit())
			for (int i = 0; i < (chromaFormat == 3 ? 12 : 8) && !r.failed; ++i)
				if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
	}
	r.Unsigned();
	const unsigned pocType = r.Unsigned();
	if (pocType == 0)
		r.Unsigned();
	else if (pocType == 1)
	{
		r.Bit();
		r.Signed();
		r.Signed();
		const unsigned cycle = r.Unsigned();
		// The count comes from the stream; failed ends the loop when it asks for more codes than
		// there are.
		for (unsigned i = 0; i < cycle && !r.failed; ++i) r.Signed();
	}
	r.Unsigned();
	r.Bit();
	const unsigned widthMbs = r.Unsigned() + 1;
	const unsigned heightUnits = r.Unsigned() + 1;
	const unsigned frameMbsOnly = r.Bit();
	if (!frameMbsOnly) r.Bit();
	r.Bit();
	unsigned left = 0, right = 0, top = 0, bottom = 0;
	if (r.Bit())
	{
		left = r.Unsigned();
		right = r.Unsigned();
		top = r.Unsigned();
		bottom = r.Unsigned();
	}
	if (r.failed || chromaFormat > 3) return;
	static const int subWidth[4] = {1, 2, 2, 1}, subHeight[4] = {1, 2, 1, 1};
	long long cropX = 1, cropY = 2 - frameMbsOnly;
	if (chromaFormat != 0 && !separatePlanes)
	{
		cropX = subWidth[chromaFormat];
		cropY = subHeight[chromaFormat] * (2 - frameMbsOnly);
	}
	// Macroblocks are 16 pixels a side. With 68 height units, frame macroblocks only, 4:2:0 chroma
	// and a bottom crop of 4, the height is 68 * 16 - 2 * 4 = 1080.
	const long long w = static_cast<long long>(widthMbs) * 16 - cropX * (static_cast<long long>(left) + right);
	const long long h = (2 - frameMbsOnly) * static_cast<long long>(heightUnits) * 16 - cropY * (static_cast<long long>(top) + bottom);
	if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return;
	width = static_cast<NInt>(w);
	height = static_cast<NInt>(h);
}

}
