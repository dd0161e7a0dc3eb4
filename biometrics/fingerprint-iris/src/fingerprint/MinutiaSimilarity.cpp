/*
 * Scores two minutia descriptors as a central closeness times a weighed sum over neighbour slots.
 * A central closeness of zero ends the work early; otherwise the slots that pass every test add to
 * MinutiaSlotSums, which MinutiaWeighSlots turns into the final number. The SSE2 form calls the
 * same central and weighing functions and repeats only the slot tests, so a change to those tests
 * has to be made in both.
 */
#include "fingerprint/MinutiaSimilarity.h"

#include "fingerprint/MinutiaPairConsistency.h"

#include <cstdlib>

namespace Biometrics
{

namespace
{

// How close two values are within a tolerance: the tolerance when either is
// unknown, else the tolerance less their difference.
NInt64 Closeness(NInt64 tolerance, NInt16 a, NInt16 aKnown, NInt16 b, NInt16 bKnown) noexcept
{
	// An unknown value costs nothing: it counts as a perfect match.
	if (!aKnown || !bKnown) return tolerance;
	return tolerance - std::abs(a - b);
}

} // namespace

NInt64 MinutiaCentralCloseness(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe,
	const FingerMatchParams &params) noexcept
{
	const NInt64 curvatureTolerance = params.MinutiaCurvatureDiffMax, gTolerance = params.MinutiaGDiffMax;
	// The weighing divides by the product of these tolerances, so a caller must stop on this zero
	// before reaching MinutiaWeighSlots.
	if (curvatureTolerance == 0 || gTolerance == 0) return 0;
	const NInt64 curvature =
		Closeness(curvatureTolerance, gallery.curvature, gallery.curvatureKnown, probe.curvature, probe.curvatureKnown);
	// Stopping here also prevents two negative closenesses from multiplying into a positive one.
	if (curvature <= 0) return 0;
	const NInt64 g = Closeness(gTolerance, gallery.g, gallery.gKnown, probe.g, probe.gKnown);
	return g <= 0 ? 0 : curvature * g;
}

NInt32 MinutiaWeighSlots(NInt64 centralCloseness, const MinutiaSlotSums &sums, int slots,
	const FingerMatchParams &params) noexcept
{
	// Tolerances are only limited below: sums and weights in 64 bits.
	const NInt64 maxDistance = params.MaxNeighborDistDiff, maxAngle = params.MaxNeighborAngleDiff;
	// Four slots count twice, so both neighbourhood sizes score alike.
	const NInt64 k2 = slots == 4 ? 2 : 1;
	const NInt64 typeK = params.NeighborMinutiaTypeK;
	const NInt64 tolerances = static_cast<NInt64>(params.MinutiaCurvatureDiffMax) * params.MinutiaGDiffMax;
	const NInt64 o = (maxDistance + 1) * tolerances;
	const NInt64 u = (maxAngle + 1) * tolerances;
	// The weights carry 20 fraction bits and divide the tolerances back out, so a perfect slot
	// gives 20 for distance and 20 for angle, doubled with four slots. With maxDistance 15 and
	// tolerances 256, o is 4096 and the weight 5120; then 256 * 16 * 5120 >> 20 is 20.
	const NInt64 distanceWeight = (o + 41943040 * k2) / (2 * o);
	// A NeighborMinutiaTypeK of 1024 weighs same-type slots like the others, as 40960 * 1024 is
	// 41943040.
	const NInt64 sameDistanceWeight = (o + 40960 * k2 * typeK) / (2 * o);
	const NInt64 angleWeight = (u + 41943040 * k2) / (2 * u);
	const NInt64 sameAngleWeight = (u + 40960 * k2 * typeK) / (2 * u);
	const NInt64 weighed = angleWeight * (sums.angle - sums.sameAngle)
		+ distanceWeight * (sums.distance - sums.sameDistance) + sameDistanceWeight * sums.sameDistance
		+ sameAngleWeight * sums.sameAngle;
	// Adding half of 1 << 20 rounds to nearest.
	return static_cast<NInt32>((centralCloseness * weighed + 524288) >> 20);
}

NInt32 MinutiaSimilarity(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept
{
	const NInt64 central = MinutiaCentralCloseness(gallery, probe, params);
	if (central == 0) return 0;
	const NInt64 maxDistance = params.MaxNeighborDistDiff, maxAngle = params.MaxNeighborAngleDiff;
	MinutiaSlotSums sums{};
	for (int s = 0; s < slots; ++s)
	{
		if (gallery.distance[s] < 0 || probe.distance[s] < 0) continue;
		const NInt64 dd = std::abs(gallery.distance[s] - probe.distance[s]);
		if (dd > maxDistance) continue;
		const NInt64 da = CircularDifference(gallery.angle[s], probe.angle[s]);
		if (da > maxAngle) continue;
		const bool neighborTypesKnown = gallery.neighborTypeKnown[s] && probe.neighborTypeKnown[s];
		const bool neighborTypesEqual = neighborTypesKnown && gallery.neighborType[s] == probe.neighborType[s];
		// Differing neighbour types reject a slot only when the central types are known to differ
		// too.
		if (typesKnown && neighborTypesKnown && !neighborTypesEqual && !sameType) continue;
		const bool sameTypeSlot = sameType && neighborTypesEqual;
		// Unknown ridge counts pass.
		if (gallery.ridgeCountKnown[s] && probe.ridgeCountKnown[s]
			&& std::abs(gallery.ridgeCount[s] - probe.ridgeCount[s]) > (sameTypeSlot ? 0 : 1))
			continue;
		// The added one lets a slot exactly at the tolerance still count: with maxDistance 12, a
		// difference of 12 adds 1 and a difference of 0 adds 13.
		sums.distance += maxDistance + 1 - dd;
		sums.angle += maxAngle + 1 - da;
		if (sameTypeSlot)
		{
			// These amounts are in the main sums as well; MinutiaWeighSlots subtracts them there
			// before weighing them separately.
			sums.sameDistance += maxDistance + 1 - dd;
			sums.sameAngle += maxAngle + 1 - da;
		}
	}
	return MinutiaWeighSlots(central, sums, slots, params);
}

}
