/*
 * Compares candidate pairs two at a time and sums how well each couple agrees. For every couple
 * the vector from the first minutia to the second is read from the geometry table on both sides,
 * then tested for length and for angle at either end. Couples that pass are weighed by how far
 * they stay below the tolerances. The work grows with the square of the pair count.
 */
#include "fingerprint/MinutiaPairConsistency.h"

#include "geometry/GeometryTables.h"

#include <algorithm>
#include <cstdlib>

namespace Biometrics
{

namespace
{

// The vector from one minutia to another; when VectorBetween returns false its content must not be
// used.
struct MinutiaVector
{
	// 0 to 255, where 255 also stands for anything longer.
	NInt32 length;
	// In 256 steps a turn, like the minutia directions it is compared with.
	NInt32 angle;
};

// False when the vector is too long for the table, unless far vectors are
// taken (length 255, angle of the coordinates scaled to at most 255).
bool VectorBetween(const NFMinutia &from, const NFMinutia &to, const GeometryTables &geometry, bool farVectors,
	MinutiaVector *pVector) noexcept
{
	const NInt32 dx = to.X - from.X, dy = to.Y - from.Y;
	NInt32 sizeX = std::abs(dx), sizeY = std::abs(dy);
	if (sizeX >= 255 || sizeY >= 255)
	{
		if (!farVectors) return false;
		pVector->length = 255;
		const NInt32 largest = std::max(sizeX, sizeY);
		if (largest > 255)
		{
			// The longer side becomes 255 and the ratio is kept: 510 by 100 gives 255 by 50.
			sizeX = (sizeX * 255 + largest / 2) / largest;
			sizeY = (sizeY * 255 + largest / 2) / largest;
		}
		pVector->angle = FullTurnAngle(dx, dy, geometry.distanceAngle[sizeY][sizeX] & 0xFF);
		return true;
	}
	// The high byte holds the length and the low byte the angle. The table sees only magnitudes,
	// so the signs of dx and dy are needed to place the angle in the full turn.
	const NUInt16 entry = geometry.distanceAngle[sizeY][sizeX];
	pVector->length = entry >> 8;
	if (pVector->length >= 255 && !farVectors) return false;
	pVector->angle = FullTurnAngle(dx, dy, entry & 0xFF);
	return true;
}

} // namespace

MinutiaConsistency MinutiaPairConsistency(const NFMinutia *arProbe, const NFMinutia *arGallery,
	const MinutiaCandidatePair *arPairs, NInt32 pairCount, const FingerMatchParams &params, NInt32 *pMatrix,
	NInt rowLength, bool farVectors) noexcept
{
	const GeometryTables &geometry = Geometry();
	// MaxDistDiff is only limited below: the weights are formed in 64 bits.
	const NInt64 maxDistance = params.MaxDistDiff, maxAngle = params.MaxAngleDiff;
	const NInt64 angleSpan = 2 * maxAngle + 2;
	// Both weights are 320 / (tolerance + 1), rounded. With both tolerances 9 they are 32, so a
	// perfect couple weighs 32 * 10 + 20 * 32 = 960 and contributes 60.
	const NInt64 distanceWeight = (maxDistance + 641) / (2 * maxDistance + 2);
	const NInt64 angleWeight = (angleSpan + 1280) / (2 * angleSpan);
	MinutiaConsistency result{};
	for (NInt32 first = 0; first < pairCount; ++first)
	{
		const MinutiaCandidatePair &p = arPairs[first];
		const NFMinutia &probeP = arProbe[p.probe], &galleryP = arGallery[p.gallery];
		for (NInt32 second = first + 1; second < pairCount; ++second)
		{
			const MinutiaCandidatePair &q = arPairs[second];
			const NFMinutia &probeQ = arProbe[q.probe], &galleryQ = arGallery[q.gallery];
			MinutiaVector probeVector, galleryVector;
			if (!VectorBetween(probeP, probeQ, geometry, farVectors, &probeVector)
				|| !VectorBetween(galleryP, galleryQ, geometry, farVectors, &galleryVector))
				continue;
			const NInt64 lengthDifference = std::abs(galleryVector.length - probeVector.length);
			// Two far vectors both read 255 and so pass here whatever their true lengths; only
			// their angles can then reject them.
			if (lengthDifference > maxDistance) continue;
			// Measuring from the minutia's own direction cancels any rotation between the two
			// prints.
			const NInt32 atP = CircularDifference(galleryVector.angle - galleryP.Direction,
				probeVector.angle - probeP.Direction);
			if (atP > maxAngle) continue;
			const NInt32 atQ = CircularDifference(galleryVector.angle - galleryQ.Direction,
				probeVector.angle - probeQ.Direction);
			if (atQ > maxAngle) continue;
			const NInt64 weight =
				distanceWeight * (maxDistance - lengthDifference + 1) + (angleSpan - atQ - atP) * angleWeight;
			// Such a weight would shift down to zero, and the couple must not be counted.
			if (weight <= 15) continue;
			const NInt32 contribution = static_cast<NInt32>(weight >> 4);
			if (pMatrix)
			{
				// Adds to what the matrix already holds; nothing here clears it.
				pMatrix[p.gallery * rowLength + p.probe] += contribution;
				pMatrix[q.gallery * rowLength + q.probe] += contribution;
			}
			result.sum += static_cast<NInt64>(contribution) * (static_cast<NInt64>(p.value) + q.value);
			++result.couples;
		}
	}
	return result;
}

}
