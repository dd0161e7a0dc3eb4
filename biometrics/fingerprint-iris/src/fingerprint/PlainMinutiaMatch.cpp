/*
 * Scores two minutia sets in work blocks owned by the match data. Matrix A first holds the
 * similarity of each probe and gallery minutia; its mutual best pairs vote for one rotation, and B
 * is the copy of A limited to that rotation. Pairs picked from B are reduced by their strongest
 * rival and passed to the consistency step, which scores them into a cleared A. A last selection
 * from A gives the pairs that go to the finishing step. The order matters because A and the pair
 * list are reused between stages.
 */
#include <NCheck.h>

#include "fingerprint/FingerMatchData.h"
#include "geometry/GeometryTables.h"
#include "subrecord/SubRecordInternal.h"

#include <algorithm>
#include <cstdlib>

// The plain comparison of two minutia sets: every probe minutia against
// every gallery minutia, the dominant rotation from a histogram of the best
// pairs, ambiguous pairs weakened, then the pair consistency.  Its matrices
// have one row per probe minutia.

namespace Biometrics
{

namespace
{

const NFMinutia *Minutiae(const NFSubRecordData &subRecord) noexcept
{
	return static_cast<const NFMinutia *>(subRecord.minutiae.items);
}

// An unknown type acts as a wildcard: it neither rules a pair out nor earns the bonus for equal
// types.
bool Known(NInt32 type) noexcept
{
	return type != nfmtUnknown;
}

// The plain similarity of a probe and a gallery minutia.
NInt32 PlainSimilarity(const MinutiaDescriptor &probe, const MinutiaDescriptor &gallery, NInt32 directionDifference,
	int slots, NInt32 maximalRotation, const FingerMatchParams &params) noexcept
{
	const bool centralKnown = Known(probe.type) && Known(gallery.type);
	if (params.MatchMinutiaeWithSameTypeOnly && centralKnown && probe.type != gallery.type) return 0;
	const NInt64 central = MinutiaCentralCloseness(gallery, probe, params);
	if (central == 0 || directionDifference > maximalRotation) return 0;
	const NInt64 a = params.MaxNeighborAngleDiff, m = params.MaxNeighborDistDiff;
	// Each weight is 320 / (limit + 1) rounded to nearest, so a perfect angle or distance gives
	// about 320 whatever the limit. For a limit of 15 it is 656 / 32 = 20, and 20 * 16 = 320.
	const NInt64 angleWeight = (a + 641) / (2 * a + 2), distanceWeight = (m + 641) / (2 * m + 2);
	NInt64 sum = 0;
	for (int s = 0; s < slots; ++s)
	{
		// A negative distance marks a slot without a neighbour.
		if (probe.distance[s] < 0 || gallery.distance[s] < 0) continue;
		const NInt64 dd = std::abs(probe.distance[s] - gallery.distance[s]);
		const NInt64 da = CircularDifference(probe.angle[s], gallery.angle[s]);
		if (dd > m || da > a) continue;
		NInt64 q = angleWeight * (a - da + 1) + distanceWeight * (m - dd + 1);
		// Anything up to 15 would become 0 in the shift below.
		if (q <= 15) continue;
		q >>= 4;
		// Without both ridge counts the slot still counts by its geometry alone, with no bonus and
		// no veto.
		if (probe.ridgeCountKnown[s] && gallery.ridgeCountKnown[s])
		{
			const bool neighborKnown = Known(probe.neighborType[s]) && Known(gallery.neighborType[s]);
			const bool centralEqual = centralKnown && probe.type == gallery.type;
			const bool neighborEqual = neighborKnown && probe.neighborType[s] == gallery.neighborType[s];
			if (centralKnown && neighborKnown && !centralEqual && !neighborEqual) continue;
			// Counts must agree exactly when both type pairs are known and equal; otherwise they
			// may differ by one.
			const NInt32 allowed = centralEqual && neighborEqual ? 0 : 1;
			if (std::abs(probe.ridgeCount[s] - gallery.ridgeCount[s]) > allowed) continue;
			// Agreeing counts add a tenth, rounded, and equal types another tenth. With both
			// limits at 15 and a perfect neighbour, q goes from 640 to 40, then 44, then 48.
			q = (1100 * q + 500) / 1000;
			if (centralEqual && neighborEqual) q = (1100 * q + 500) / 1000;
		}
		sum += q;
	}
	// Multiplying before the division keeps the precision, and the division drops the fraction, so
	// a weak pair can end at 0. Both limits in the divisor must be non-zero.
	const NInt64 scaled = central * (slots == 4 ? 2 * sum : sum)
		/ (static_cast<NInt64>(params.MinutiaGDiffMax) * params.MinutiaCurvatureDiffMax);
	return static_cast<NUInt16>(scaled);
}

// The first bin of the largest positive value of the histogram smoothed by
// the weights 1 to 5 to 1, or 0.
NInt32 DominantRotation(const NInt64 (&histogram)[256]) noexcept
{
	// Starting from 0 with a strict comparison gives the lowest bin on a tie and 0 for an empty
	// histogram. Votes of 100 in bins 10 and 12 smooth to 800 in bins 10, 11 and 12, and 10 is
	// returned.
	NInt64 best = 0;
	NInt32 rotation = 0;
	for (NInt32 bin = 0; bin < 256; ++bin)
	{
		NInt64 smoothed = 0;
		// The mask joins both ends of the circle: bin 0 also draws on bins 252 to 255.
		for (NInt32 offset = -4; offset <= 4; ++offset)
			smoothed += (5 - std::abs(offset)) * histogram[(bin + offset) & 0xFF];
		if (smoothed > best)
		{
			best = smoothed;
			rotation = bin;
		}
	}
	return rotation;
}

} // namespace

NResult FingerMatchSubRecordsPlain(FingerMatchData *pData, NFSubRecordData &probe, const NInt *arOrder,
	NFSubRecordData &gallery, const FingerMatchParams &params, NByte maximalRotation, HNFSubMatchingDetails hDetails,
	NBool fillDetails) noexcept
{
	N_CHECK(FingerPrepareSubRecord(gallery, params));
	FingerMatchWork &work = pData->work;
	const NInt32 np = probe.minutiae.count, ng = gallery.minutiae.count;
	// The larger count lets the same size serve blocks indexed by probe and blocks indexed by
	// gallery minutia.
	const NInt32 most = std::max(np, ng);
	const NUInt64 cells = static_cast<NUInt64>(np) * static_cast<NUInt64>(ng);
	N_CHECK(FingerWorkBlockReserve(work.a, cells, sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.b, cells, sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.rows, static_cast<NUInt64>(most), sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.rowBest, static_cast<NUInt64>(most), sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.columnBest, static_cast<NUInt64>(most), sizeof(MinutiaColumnBest)));
	N_CHECK(FingerWorkBlockReserve(work.pairs, static_cast<NUInt64>(most), sizeof(MinutiaCandidatePair)));
	N_CHECK(FingerWorkBlockReserve(work.pairIndexes, static_cast<NUInt64>(most), sizeof(MinutiaPairIndexes)));
	// Descriptors of both sets, the probe's first.
	N_CHECK(FingerWorkBlockReserve(work.descriptors, static_cast<NUInt64>(np) + ng, sizeof(MinutiaDescriptor)));
	MinutiaDescriptor *arProbe = BlockItems<MinutiaDescriptor>(work.descriptors), *arGallery = arProbe + np;
	// The probe's type sets the slot count for both sets, so that slot s can be compared with slot
	// s.
	const int slots = FingerNeighborSlots(probe.ridgeCountsType);
	for (NInt32 p = 0; p < np; ++p) FingerDescribeMinutia(probe, p, slots, &arProbe[p]);
	for (NInt32 g = 0; g < ng; ++g) FingerDescribeMinutia(gallery, g, slots, &arGallery[g]);

	const NFMinutia *arProbeMinutiae = Minutiae(probe), *arGalleryMinutiae = Minutiae(gallery);
	NInt32 *arA = BlockItems<NInt32>(work.a), *arB = BlockItems<NInt32>(work.b);
	FingerComparisonResult result{};
	for (NInt32 p = 0; p < np; ++p)
		for (NInt32 g = 0; g < ng; ++g)
		{
			const NInt32 turn = CircularDifference(arProbeMinutiae[p].Direction, arGalleryMinutiae[g].Direction);
			const NInt32 value = PlainSimilarity(arProbe[p], arGallery[g], turn, slots, maximalRotation, params);
			arA[static_cast<NInt>(p) * ng + g] = value;
			result.candidateSum += value;
		}

	// Rows are probe minutiae here: the selection's "probe" field holds the
	// gallery index and its "gallery" field the probe index.
	NInt32 *arRows = BlockItems<NInt32>(work.rows), *arRowBest = BlockItems<NInt32>(work.rowBest);
	MinutiaColumnBest *arColumns = BlockItems<MinutiaColumnBest>(work.columnBest);
	MinutiaCandidatePair *arPairs = BlockItems<MinutiaCandidatePair>(work.pairs);
	for (NInt32 p = 0; p < np; ++p) arRows[p] = p;
	// The matrix is dense, so the row argument is ignored and each gallery index is visited.
	auto everyColumn = [&](NInt32, auto visit) noexcept {
		for (NInt32 g = 0; g < ng; ++g) visit(g);
	};
	// Each call reuses arPairs, so a list must be used up before the next selection.
	auto selectPairs = [&](const NInt32 *arSelect) noexcept {
		NInt32 count = 0;
		MinutiaMutualBestPairs(arSelect, arA, ng, arRows, np, everyColumn, arColumns, arRowBest, arPairs, &count);
		return count;
	};
	auto turnOf = [&](NInt32 p, NInt32 g) noexcept {
		// The cast wraps the turn to 0..255: directions 10 and 250 give -240, which becomes 16.
		// The histogram and B must both use this probe minus gallery order.
		return static_cast<NInt32>(static_cast<NByte>(arProbeMinutiae[p].Direction - arGalleryMinutiae[g].Direction));
	};

	NInt64 histogram[256] = {};
	NInt32 pairCount = selectPairs(arA);
	// Pairs vote with their similarity, so a few strong ones can outweigh many weak ones.
	for (NInt32 i = 0; i < pairCount; ++i) histogram[turnOf(arPairs[i].gallery, arPairs[i].probe)] += arPairs[i].value;
	const NInt32 rotation = DominantRotation(histogram);

	// B keeps the entries near the dominant rotation.
	for (NInt32 p = 0; p < np; ++p)
		for (NInt32 g = 0; g < ng; ++g)
		{
			const NInt32 value = arA[static_cast<NInt>(p) * ng + g];
			// A turn 23 steps from the rotation stays; at 24 the entry becomes 0.
			const bool near = value > 0 && CircularDifference(turnOf(p, g), rotation) < 24;
			arB[static_cast<NInt>(p) * ng + g] = near ? value : 0;
		}
	pairCount = selectPairs(arB);
	NInt32 kept = 0;
	for (NInt32 i = 0; i < pairCount; ++i)
	{
		// Copied because the list is compacted in place; kept never passes i, so no unread pair is
		// overwritten.
		MinutiaCandidatePair pair = arPairs[i];
		const NInt32 p = pair.gallery, g = pair.probe;
		// The rival is the largest other entry in the pair's row and column of B. B is not changed
		// here, so the order of the pairs does not affect the result.
		NInt32 rival = 0;
		for (NInt32 other = 0; other < np; ++other)
			if (other != p) rival = std::max(rival, arB[static_cast<NInt>(other) * ng + g]);
		for (NInt32 other = 0; other < ng; ++other)
			if (other != g) rival = std::max(rival, arB[static_cast<NInt>(p) * ng + other]);
		// A value of 100 stays at 100 against a rival of 50, falls to 40 against 60, and reaches 0
		// against an equal rival, which drops the pair.
		if (pair.value < 2 * rival) pair.value -= rival;
		if (pair.value != 0) arPairs[kept++] = pair;
	}

	// Similarities left in A would otherwise compete with the consistency scores in the final
	// selection.
	std::fill(arA, arA + cells, 0);
	// The gallery minutiae come first to match the exchanged index fields of the pairs.
	const MinutiaConsistency consistency = MinutiaPairConsistency(arGalleryMinutiae, arProbeMinutiae, arPairs, kept,
		params, arA, ng, true);
	result.consistencySum = consistency.sum;
	result.couples = consistency.couples;
	// The final pairs, with their fields the right way round.
	result.pairCount = selectPairs(arA);
	for (NInt32 i = 0; i < result.pairCount; ++i) std::swap(arPairs[i].probe, arPairs[i].gallery);
	return FingerFinishComparison(pData, probe, arOrder, gallery, result, params, hDetails, fillDetails);
}

}
