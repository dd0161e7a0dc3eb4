#ifndef FACE_RECORDS_H_INCLUDED
#define FACE_RECORDS_H_INCLUDED

// The face extractor's parameter blocks, which the detector, the
// facial-feature steps and the feature extraction read, and the records its
// handle API hands out.  The extractor owns the objects the blocks point to.

#include <NLExtractor.h>

#include "face/FaceTypes.h"

namespace Biometrics
{

struct FaceFilterBank;

struct FaceDetectionParams
{
	NInt32 MinIod;
	NInt32 MaxIod;
	double ConfidenceThreshold;
	NBool FavorLargestFace;
	NInt16 MaxRollAngleDeviation;
	NBool Deinterlace;
	NBool StretchContrast;
	NInt32 ClassifierCount;
	FaceClassifier **Classifiers;
	NFloat MinScale;
	NFloat ImageRatioStep;
	NFloat MaxScale;
};

struct FaceEyesParams
{
	NBool UseRadialSymmetry;
	NInt32 ObserveX;
	NInt32 ObserveY;
	NInt32 MinRadius;
	NInt32 MaxRadius;
	NInt32 RsvThreshold;
	NFloat RsaThreshold;
	NFloat RscThreshold;
	NBool UseFrontalFaceClassifier;
	FaceClassifier *FrontalClassifier;
};

struct FaceExtractParams
{
	NBool UseDetectedEyes;
	NInt32 TemplateSize;
	NBool CheckTooCloseToImageBorder;
	double YawAngle;
	double PitchAngle;
	double RollAngle;
	double RadiusCoef;
	NInt32 CenterTranslType;
	NInt32 CornerTranslType;
	NInt32 SideTranslType;
	NBool UseGeometricNormalization;
	NInt32 CorrectionAngle;
	NInt32 Numerator;
	NInt32 Denominator;
	NInt32 UpDenominator;
	NBool CheckFaceQuality;
	NUInt8 FaceQualityThreshold;
	NBool UsePhotometricNormalization;
	NBool UsePhnSqiWithGlobalHistEq;
	NBool UsePhnLocalHistogramEqualization;
	NBool UsePhnLocalVarianceNormalization;
	NBool SumPhotometricNormalizations;
	NInt32 PhnSqiBlurRadius;
	NInt32 PhnLocalVarianceNormalizationRadius;
	NInt32 PhnLocalHistogramEqualizationRadius;
	NInt32 NormalizedWidth;
	NInt32 NormalizedHeight;
	NInt32 ScaleCount;
	NInt32 OrientationCount;
	FaceFilterBank *CoarseBank;
	FaceFilterBank *DenseBank;
	NBool UseClusterNormalization;
	NBool UseDiffsBetweenDirections;
	NBool UseDiffsBetweenScales;
	NBool Compress;
	NInt32 CompressedTemplateSize;
	NBool DeinterlaceVertically;
};

// The detection records are those of the handle API.
using ::DetectedFace;
using ::FaceDetectionDetails;
using ::FacePoint;

enum FaceExtractionStatus : NInt32
{
	faceStatusNone = 0,
	faceStatusTemplateExtracted = 1,
	faceStatusNoFace = 2,
	faceStatusNoFacialFeatures = 3,
	faceStatusEyeTooCloseToBorder = 4,
	faceStatusGrayLevelQualityLow = 100,
	faceStatusFlatAreaQualityLow = 101,
	faceStatusSharpnessQualityLow = 102,
	faceStatusLivenessFailed = 200,
	faceStatusNoTemplateFromStream = 300,
};

enum FaceTemplateSize : NInt32
{
	faceTemplateSmall = 0,
	faceTemplateCompact = 1,
	faceTemplateMedium = 64,
	faceTemplateLarge = 128,
	faceTemplateVeryLarge = 256,
};

// Stores templateSize and the translation types that decide the blocks the
// extraction makes; an unknown size changes nothing.
NResult FaceTemplateSizeApply(FaceExtractParams *pParams, NInt32 templateSize) noexcept;

// What compressing to a template size keeps of each record: the first
// blockCount blocks, each cut to blockBytes (0: whole).  Not a target
// (256 or unknown): false.
struct FaceCompression
{
	NInt32 blockCount;
	NUInt32 blockBytes;
};
bool FaceTemplateSizeCompression(NInt32 templateSize, FaceCompression *pCompression) noexcept;

}

#endif
