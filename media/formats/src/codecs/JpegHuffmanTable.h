#ifndef JPEG_HUFFMAN_TABLE_H_INCLUDED
#define JPEG_HUFFMAN_TABLE_H_INCLUDED

// Huffman tables of the lossless coder: optimal tables from category
// frequencies (ISO/IEC 10918-1 Annex K.2) and the codes of a table's BITS
// and HUFFVAL (Annex C).

#include <NTypes.h>

#include <vector>

namespace NMediaCodecs
{

constexpr NUInt kJpegCategories = 17; // differences need categories 0..16

struct JpegHuffmanTable
{
	NUInt8 bits[17] = {};         // bits[l]: number of codes of length l (1..16)
	std::vector<NUInt8> values;   // HUFFVAL: categories by code length
	NUInt16 code[kJpegCategories] = {};
	NUInt8 length[kJpegCategories] = {}; // 0: the category has no code
};

// The optimal table of the category frequencies; one code point (the
// all-ones code of the longest length) stays reserved.
JpegHuffmanTable JpegBuildOptimalTable(const NUInt64 (&frequencies)[kJpegCategories]);

// Fills code and length from bits and values; false when the counts do not
// describe a prefix code or a value is not a category.
bool JpegAssignCodes(JpegHuffmanTable &table);

}

#endif
