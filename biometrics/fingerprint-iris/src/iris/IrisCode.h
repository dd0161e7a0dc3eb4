#ifndef IRIS_CODE_H_INCLUDED
#define IRIS_CODE_H_INCLUDED

// The iris code: two bits per unwrapped cell (the signs of an odd and an
// even band-pass filter across the angle) and one bit per 2 x 2 cells, both
// packed into the feature blocks of an iris record.  Masked cells and
// outlying responses get bits from a generator seeded by the image, so equal
// images give equal codes and masked areas carry no information.

#include "iris/IrisWork.h"

#include <NERecord.h>

namespace Biometrics
{

constexpr NInt32 irisCodeWidth = 256;
constexpr NInt32 irisCodeHeight = 32;

// One filter pass of a kernel of 6 rows by n columns: bit-bytes (0 or 255)
// at pBits[step * (y * W + x)]; responses beyond 4 deviations mask their
// cell; pHalf (optional) gets the sign of each 2 x 2 sum.
NResult IrisFilterBits(NInt32 W, NInt32 n, NInt32 rows, const NInt32 *kernel, NInt32 H, const NByte *pImage,
	NByte *pMask, NByte *pBits, NByte *pHalf, NInt32 step) noexcept;
// The odd kernel into bit-bytes 2x, then the even one into 2x + 1 and pHalf.
NResult IrisEncodeFilters(NByte *pCode, NInt32 W, NByte *pMask, NInt32 H, const NByte *pImage, NByte *pHalf) noexcept;
// Packs rows of bitsPerRow bit-bytes (a multiple of 8) and appends the block.
NResult IrisPackBlock(NInt32 bitsPerRow, NInt32 rows, const NByte *pBits, HNERecord hRecord) noexcept;
// Appends the 64 x 32 and the 16 x 16 block.  The record can hold no other
// shape, so W must be 256 and H 32 (-10).  pMask is changed.
NResult IrisEncode(const NByte *pImage, NByte *pMask, NInt32 W, NInt32 H, HNERecord hRecord) noexcept;

}

#endif
