#ifndef FACE_INTERLACE_H_INCLUDED
#define FACE_INTERLACE_H_INCLUDED

// How interlaced a region of an 8-bit image looks: the comb energy between
// its two fields against the image gradient, about 0 for a progressive
// picture and large for a comb.  Lines are rows, or columns with the flag.

#include <NImage.h>

namespace Biometrics
{

// Regions sticking out on the near side shrink symmetrically; fewer than
// 30 lines measure 1.
NResult FaceImageInterlaceMeasure(HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height, NSingle *pMeasure,
	NBool columns) noexcept;

}

#endif
