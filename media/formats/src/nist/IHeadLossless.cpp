/*
 * Rebuilds 8-bit pixels from Huffman-coded differences between each pixel and a prediction made
 * from its neighbours. The data starts with a code table and a predictor byte; the rest is one bit
 * stream. For each pixel DecodeCategory takes a code from the BitReader, the category says how
 * many further bits hold the difference, and the sum with the prediction is stored. Pixels must be
 * decoded in row order, since each prediction uses pixels already written to the output.
 */
#include "nist/IHeadLossless.h"

#include "MediaCheck.h"

namespace IHead
{

namespace {


constexpr int maxCodeLength = 10;
constexpr int maxCategory = 9;

// The last three arrays are indexed by code length, 1 to 10; entry 0 is not used.
struct CategoryTable
{
	NByte values[maxCodeLength];
	NInt32 maxCode[maxCodeLength + 1]; // -1: no code of that length
	NInt32 minCode[maxCodeLength + 1];
	NInt32 firstIndex[maxCodeLength + 1];
};

// The length byte does not count itself: it covers ten counts and the values. *pUsed is therefore
// the offset of the predictor byte, which the size check guarantees to exist.
NResult ReadTable(const NByte *pData, NSizeType size, CategoryTable &table, NSizeType *pUsed) noexcept
{
	if (size < 1) return NSetErrorFileFormat("IHead compressed data is too short");
	const NSizeType length = pData[0];
	if (length < maxCodeLength) return NSetErrorFileFormat("IHead Huffman table length is invalid");
	// The table, then the predictor byte.
	if (size < 1 + length + 1) return NSetErrorFileFormat("IHead compressed data is too short");
	const NByte *counts = pData + 1;
	const NSizeType valueCount = length - maxCodeLength;
	if (valueCount > maxCodeLength) return NSetErrorFileFormat("IHead Huffman table holds too many values");
	NSizeType codeCount = 0;
	for (int i = 0; i < maxCodeLength; i++) codeCount += counts[i];
	// This bound keeps every index found by DecodeCategory inside the values filled in below.
	if (codeCount > valueCount) return NSetErrorFileFormat("IHead Huffman table holds too many codes");
	for (NSizeType i = 0; i < valueCount; i++)
	{
		table.values[i] = pData[1 + maxCodeLength + i];
		if (table.values[i] > maxCategory) return NSetErrorFileFormat("IHead Huffman table value is invalid");
	}
	// Codes of one length are consecutive, and the next length starts at the following code
	// doubled. With counts 0, 2, 3 the two-bit codes are 0 and 1, and the three-bit codes are 4 to
	// 6 with firstIndex 2.
	NInt32 code = 0, index = 0;
	for (int bits = 1; bits <= maxCodeLength; bits++)
	{
		const NInt32 count = counts[bits - 1];
		table.firstIndex[bits] = index;
		table.minCode[bits] = code;
		table.maxCode[bits] = count ? code + count - 1 : -1;
		if (code + count > (1 << bits)) return NSetErrorFileFormat("IHead Huffman table code lengths are invalid");
		code = (code + count) << 1;
		index += count;
	}
	*pUsed = 1 + length;
	return N_OK;
}

// Bits most significant first, with no byte stuffing.
class BitReader
{
public:
	BitReader(const NByte *pData, NSizeType size) noexcept : pData_(pData), size_(size) {}

