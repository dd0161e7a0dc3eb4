#ifndef WSQ_HUFFMAN_H_INCLUDED
#define WSQ_HUFFMAN_H_INCLUDED

// Huffman tables of the WSQ stream: the symbol alphabet of the coded
// coefficients, optimal tables built from symbol counts (with the code
// lengths limited to 16 bits), and canonical decoding.

#include <NTypes.h>

namespace Wsq
{

constexpr int maxCodeLength = 16;
constexpr int symbolSlots = 257; // 256 byte values and the reserved code point

struct HuffmanTable
{
	NByte counts[maxCodeLength]; // codes of lengths 1..16
	NByte values[256];           // in code order
	NInt32 valueCount;
	// Decoding data per code length 1..16 (index 0 unused).
	NInt32 maxCode[maxCodeLength + 1]; // -1: no code of that length
	NInt32 minCode[maxCodeLength + 1];
	NInt32 firstIndex[maxCodeLength + 1];
};

// Code and length of every byte symbol of a table (length 0: no code).
struct HuffmanCodes
{
	NUInt16 codes[256];
	NByte lengths[256];
};

// Symbol counts of coded blocks; slot 256 is the reserved code point.
struct SymbolCounts
{
	NUInt64 counts[symbolSlots];
};

// Adds the symbols the block coder emits for these coefficients.
void CountSymbols(const NInt16 *pCoefficients, NSizeType count, SymbolCounts &counts) noexcept;

// The optimal table with code lengths of at most 16 for the counts.
NResult BuildTable(const SymbolCounts &counts, HuffmanTable &table) noexcept;

// Checks the counts and values of a table read from a stream and fills its
// decoding data: -29 when the counts exceed 256 values or do not form a
// prefix code.
NResult PrepareDecoding(HuffmanTable &table) noexcept;

// The canonical codes of a table prepared for decoding.
void MakeCodes(const HuffmanTable &table, HuffmanCodes &codes) noexcept;

// Calls emit(symbol, extraBits, extraBitCount) for every symbol the block
// coder writes for these coefficients: zero runs of up to 65535, values
// with their escapes.
template <typename TEmit>
void ForEachSymbol(const NInt16 *pCoefficients, NSizeType count, TEmit &&emit) noexcept
{
	NUInt32 run = 0;
	auto flushRun = [&]() {
		if (run == 0) return;
		if (run <= 100) emit(static_cast<NInt32>(run), 0u, 0);
		else if (run <= 255) emit(105, run, 8);
		else emit(106, run, 16);
		run = 0;
	};
	for (NSizeType i = 0; i < count; i++)
	{
		const NInt32 c = pCoefficients[i];
		if (c == 0)
		{
			if (run == 65535) flushRun();
			run++;
			continue;
		}
		flushRun();
		if (c >= -73 && c <= 74) emit(180 + c, 0u, 0);
		else if (c > 0 && c <= 255) emit(101, static_cast<NUInt32>(c), 8);
		else if (c < 0 && c >= -255) emit(102, static_cast<NUInt32>(-c), 8);
		else if (c > 0) emit(103, static_cast<NUInt32>(c), 16);
		else emit(104, static_cast<NUInt32>(-c), 16);
	}
	flushRun();
}

}

#endif
