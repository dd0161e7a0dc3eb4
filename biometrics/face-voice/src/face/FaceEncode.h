#ifndef FACE_ENCODE_H_INCLUDED
#define FACE_ENCODE_H_INCLUDED

// Gabor response vectors of a normalised face into the bit blocks face
// matching compares: each bit the sign of a magnitude difference between
// neighbouring orientations of a scale, or between scales two apart (mean
// removed).  A block holds a first window over eyes, nose and mouth (9 x 9
// points, the eight finer scales) and a second over forehead and chin (9 x
// 6 of a 14-row window, all nine scales); translated blocks shift both
// windows by a dense-grid step.

#include <NLRecord.h>

#include "face/FaceRecords.h"

namespace Biometrics
{

// Reference vectors by window point, each led by its norm: six first-stage
// models of 81 x (1 + 128) values, three second-stage ones of 126 x (1 +
// 144).  The built-in ones (written by tools/face_cascades.py) are neutral,
// every value 1, for want of trained data: they leave the bits as without
// normalisation.
struct FaceClusterModels
{
	const double *First[6];
	const double *Second[3];
};
extern const FaceClusterModels faceClusterModels;

constexpr NSizeType faceBlockCapacity = 8192;

// Normalised correlation of two vectors led by their norms; 0 when a norm is 0.
double FaceVectorCorrelation(const double *pVector, const double *pModelEntry, NInt32 valueCount) noexcept;
// Element 0 becomes the norm of elements 1 .. length - 1.
void FaceVectorNorm(double *pVector, NInt32 length) noexcept;

// Encodes vectorCount vectors of 1 + scaleCount x orientationCount values
// (divided in place by their model entries when normalising); vectors
// skipFirst .. skipLast give no bits.  Each vector's bits start on a fresh
// byte.  -1 when outputSize is too small.
NResult FaceEncodeVectors(double *pVectors, NInt32 vectorCount, NInt32 scaleCount, NInt32 orientationCount,
	NInt32 skipFirst, NInt32 skipLast, NBool useClusterNormalization, const double *const *ppModels, NInt32 modelCount,
	NBool useDiffsBetweenDirections, NBool useDiffsBetweenScales, NByte *pOutput, NSizeType outputSize,
	NSizeType *pWritten) noexcept;

// Appends the 5, 5 or 9 blocks of translation type 1, 2 or 3 from the dense
// grid's response vectors, centre first.
NResult FaceEncodeTranslatedBlocks(const FaceExtractParams *pParams, const double *pResponses, NInt32 translationType,
	HNLRecord hRecord) noexcept;
// Appends the one block of type 0 from the coarse grid's response vectors.
NResult FaceEncodeCoarseBlock(const FaceExtractParams *pParams, const double *pResponses, HNLRecord hRecord) noexcept;

}

#endif
