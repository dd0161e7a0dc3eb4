#ifndef N_PACKED_ROW_KERNELS_H_INCLUDED
#define N_PACKED_ROW_KERNELS_H_INCLUDED

// Vector kernels of the two commonest row routines over packed 8-bit rows,
// chosen at run time by the processor; each handles the leading multiple of
// 16 pixels and returns how many it did (0 without the instructions).

#include <NTypes.h>

namespace NMediaConversion
{

// Gray from three interleaved bytes a pixel; weights[o] is the weight of the
// byte at offset o (299, 587, 114 in some order).
NInt WeightedGrayFromPacked(const NByte *pSrc, NByte *pGray, NInt length, const NUInt32 (&weights)[3]) noexcept;
// Three equal bytes a pixel from gray.
NInt PackedFromGray(const NByte *pGray, NByte *pDst, NInt length) noexcept;
// Three bytes a pixel with their order changed: the byte at offset o of a
// destination pixel is the one at from[o] of its source pixel.  It steps
// five pixels at a time while six remain, so it handles all but the last
// one to ten; pSrc and pDst may be the same row.
NInt ReorderedPacked(const NByte *pSrc, NByte *pDst, NInt length, const NSizeType (&from)[3]) noexcept;

}

#endif
