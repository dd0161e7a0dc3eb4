#ifndef IHEAD_LOSSLESS_H_INCLUDED
#define IHEAD_LOSSLESS_H_INCLUDED

// IHead compression 6: lossless predictive coding of 8-bit pixels with a
// Huffman table of difference categories.

#include <NTypes.h>

namespace IHead
{

// Decodes width x height pixels (rows of width bytes) from size bytes of
// compressed data; -29 for data outside the format's bounds, -10 for a
// predictor outside 1..7 once one is needed.
NResult DecodeLossless(const NByte *pData, NSizeType size, NUInt32 width, NUInt32 height, NByte *pPixels) noexcept;

}

#endif
