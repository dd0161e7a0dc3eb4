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
	if (!aKnown || !bKnown) return tolerance;
	return tolerance - std::abs(a - b);
}

} // namespace

NInt32 MinutiaSimilarity(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept
{
	const NInt64 curvatureTolerance = params.MinutiaCurvatureDiffMax, gTolerance = params.MinutiaGDiffMax;
	if (curvatureTolerance == 0 || gTolerance == 0) return 0;
	const NInt64 curvature =
		Closeness(curvatureTolerance, gallery.curvature, gallery.curvatureKnown, probe.curvature, probe.curvatureKnown);
	if (curvature <= 0) return 0;
	const NInt64 g = Closeness(gTolerance, gallery.g, gallery.gKnown, probe.g, probe.gKnown);
	if (g <= 0) return 0;

	// Tolerances are only limited below: sums and weights in 64 bits.
	const NInt64 maxDistance = params.MaxNeighborDistDiff, maxAngle = params.MaxNeighborAngleDiff;
	NInt64 distanceSum = 0, angleSum = 0, sameDistanceSum = 0, sameAngleSum = 0;
	for (int s = 0; s < slots; ++s)
	{
		if (gallery.distance[s] < 0 || probe.distance[s] < 0) continue;
		const NInt64 dd = std::abs(gallery.distance[s] - probe.distance[s]);
		if (dd > maxDistance) continue;
		const NInt64 da = CircularDifference(gallery.angle[s], probe.angle[s]);
		if (da > maxAngle) continue;
		const bool neighborTypesKnown = gallery.neighborTypeKnown[s] && probe.neighborTypeKnown[s];
		const bool neighborTypesEqual = neighborTypesKnown && gallery.neighborType[s] == probe.neighborType[s];
		if (typesKnown && neighborTypesKnown && !neighborTypesEqual && !sameType) continue;
		const bool sameTypeSlot = sameType && neighborTypesEqual;
		if (gallery.ridgeCountKnown[s] && probe.ridgeCountKnown[s]
			&& std::abs(gallery.ridgeCount[s] - probe.ridgeCount[s]) > (sameTypeSlot ? 0 : 1))
			continue;
		distanceSum += maxDistance + 1 - dd;
		angleSum += maxAngle + 1 - da;
		if (sameTypeSlot)
		{
			sameDistanceSum += maxDistance + 1 - dd;
			sameAngleSum += maxAngle + 1 - da;
		}
	}

	// Four slots count twice, so both neighbourhood sizes score alike.
	const NInt64 k2 = slots == 4 ? 2 : 1;
	const NInt64 typeK = params.NeighborMinutiaTypeK;
	const NInt64 o = (maxDistance + 1) * curvatureTolerance * gTolerance;
	const NInt64 u = (maxAngle + 1) * curvatureTolerance * gTolerance;
	const NInt64 distanceWeight = (o + 41943040 * k2) / (2 * o);
	const NInt64 sameDistanceWeight = (o + 40960 * k2 * typeK) / (2 * o);
	const NInt64 angleWeight = (u + 41943040 * k2) / (2 * u);
	const NInt64 sameAngleWeight = (u + 40960 * k2 * typeK) / (2 * u);
	const NInt64 weighed = angleWeight * (angleSum - sameAngleSum) + distanceWeight * (distanceSum - sameDistanceSum)
		+ sameDistanceWeight * sameDistanceSum + sameAngleWeight * sameAngleSum;
	return static_cast<NInt32>((curvature * g * weighed + 524288) >> 20);
}

}
