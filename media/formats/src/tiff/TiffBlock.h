#ifndef TIFF_BLOCK_H_INCLUDED
#define TIFF_BLOCK_H_INCLUDED

// One strip or tile: its compressed bytes decoded into a block buffer, then
// its visible rows byte-ordered, un-predicted and copied into the image.

#include "tiff/TiffEntries.h"

#include <vector>

namespace NTiff
{

struct BlockJob
{
	NUInt32 byteCount; // as stored; 0 only for uncompressed data without byte counts
	NByte *pDst;       // the image byte of the block's first visible pixel
	NSizeType dstStride;
	NUInt32 visibleColumns, visibleRows;
	NUInt32 blockWidth, decodedRows;
	NUInt32 samplesPerPixel; // 1 for one plane of a planar image
	NUInt32 bits;
	NInt32 sampleFormat;
	NUInt32 compression, fillOrder, predictor, ccittOptions;
};

// Bytes of a row of columns pixels, 64-bit.
inline NUInt64 RowBytesOf(NUInt64 bits, NUInt64 samplesPerPixel, NUInt64 columns)
{
	return (bits * samplesPerPixel * columns + 7) / 8;
}

// Decodes the block whose data starts at the cursor.  buffer and data are
// scratch space kept across the blocks of an image.
void TiffDecodeBlock(Cursor &cursor, const BlockJob &job, std::vector<NByte> &buffer, std::vector<NByte> &data);

}

// PackBits (compression 32773); stops quietly when the input ends or an
// operation would overrun pDst.
NResult TiffDecodePackBits(const NByte *pSrc, NSizeType srcLength, NByte *pDst, NSizeType dstSize) noexcept;

#endif
