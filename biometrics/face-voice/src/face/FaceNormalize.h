#ifndef FACE_NORMALIZE_H_INCLUDED
#define FACE_NORMALIZE_H_INCLUDED

// Every face brought into one frame before it is measured: 151 x 226 pixels
// with the eyes at (37, 85) and (112, 85), frontal or as if turned.  The
// face is a vertical cylinder through the eye midpoint: each output pixel
// is lifted onto it, turned (yaw, then pitch), projected orthographically
// and mapped by the similarity that puts the turned output eyes onto the
// input eyes; the input is sampled bilinearly there.

#include <NImage.h>

#include "face/FaceRecords.h"

#include <array>

namespace Biometrics
{

using FaceMatrix4 = std::array<double, 16>;  // row-major
using FaceVector4 = std::array<double, 4>;

FaceVector4 FaceMatrixMultiplyVector(const FaceMatrix4 &m, const FaceVector4 &v) noexcept;
FaceMatrix4 FaceMatrixMultiply(const FaceMatrix4 &a, const FaceMatrix4 &b) noexcept;

// Eyes as x1, y1, x2, y2, the first on the image's left; angles in
// radians; the cylinder's radius is radiusCoef times the output eye
// distance (at least 0.5).  Pixels that face away or map outside the
// source are 0.
NResult FaceWarpCylinder(HNImage hSrcImage, const double *pInputEyes, double yaw, double pitch, double radiusCoef,
	const double *pOutputEyes, HNImage hDstImage) noexcept;

// The extractor's frame: output eyes (37, 85) and (112, 85), radius 1.5.
NResult FaceNormalizeByEyes(HNImage hSrcImage, HNImage hDstImage, const FacePoint *pFirst, const FacePoint *pSecond,
	double yaw, double pitch) noexcept;

}

#endif
