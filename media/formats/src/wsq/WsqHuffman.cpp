/*
 * Builds and prepares the Huffman tables for coded coefficients. On the encoding side,
 * CountSymbols gathers frequencies, BuildTable turns them into code lengths of at most 16 bits,
 * and MakeCodes lists the code of each symbol. PrepareDecoding derives the canonical code ranges,
 * and it must run before MakeCodes; BuildTable calls it itself.
 */
#include "wsq/WsqHuffman.h"

#include "MediaCheck.h"

#include <string.h>

namespace Wsq
{

namespace {

// Longest code the merging can produce: one per merge at worst.
constexpr int maxBuiltLength = symbolSlots;

}

// Adds to the existing counts, so the caller must zero them before the first call.
void CountSymbols(const NInt16 *pCoefficients, NSizeType count, SymbolCounts &counts) noexcept
{
	ForEachSymbol(pCoefficients, count, [&](NInt32 symbol, NUInt32, int) { counts.counts[symbol]++; });
}

NResult BuildTable(const SymbolCounts &symbolCounts, HuffmanTable &table) noexcept
{
	NUInt64 frequency[symbolSlots];
	memcpy(frequency, symbolCounts.counts, sizeof(frequency));
	// The reserved slot takes part with the lowest possible count. With a single used symbol, both
	// get length 1, and removing the reserved code leaves one code.
	frequency[256] = 1;
	int codeSize[symbolSlots] = {};
	int others[symbolSlots];
	for (int i = 0; i < symbolSlots; i++) others[i] = -1;

	// Merge the two least frequent trees until one is left; on equal counts
	// the larger slot is taken, so the reserved point ends up deepest.
	while (true)
	{
		int v1 = -1, v2 = -1;
		for (int i = 0; i < symbolSlots; i++)
			if (frequency[i] && (v1 < 0 || frequency[i] <= frequency[v1])) v1 = i;
		for (int i = 0; i < symbolSlots; i++)
			if (frequency[i] && i != v1 && (v2 < 0 || frequency[i] <= frequency[v2])) v2 = i;
		if (v2 < 0) break;
		frequency[v1] += frequency[v2];
		frequency[v2] = 0;
		codeSize[v1]++;
		// others links the slots of one tree into a chain. Every slot on both chains moves one
		// level deeper, and the second chain is hooked onto the end of the first.
		while (others[v1] >= 0)
		{
			v1 = others[v1];
			codeSize[v1]++;
		}
		others[v1] = v2;
		codeSize[v2]++;
		while (others[v2] >= 0)
		{
			v2 = others[v2];
			codeSize[v2]++;
		}
	}

	NUInt32 bits[maxBuiltLength + 1] = {};
	int longest = 0;
	for (int i = 0; i < symbolSlots; i++)
	{
		if (!codeSize[i]) continue;
		bits[codeSize[i]]++;
		if (codeSize[i] > longest) longest = codeSize[i];
	}
	// Limit the lengths to 16: a pair of the longest codes gives one code a
	// length one shorter, and a shorter code is split to make room.
	for (int i = longest; i > maxCodeLength; i--)
	{
		while (bits[i] > 0)
		{
			int j = i - 2;
			while (j > 0 && bits[j] == 0) j--;
			if (j == 0 || bits[i] < 2) return NSetError(N_E_FAILED, "WSQ Huffman code length greater than 16");
			// For i = 17 and j = 15, two codes of 17 and one of 15 become three of 16. Both sets
			// fill the same share of the code space, 3/65536.
			bits[i] -= 2;
			bits[i - 1]++;
			bits[j + 1] += 2;
			bits[j]--;
		}
	}
	// Take the reserved code point back off the longest length.
	for (int i = maxCodeLength; i > 0; i--)
	{
		if (bits[i])
		{
			bits[i]--;
			break;
		}
	}
	for (int i = maxCodeLength + 1; i <= maxBuiltLength; i++)
		if (bits[i]) return NSetError(N_E_FAILED, "WSQ Huffman code length greater than 16");

	NInt32 valueCount = 0;
	for (int i = 1; i <= maxCodeLength; i++)
	{
		table.counts[i - 1] = static_cast<NByte>(bits[i]);
		valueCount += static_cast<NInt32>(bits[i]);
	}
	NInt32 k = 0;
	// Sorted by length before limiting. Only the counts were shortened, so symbols with longer
	// original codes still come later.
	for (int length = 1; length <= maxBuiltLength && k < valueCount; length++)
		for (int symbol = 0; symbol < 256 && k < valueCount; symbol++)
			if (codeSize[symbol] == length) table.values[k++] = static_cast<NByte>(symbol);
	table.valueCount = valueCount;
	return PrepareDecoding(table);
}

NResult PrepareDecoding(HuffmanTable &table) noexcept
{
	NInt32 total = 0;
	for (int i = 0; i < maxCodeLength; i++) total += table.counts[i];
	if (total > 256) return NSetErrorFileFormat("WSQ Huffman table holds more than 256 values");
	table.valueCount = total;
	NInt32 code = 0, index = 0;
	for (int length = 1; length <= maxCodeLength; length++)
	{
		const NInt32 count = table.counts[length - 1];
		if (count == 0)
		{
			table.maxCode[length] = -1;
			table.minCode[length] = 0;
			table.firstIndex[length] = index;
		}
		else
		{
			// Counts of 1 and 2 for lengths 1 and 2 give code 0, then codes 2 and 3. A third code
			// of length 2 would need 5 places out of 4, so it is refused.
			if (code + count > (1 << length)) return NSetErrorFileFormat("WSQ Huffman table code lengths are invalid");
			table.firstIndex[length] = index;
			table.minCode[length] = code;
			code += count;
			index += count;
			table.maxCode[length] = code - 1;
		}
		// Runs for empty lengths too, since each extra bit doubles the code value.
		code <<= 1;
	}
	return N_OK;
}

void MakeCodes(const HuffmanTable &table, HuffmanCodes &codes) noexcept
{
	// Symbols not in the table keep length 0, which marks them as having no code.
	memset(&codes, 0, sizeof(codes));
	for (int length = 1; length <= maxCodeLength; length++)
	{
		for (NInt32 i = 0; i < table.counts[length - 1]; i++)
		{
			const NByte symbol = table.values[table.firstIndex[length] + i];
			codes.codes[symbol] = static_cast<NUInt16>(table.minCode[length] + i);
			codes.lengths[symbol] = static_cast<NByte>(length);
		}
	}
}

}
