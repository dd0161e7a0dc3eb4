#ifndef FINGER_MINUTIA_SIMILARITY_H_INCLUDED
#define FINGER_MINUTIA_SIMILARITY_H_INCLUDED

// How alike two minutiae's neighbourhoods are: curvature and G closeness
// times the weighed closeness of neighbour distances and angles, slot by
// slot.  The descriptor keeps every quantity of the eight slots in a row of
// eight 16-bit values, with masks of -1 for known values.

#include "fingerprint/MatchParamBlocks.h"

namespace Biometrics
{

inline constexpr int minutiaDescriptorSlots = 8;

struct MinutiaDescriptor
{
	NInt16 type;
	NInt16 typeKnown;
	NInt16 curvature;
	NInt16 curvatureKnown;
	NInt16 g;
	NInt16 gKnown;
	alignas(16) NInt16 neighborType[minutiaDescriptorSlots];
	NInt16 neighborTypeKnown[minutiaDescriptorSlots];
	NInt16 ridgeCount[minutiaDescriptorSlots]; // -1 when not known
	NInt16 ridgeCountKnown[minutiaDescriptorSlots];
	NInt16 distance[minutiaDescriptorSlots]; // negative for an absent neighbour
	NInt16 angle[minutiaDescriptorSlots];
};

// typesKnown: both central types known; sameType: known and equal.  slots
// is 4 or 8.  0 when MinutiaCurvatureDiffMax or MinutiaGDiffMax is 0, which
// loading a probe refuses.
NInt32 MinutiaSimilarity(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept;

// The two halves every form of the similarity shares.  Curvature times G
// closeness, 0 when either is not positive or a tolerance is 0:
NInt64 MinutiaCentralCloseness(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe,
	const FingerMatchParams &params) noexcept;

// The closeness sums of the slots that count, over all of them and over the
// same-type slots.
struct MinutiaSlotSums
{
	NInt64 distance;
	NInt64 angle;
	NInt64 sameDistance;
	NInt64 sameAngle;
};

NInt32 MinutiaWeighSlots(NInt64 centralCloseness, const MinutiaSlotSums &sums, int slots,
	const FingerMatchParams &params) noexcept;

}

#endif
