#ifndef FACE_CLASSIFIER_H_INCLUDED
#define FACE_CLASSIFIER_H_INCLUDED

// A trained cascade bound to one integral image geometry: the window scales
// ("levels") that fit it and, per level and feature, the integral offsets
// and rectangle areas, so a window costs only table reads.  The trained
// tables are borrowed, never copied or freed.

#include "face/FaceTypes.h"

namespace Biometrics
{

NResult FaceClassifierCreate(NUInt32 maxWidth, NUInt32 maxHeight, FaceClassifier **ppClassifier) noexcept;
// A NULL scanner installs FaceClassifierScan.  Levels are not rebuilt.
NResult FaceClassifierSetData(FaceClassifier *pClassifier, NInt16 rollAngle, NUInt32 windowWidth, NUInt32 windowHeight,
	NUInt32 featureCount, NUInt32 stageCount, const NUInt32 *pFeatureCounts, const NUInt32 *pThresholds,
	const NUInt32 *pTotalErrors, const FaceCalcFeature *pCalcFeatures, const FaceHiddenFeature *pHiddenFeatures,
	FaceScannerProc scanner, NUInt32 userWord1, NUInt32 userWord2) noexcept;
NResult FaceClassifierSetCascade(FaceClassifier *pClassifier, const FaceCascadeDescriptor &cascade) noexcept;
// Stores the integral pointer; rebuilds the levels only when the geometry
// differs from the stored one.
NResult FaceClassifierPrepare(FaceClassifier *pClassifier, NUInt32 integralWidth, NUInt32 integralHeight,
	NInt32 borderX, NInt32 borderY, const NInt32 *pIntegral, NFloat minScale, NFloat step, NFloat maxScale) noexcept;
NResult FaceClassifierBuildLevels(FaceClassifier *pClassifier, NFloat minScale, NFloat step, NFloat maxScale) noexcept;
NResult FaceClassifierComputeOffsets(FaceClassifier *pClassifier, NInt32 level) noexcept;
NResult FaceClassifierFree(FaceClassifier *pClassifier) noexcept;

// Appends every window of the level (within pRegion, when given) that
// passes all stages; pBest takes any window that scores above it.
NResult FaceClassifierScan(FaceClassifier *pClassifier, NInt32 level, const FaceDetection *pRegion, NList *pResults,
	FaceDetection *pBest) noexcept;

}

#endif
