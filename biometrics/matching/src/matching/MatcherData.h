#ifndef MATCHER_DATA_H_INCLUDED
#define MATCHER_DATA_H_INCLUDED

// The multi-modal matcher as its engines see it: the top-level settings,
// one parameter group and one identification slot per modality, and the
// state of a running identification.  The fields are in their fixed order.

#include <NList.h>
#include <NMatcher.h>
#include <NMatchingDetails.h>

#include "face/FaceMatching.h"
#include "fingerprint/MatchParamBlocks.h"

#include <array>

namespace Biometrics
{

// FingersParams and PalmsParams.
struct FingerGroup
{
	NInt32 MinMatchedCount;
	NInt32 MinMatchedCountThreshold;
	NInt32 palm;          // 1 in the palm group, fixed at creation
	NInt32 blockedValues; // nonzero lets MatchingSpeed be High
	NByte MaximalRotation;
	NInt32 MatchingSpeed;
	NUInt32 Mode;
	NInt32 LowSpeedNoneRidgeCountsK;
	NInt32 LowSpeedFourNeighborsRidgeCountsK;
	NInt32 LowSpeedEightNeighborsRidgeCountsK;
	NInt32 MediumSpeedNoneRidgeCountsK;
	NInt32 MediumSpeedFourNeighborsRidgeCountsK;
	NInt32 MediumSpeedEightNeighborsRidgeCountsK;
	NInt32 HighSpeedNoneRidgeCountsK;
	NInt32 HighSpeedFourNeighborsRidgeCountsK;
	NInt32 HighSpeedEightNeighborsRidgeCountsK;
	NInt32 LowSpeedK;
	NInt32 MediumSpeedK;
	NInt32 HighSpeedK;
	FingerMatchParams Params;
};

struct FaceGroup
{
	NInt32 MatchingSpeed;
	FaceMatchParams Params;
};

struct IrisGroup
{
	NInt32 MinMatchedCount;
	NInt32 MinMatchedCountThreshold;
	NInt32 MatchingSpeed;
	IrisMatchParams Params;
};

// VoicesParams: the voice Params block, with the voice engine's fixed steps
// and thresholds between its parameters.
struct VoiceMatchParams
{
	NBool UniquePhrasesOnly;
	NBool NormalizeScore;
	NInt32 pairingStep;
	NInt32 itemStep;
	NInt32 finalStep;
	NDouble correlationFloor;
	NDouble pairingThreshold;
	NDouble itemThreshold;
	NDouble CorrelFeaturesWeight;
	NDouble BinaryFeaturesWeight;
};

// One modality's identification data: items made by its engine on demand
// and kept for reuse until the matcher is freed; loadedCount of them hold
// the current probe.  freeItem is the modality's free routine, set when the
// matcher is made.
struct MatcherSlot
{
	NInt32 active;
	NInt32 loadedCount;
	NList items; // void *
	void (*freeItem)(void *pItem) noexcept;
};

struct NMatcherData
{
	NObject header;
	NBool EnableBlockedParams;
	NInt32 FusionType;
	NInt32 FacesMatchingThreshold;
	NDouble FacesB;
	NDouble FacesK;
	NInt32 IrisesMatchingThreshold;
	NInt32 MatchingThreshold;
	NInt32 started;
	FingerGroup fingers;
	MatcherSlot fingerSlot;
	FaceGroup faces;
	MatcherSlot faceSlot;
	IrisGroup irises;
	MatcherSlot irisSlot;
	FingerGroup palms;
	MatcherSlot palmSlot;
	VoiceMatchParams voices;
	MatcherSlot voiceSlot;
	NInt32 modalityCount;
	NBool NormalizeScore;
	HNMatchingDetails hMatchingDetails; // handed out by the last start
};

inline NMatcherData &MatcherOf(HNMatcher hMatcher) noexcept
{
	return *reinterpret_cast<NMatcherData *>(hMatcher);
}

// The slots in the order the engines run.
inline std::array<MatcherSlot *, 5> SlotsOf(NMatcherData &matcher) noexcept
{
	return {&matcher.fingerSlot, &matcher.faceSlot, &matcher.irisSlot, &matcher.palmSlot, &matcher.voiceSlot};
}

// Ends a running identification: the slots keep their items, nothing is
// active or loaded, and the last start's details are forgotten.
void MatcherEndIdentification(NMatcherData &matcher) noexcept;
// Every parameter and hidden value to its default (the matcher must not be
// running an identification).
void MatcherSetDefaults(NMatcherData &matcher) noexcept;

// The rules behind the setters that change more than their own value.
void FingerGroupSetMatchingSpeed(FingerGroup &group, NInt32 value) noexcept;
void FingerGroupSetMode(FingerGroup &group, NUInt32 value) noexcept;
void NMatcherSetIrisMatchingSpeed(IrisGroup *pGroup, NInt32 value) noexcept;
void NMatcherSetIrisDefaults(IrisGroup *pGroup) noexcept;

}

#endif
