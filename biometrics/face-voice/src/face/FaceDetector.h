#ifndef FACE_DETECTOR_H_INCLUDED
#define FACE_DETECTOR_H_INCLUDED

// Upright and rolled faces at every scale of an 8-bit grayscale image: each
// rolled cascade scans every window, its accepted windows become face boxes
// (the middle two thirds of the window) merged per cascade, and the faces of
// all cascades are merged once more, weighted by their scores.

#include <NImage.h>

#include "face/FaceRecords.h"

namespace Biometrics
{

// Appends the faces to pFaces (not cleared first), in the caller's pixels,
// with confidences at 1024 per score unit.  With favorLargestFace the scan
// of the scales stops below the first scale that found a face.  When no
// window passes a whole cascade, the window that came furthest is reported.
NResult FaceDetectFaces(HNImage hImage, const FaceDetectionParams *pParams, NBool favorLargestFace,
	NList *pFaces) noexcept;

// The factor by which the image is block-averaged before the scan, so the
// smallest scanned scale stays below 4; 1 for no reduction.
NInt32 FaceDetectionReduction(NFloat minScale) noexcept;

// A scan window in integral cells of the reduced image becomes the face
// box (its middle two thirds) in the caller's pixels, its raw score a
// normalised one.
void FaceDetectionWindowToFace(FaceDetection *pWindow, NInt32 borderX, NInt32 borderY, NInt32 factor, NInt16 rollAngle,
	NUInt32 normalizer) noexcept;

}

#endif
