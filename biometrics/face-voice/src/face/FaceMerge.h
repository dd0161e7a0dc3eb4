#ifndef FACE_MERGE_H_INCLUDED
#define FACE_MERGE_H_INCLUDED

// One detection per face out of the many windows and roll-angle cascades
// that accept it.

#include "face/FaceTypes.h"

namespace Biometrics
{

// Widths within a ratio of 0.67 and top-left corners within a third of the
// wider one.  Heights are not compared.
bool FaceDetectionsSimilar(const FaceDetection &a, const FaceDetection &b) noexcept;
// FaceDetectionsSimilar for rolls at most 45 degrees apart on the circle.
bool FaceDetectionsSimilarRoll(const FaceDetection &a, const FaceDetection &b) noexcept;
NInt64 FaceRectIntersectionArea(const FaceDetection &a, const FaceDetection &b) noexcept;
// The intersection covers at least 0.45 of either rectangle.
bool FaceDetectionsOverlap(const FaceDetection &a, const FaceDetection &b) noexcept;

// Appends one detection per cluster (connected components of the similarity
// relation, in the order of their first member) to pDestination.  The
// weighted mode compares rolls, weighs members by their scores and then
// suppresses the weaker of two overlapping results.
NResult FaceDetectionMerge(const NList *pSource, NList *pDestination, NBool weighted) noexcept;
// Removes the weaker of every two overlapping detections; equal scores both stay.
NResult FaceDetectionSuppress(NList *pMerged) noexcept;

}

#endif
