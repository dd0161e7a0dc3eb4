#ifndef FINGER_MATCH_PARAM_BLOCKS_H_INCLUDED
#define FINGER_MATCH_PARAM_BLOCKS_H_INCLUDED

// The tuning blocks of the matcher that are handed whole to the finger and
// palm matching (one block per group, the same layout for both) and to the
// iris matching.  Their layout is fixed: fields in this order, 32-bit
// unless a byte, bytes that follow each other packed.

#include <NTypes.h>

#include <stddef.h>

namespace Biometrics
{

struct FingerMatchParams
{
	NBool UseOld;
	NBool UsePro;
	NBool UseAsm;
	NBool UseMinutiaeParts;
	NInt32 MinutiaePartRadius;
	NInt32 MaxNeighborDistDiff;
	NByte MaxNeighborAngleDiff;
	NByte MinutiaCurvatureDiffMax;
	NByte MinutiaGDiffMax;
	NInt32 NeighborMinutiaTypeK;
	NInt32 MaxDistDiff;
	NByte MaxAngleDiff;
	NInt32 K;
	NBool UseFourNeighbors;
	NBool MatchMinutiaeWithSameTypeOnly;
	NBool UseCurvatures;
	NBool UseGs;
	NBool UseNeighborRidgeCounts;
	NBool UseSubRecordQualities;
	NBool UseEerGain;
	NInt32 EerGainWeight;
	NBool UseQuality;
	NInt32 QualityK;
	NBool UseSubRecord;
	NInt32 UsedSubRecords;
	NInt32 SubRecordUseMinScore;
	NInt32 SubRecordUseMaxScore;
	NInt32 SubRecordWeight;
	NInt32 InvertedSubRecordWeight;
	NInt32 NotFilteredSubRecordWeight;
	NInt32 NotFilteredInvertedSubRecordWeight;
	NInt32 LightSubRecordWeight;
	NInt32 LightInvertedSubRecordWeight;
	NBool SubRecordNormalizeScore;
	NBool NormalizeScore;
	NInt32 NoSubRecordQualitiesK;
	NInt32 NoneRidgeCountsK;
	NInt32 FourNeighborsRidgeCountsK;
	NInt32 EightNeighborsRidgeCountsK;
	NInt32 SmallK;
	NInt32 LargeK;
	NInt32 LightSmallK;
	NInt32 LightLargeK;
	NBool FillFullMatchingDetails;
};

struct IrisMatchParams
{
	NBool MatchWithGlastor20Records;
	NByte MaximalRotation;
	NBool UseVShifts;
	NInt32 ThresholdAfterSmall;
	NInt32 ThresholdAfterHShifts;
	NBool NormalizeScore;
};

// The three neighbour tolerance bytes share one 32-bit slot; the sizes
// follow from the field lists.
static_assert(offsetof(FingerMatchParams, MinutiaGDiffMax) == offsetof(FingerMatchParams, MaxNeighborAngleDiff) + 2);
static_assert(offsetof(FingerMatchParams, NeighborMinutiaTypeK) == offsetof(FingerMatchParams, MaxNeighborAngleDiff) + 4);
static_assert(offsetof(FingerMatchParams, K) == offsetof(FingerMatchParams, MaxAngleDiff) + 4);
static_assert(sizeof(FingerMatchParams) == 4 * (44 - 2));
static_assert(sizeof(IrisMatchParams) == 4 * 6);

}

#endif
