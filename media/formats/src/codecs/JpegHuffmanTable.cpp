#include "JpegHuffmanTable.h"

#include "CodecFailure.h"

namespace NMediaCodecs
{

JpegHuffmanTable JpegBuildOptimalTable(const NUInt64 (&frequencies)[kJpegCategories])
{
	// One more symbol than categories: the reserved code point, with
	// frequency 1 and the highest number, so that it gets the longest code.
	constexpr NUInt kSymbols = kJpegCategories + 1;
	NUInt64 frequency[kSymbols];
	NInt codeSize[kSymbols] = {};
	NInt others[kSymbols];
	for (NUInt i = 0; i < kJpegCategories; i++) frequency[i] = frequencies[i];
	frequency[kJpegCategories] = 1;
	for (NInt &other : others) other = -1;

	for (;;)
	{
		// The least and the next least non-zero frequencies, ties to the
		// larger symbol.
		NInt v1 = -1, v2 = -1;
		for (NUInt i = 0; i < kSymbols; i++)
			if (frequency[i] != 0 && (v1 < 0 || frequency[i] <= frequency[v1])) v1 = static_cast<NInt>(i);
		for (NUInt i = 0; i < kSymbols; i++)
			if (frequency[i] != 0 && static_cast<NInt>(i) != v1 && (v2 < 0 || frequency[i] <= frequency[v2]))
				v2 = static_cast<NInt>(i);
		if (v2 < 0) break;
		frequency[v1] += frequency[v2];
		frequency[v2] = 0;
		for (codeSize[v1]++; others[v1] >= 0; codeSize[v1]++) v1 = others[v1];
		others[v1] = v2;
		for (codeSize[v2]++; others[v2] >= 0; codeSize[v2]++) v2 = others[v2];
	}

	NUInt bits[kSymbols + 2] = {};
	for (NUInt i = 0; i < kSymbols; i++)
		if (codeSize[i] != 0) bits[codeSize[i]]++;
	// Codes longer than 16 bits are shortened (Figure K.3).
	for (NUInt i = kSymbols + 1; i > 16; i--)
		while (bits[i] > 0)
		{
			NUInt j = i - 2;
			while (bits[j] == 0) j--;
			bits[i] -= 2;
			bits[i - 1]++;
			bits[j + 1] += 2;
			bits[j]--;
		}
	// Give back the reserved code point, one of the longest.
	NUInt longest = 16;
	while (longest > 0 && bits[longest] == 0) longest--;
	bits[longest]--;

	JpegHuffmanTable table;
	for (NUInt l = 1; l <= 16; l++) table.bits[l] = static_cast<NUInt8>(bits[l]);
	for (NInt size = 1; size <= 32; size++)
		for (NUInt i = 0; i < kJpegCategories; i++)
			if (codeSize[i] == size) table.values.push_back(static_cast<NUInt8>(i));
	if (!JpegAssignCodes(table)) Fail(N_E_FAILED, "Code length is greater than 16");
	return table;
}

bool JpegAssignCodes(JpegHuffmanTable &table)
{
	NUInt32 code = 0;
	size_t k = 0;
	for (NUInt l = 1; l <= 16; l++)
	{
		for (NUInt i = 0; i < table.bits[l]; i++, k++, code++)
		{
			if (k >= table.values.size() || table.values[k] >= kJpegCategories) return false;
			if (code >= (1u << l)) return false;
			table.code[table.values[k]] = static_cast<NUInt16>(code);
			table.length[table.values[k]] = static_cast<NUInt8>(l);
		}
		code <<= 1;
	}
	return k == table.values.size();
}

}
