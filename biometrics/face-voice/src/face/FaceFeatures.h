#ifndef FACE_FEATURES_H_INCLUDED
#define FACE_FEATURES_H_INCLUDED

// A detected face made ready for extraction: its roll corrected to the angle
// at which it is most mirror-symmetric, and its eyes placed, first at fixed
// fractions of the face box and then, when enabled, on the dark round blob
// a radial-symmetry vote finds near each.

#include <NImage.h>

#include "face/FaceRecords.h"

namespace Biometrics
{

struct FacePointF
{
	NFloat X;
	NFloat Y;
};

// Renders the face at 41 rolls around *pRollAngle (optionally only those
// the frontal classifier accepts best) and adds the most symmetric one's
// offset (-20..20) to *pRollAngle.  *pSymmetry receives the smallest
// centre-column asymmetry over all rolls.  A face narrower or lower than 1
// pixel, or wider or higher than 65535, is refused with -10.
NResult FaceDetectFeatures(HNImage hImage, const DetectedFace *pFace, const FaceEyesParams *pEyesParams,
	NInt16 *pAngle1, NInt16 *pAngle2, NInt16 *pRollAngle, double *pValueA, double *pValueB,
	double *pSymmetry) noexcept;

// Writes the default eyes with confidence 25.0 first, then replaces both by
// a radial-symmetry refinement (confidence 50.0) when both eyes vote
// strongly enough and the pair keeps the defaults' angle and midpoint.
NResult FaceLocateEyes(HNImage hImage, const DetectedFace *pFace, NInt16 angle1, NInt16 angle2, NInt16 rollAngle,
	const FaceEyesParams *pEyesParams, FacePoint *pLeftEye, FacePoint *pRightEye, double *pLeftConfidence,
	double *pRightConfidence) noexcept;

// The quarter points of the face box's upper half, turned by the roll about
// the box's centre.
void FaceEyesFromFaceBox(const DetectedFace *pFace, NInt16 angle1, NInt16 angle2, NInt16 rollAngle, FacePoint *pLeftEye,
	FacePoint *pRightEye) noexcept;

FacePointF FaceRotatePoint(NFloat x, NFloat y, NFloat cx, NFloat cy, NFloat sine, NFloat cosine) noexcept;

// A point of a width x height crop taken around (x, y) with half sizes
// halfWidth, halfHeight and turned by roll degrees, back in the source.
FacePointF FaceEyeCropToImage(NInt16 roll, NFloat u, NFloat v, NFloat x, NFloat y, NFloat halfWidth, NFloat halfHeight,
	NInt32 width, NInt32 height) noexcept;

// Mean (integer) of each value's (2 radius + 1)-square clipped to the
// array; pDestination NULL filters in place.
NResult FaceBoxMeanFilter(NInt32 *pValues, NInt32 width, NInt32 height, NInt32 *pDestination, NInt32 radius) noexcept;

// Votes of the near-horizontal gradients radius pixels toward their darker
// side, smoothed; the first strongest cell.  Clips the image's pixels above
// 220 to 220 in place, so bright highlights do not outvote the pupil's rim.
NResult FaceRadialSymmetryPeak(HNImage hImage, NInt32 minRadius, NInt32 maxRadius, NInt32 *pX, NInt32 *pY,
	NInt32 *pValue) noexcept;

// Mean |I(c - i, y) - I(c + i, y)| over rows firstRow..lastRow and
// i = 1..halfWidth.
NResult FaceMirrorAsymmetry(HNImage hImage, NInt32 centreColumn, NInt32 halfWidth, NInt32 firstRow, NInt32 lastRow,
	double *pValue) noexcept;

}

#endif