	// A count of zero consumes nothing and yields 0. A new byte is fetched only when a bit of it
	// is needed, so data may end exactly with the last pixel's bits.
	NResult Read(int count, NUInt32 *pValue) noexcept
	{
		NUInt32 value = 0;
		for (int i = 0; i < count; i++)
		{
			if (bit_ == 0)
			{
				if (position_ >= size_) return NSetErrorFileFormat("IHead compressed data is too short");
				byte_ = pData_[position_++];
				bit_ = 8;
			}
			bit_--;
			value = (value << 1) | ((byte_ >> bit_) & 1u);
		}
		*pValue = value;
		return N_OK;
	}

private:
	const NByte *pData_;
	NSizeType size_;
	NSizeType position_ = 0;
	NUInt32 byte_ = 0;
	// Number of bits of byte_ still unread.
	int bit_ = 0;
};

NResult DecodeCategory(BitReader &bits, const CategoryTable &table, NInt32 *pCategory) noexcept
{
	NUInt32 bit = 0;
	N_CHECK(bits.Read(1, &bit));
	NInt32 code = static_cast<NInt32>(bit);
	int length = 1;
	// A length without codes has maxCode -1, so the loop always goes on past it. With the counts
	// 0, 2, 3, the bits 101 stop at length 3 with code 5, giving index 2 + 5 - 4 = 3.
	while (code > table.maxCode[length])
	{
		if (length == maxCodeLength) return NSetErrorFileFormat("IHead Huffman code is invalid");
		N_CHECK(bits.Read(1, &bit));
		code = (code << 1) | static_cast<NInt32>(bit);
		length++;
	}
	*pCategory = table.values[table.firstIndex[length] + code - table.minCode[length]];
	return N_OK;
}

// Here a is the left pixel, b the one above and c the one above left. The result may leave 0..255;
// the caller wraps it.
NResult Predict(int predictor, NInt32 a, NInt32 b, NInt32 c, NInt32 *pValue) noexcept
{
	switch (predictor)
	{
	case 1: *pValue = a; break;
	case 2: *pValue = b; break;
	case 3: *pValue = c; break;
	case 4: *pValue = a + b - c; break;
	// The halves are truncated separately: b = 4 and c = 3 add 2 - 1 = 1, whereas (b - c) / 2
	// would add 0.
	case 5: *pValue = a + b / 2 - c / 2; break;
	case 6: *pValue = a / 2 - c / 2 + b; break;
	case 7: *pValue = (a + b) / 2; break;
	default: return NSetError(N_E_ARGUMENT, "IHead predictor is invalid");
	}
	return N_OK;
}

}

NResult DecodeLossless(const NByte *pData, NSizeType size, NUInt32 width, NUInt32 height, NByte *pPixels) noexcept
{
	CategoryTable table;
	NSizeType used = 0;
	N_CHECK(ReadTable(pData, size, table, &used));
	// Not checked here: the first row and first column never use it, so a bad value is reported
	// only at the first pixel outside them.
	const int predictor = pData[used];
	BitReader bits(pData + used + 1, size - used - 1);
	for (NUInt32 y = 0; y < height; y++)
	{
		NByte *row = pPixels + static_cast<NSizeType>(y) * width;
		const NByte *above = y > 0 ? row - width : row;
		for (NUInt32 x = 0; x < width; x++)
		{
			NInt32 category = 0;
			N_CHECK(DecodeCategory(bits, table, &category));
			NUInt32 extra = 0;
			N_CHECK(bits.Read(category, &extra));
			NInt32 difference = 0;
			// The lower half of the extra values stands for negative differences. In category 3,
			// 4..7 mean themselves and 0..3 mean -7..-4, so 2 gives 2 - 8 + 1 = -5. Category 0 is
			// a difference of zero and must skip the shift by category - 1.
			if (category > 0)
			{
				const NInt32 b = static_cast<NInt32>(extra);
				difference = b >= (1 << (category - 1)) ? b : b - (1 << category) + 1;
			}
			NInt32 prediction = 0;
			if (x == 0 && y == 0) prediction = 128;
			else if (y == 0) prediction = row[x - 1];
			else if (x == 0) prediction = above[0];
			else N_CHECK(Predict(predictor, row[x - 1], above[x], above[x - 1], &prediction));
			// Sums wrap modulo 256: 250 + 10 is stored as 4, and 3 - 5 as 254.
			row[x] = static_cast<NByte>((prediction + difference) & 0xFF);
		}
	}
	return N_OK;
}

}
