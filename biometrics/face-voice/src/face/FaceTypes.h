#ifndef FACE_TYPES_H_INCLUDED
#define FACE_TYPES_H_INCLUDED

// The records the face detector's steps hand to one another: a detection,
// the stored form of a boosted cascade and a cascade bound to one integral
// image geometry.

#include <NList.h>
#include <NTypes.h>

namespace Biometrics
{

struct FaceDetection
{
	NInt32 X;
	NInt32 Y;
	NInt32 Width;
	NInt32 Height;
	NInt16 Angle1;
	NInt16 Angle2;
	NInt16 RollAngle;
	NUInt32 Confidence;
};

// Lists of FaceDetection: growth by doubling, room for 16.
NResult FaceDetectionListInit(NList *pList) noexcept;
NResult FaceDetectionListAdd(NList *pList, const FaceDetection &detection) noexcept;
inline FaceDetection *FaceDetectionsOf(const NList &list) noexcept
{
	return static_cast<FaceDetection *>(list.items);
}

// Geometry of one weak feature in the 24 x 24 base window (16 bytes).
struct FaceCalcFeature
{
	NUInt32 Id;
	NUInt8 Type;
	NUInt8 X0;
	NUInt8 Y0;
	NUInt8 Sizes[6];
	NUInt8 Reserved[3];
};

// One weak classifier (20 bytes): adds Inside when the feature value lies
// in [Low, Low + Width], Outside otherwise.
struct FaceHiddenFeature
{
	NUInt16 Type;
	NUInt16 CornerCount;
	NInt32 Low;
	NUInt32 Width;
	NUInt32 Inside;
	NUInt32 Outside;
};

static_assert(sizeof(FaceCalcFeature) == 16 && sizeof(FaceHiddenFeature) == 20, "stored cascade records");

struct FaceScanLevel
{
	NFloat Scale;
	NInt32 WindowWidth;
	NInt32 WindowHeight;
	NInt32 XStart;
	NInt32 XEnd;
	NInt32 YStart;
	NInt32 YEnd;
	NInt32 Step;
};

// Corners are integral offsets from the window's top-left cell: top-left,
// top-right, bottom-left, bottom-right of rectangles 0..3.
struct FaceFeatureOffsets
{
	NInt32 Area0;
	NInt32 Area1;
	NInt32 Corners[16];
};

// A feature's two area divisions as multiplications (exact, see
// FaceClassifier.cpp).
struct FaceFeatureDivisors
{
	double Reciprocal0;
	double Reciprocal1;
};

struct FaceClassifier;

using FaceScannerProc = NResult (*)(FaceClassifier *pClassifier, NInt32 level, const FaceDetection *pRegion,
	NList *pResults, FaceDetection *pBest) noexcept;

struct FaceClassifier
{
	NInt16 RollAngle;
	NUInt32 WindowWidth;
	NUInt32 WindowHeight;
	NUInt32 FeatureCount;
	NUInt32 StageCount;
	const NUInt32 *FeatureCounts;
	const NUInt32 *Thresholds;
	const NUInt32 *TotalErrors;
	NUInt32 ScoreNormalizer;
	const FaceCalcFeature *CalcFeatures;
	const FaceHiddenFeature *HiddenFeatures;
	NUInt32 MaxImageWidth;
	NUInt32 MaxImageHeight;
	NInt32 BorderX;
	NInt32 BorderY;
	NUInt32 UserWord1;
	NUInt32 IntegralWidth;
	NUInt32 IntegralHeight;
	const NInt32 *Integral;
	NInt32 LevelCount;
	FaceScanLevel *Levels;
	FaceFeatureOffsets **LevelFeatures;
	FaceScannerProc Scanner;
	NUInt32 UserWord2;
	// Our own, after the stored fields, built with the offsets: per level
	// and feature, the area divisions as multiplications; per level, 0 when
	// its windows must be scanned one by one, else (to scan them eight at a
	// time: every feature a difference of rectangles, none reaching past
	// its integral row) one more than the lowest row below a window's top
	// that its corners read.
	FaceFeatureDivisors *Divisors;
	NInt32 *LaneLevels;
};

// One built-in cascade.
struct FaceCascadeDescriptor
{
	NInt16 RollAngle;
	NUInt32 WindowWidth;
	NUInt32 WindowHeight;
	NUInt32 FeatureCount;
	NUInt32 StageCount;
	const NUInt32 *FeatureCounts;
	const NUInt32 *Thresholds;
	const NUInt32 *TotalErrors;
	const FaceCalcFeature *CalcFeatures;
	const FaceHiddenFeature *HiddenFeatures;
	FaceScannerProc Scanner;
};

constexpr int faceCascadeCount = 12;
// Roll angles 0, 30, -30, 60, -60, 90, -90, 120, -120, 150, -150, 180.
extern const FaceCascadeDescriptor faceCascades[faceCascadeCount];

}

#endif
