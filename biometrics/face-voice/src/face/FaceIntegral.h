#ifndef FACE_INTEGRAL_H_INCLUDED
#define FACE_INTEGRAL_H_INCLUDED

// The integral image the face cascades read: it reaches beyond the picture
// by a zero border on every side, so windows may stick out of the image
// (a face cut by the edge can still be found).  Row length W + 2 BX + 1,
// H + 2 BY + 1 rows; entry (y, x) sums the zero-padded canvas above and left
// of it.  Sums wrap modulo 2^32 (unsigned), which keeps rectangle sums exact.

#include <NImage.h>

namespace Biometrics
{

NResult FaceIntegralImageCreate(HNImage hImage, NInt32 borderX, NInt32 borderY, NInt32 **ppIntegral) noexcept;
void FaceIntegralImageFree(NInt32 *pIntegral) noexcept;
// Replaces each odd row (odd column when columns) that has a neighbour on
// both sides by the rounded mean of those neighbours, in place.
NResult FaceImageDeinterlace(HNImage hImage, NBool columns) noexcept;

}

#endif
