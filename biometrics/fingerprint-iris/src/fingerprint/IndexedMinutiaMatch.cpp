/*
 * Prepares probe sub-records once and then scores gallery sub-records against them. A comparison
 * fills a similarity matrix with one row per gallery minutia and one column per sorted probe
 * position, picks mutual best pairs, measures how consistent they are, and turns the sums into a
 * score. When parts are in use, the pairs are picked on a matrix of consistency gathered part by
 * part. Probe positions are translated back through the order array only when pairs are reported.
 */
#include <NCheck.h>

#include "details/MatchingDetailsData.h"
#include "fingerprint/FingerMatchData.h"
#include "fingerprint/MinutiaMatchScore.h"
#include "subrecord/SubRecordInternal.h"

#include <algorithm>

// The indexed comparison of two minutia sets: the probe is sorted by type
// and direction once, so each gallery minutia meets only the probe minutiae
// of the allowed types whose directions lie within the maximal rotation.

namespace Biometrics
{

namespace
{

const NFMinutia *Minutiae(const NFSubRecordData &subRecord) noexcept
{
	return static_cast<const NFMinutia *>(subRecord.minutiae.items);
}

// Both the index build and the comparison ask this, so that a probe is sorted under the same
// condition that lets the indexed path use it.
bool IndexedMethod(const FingerMatchParams &params) noexcept
{
	return !params.UseOld && params.UsePro;
}

// Calls visit(position) for the probe candidates of one gallery minutia:
// the probe minutiae of unknown type, then those of the allowed known
// types, each type within the direction window.
template <typename TVisit>
void ForEachCandidate(const FingerProbeIndex &index, const NFMinutia &gallery, NInt32 maximalRotation,
	bool sameTypeOnly, TVisit visit) noexcept
{
	auto visitType = [&](NInt32 type) noexcept {
		// arStart[d] is the first position of this type whose direction is at least d, so the
		// range from..to leaves out direction to itself.
		const NInt32 *arStart = index.directionStart[type];
		auto range = [&](NInt32 from, NInt32 to) noexcept {
			for (NInt32 p = arStart[from]; p < arStart[to]; ++p) visit(p);
		};
		if (maximalRotation >= 128) return range(0, 256);
		// Directions wrap at 256. Direction 10 with rotation 20 gives low = 246 and high = 30, so
		// the window is read as 246 to 255 and then 0 to 30. From a rotation of 128 on it would
		// cover the whole circle, which is handled above.
		const NInt32 low = (gallery.Direction - maximalRotation) & 0xFF;
		const NInt32 high = (gallery.Direction + maximalRotation) & 0xFF;
		if (low <= high) return range(low, high + 1);
		range(low, 256);
		range(0, high + 1);
	};
	// The visiting order matters beyond speed: the first of several equal values wins in the pair
	// selection, so another order could change the pairs. A gallery minutia of unknown type meets
	// all the known types even when equal types are demanded.
	visitType(nfmtUnknown);
	if (!sameTypeOnly || gallery.Type == nfmtUnknown)
		for (NInt32 type = 1; type <= 3; ++type) visitType(type);
	else
		visitType(gallery.Type);
}

void FillRows(NInt32 *arRows, NInt32 count) noexcept
{
	for (NInt32 i = 0; i < count; ++i) arRows[i] = i;
}

} // namespace

NResult FingerProbeIndexBuild(FingerMatchData *, NFSubRecordData &subRecord, FingerProbeIndex &index,
	const FingerMatchParams &params) noexcept
{
	index.pSubRecord = &subRecord;
	index.count = 0;
	// The flags are dropped before any step that can fail, so an index left over from an earlier
	// probe is not taken for the new one.
	index.sorted = false;
	index.partsBuilt = false;
	N_CHECK(FingerPrepareSubRecord(subRecord, params));
	const NInt32 count = subRecord.minutiae.count;
	index.count = count;
	// For the plain method the preparation ends here, and sorted stays false, which later sends
	// the comparison to FingerMatchSubRecordsPlain.
	if (!IndexedMethod(params)) return N_OK;

	N_CHECK(FingerWorkBlockReserve(index.order, static_cast<NUInt64>(count), sizeof(NInt)));
	N_CHECK(FingerWorkBlockReserve(index.descriptors, static_cast<NUInt64>(count), sizeof(MinutiaDescriptor)));
	// Reorders the probe's minutiae themselves; order keeps the index to report for each new
	// position. The descriptors are built after this so that entry p describes position p.
	if (count > 0)
		N_CHECK(NFSubRecordSortMinutiae(SubRecordHandle(subRecord), NFMO_TYPE, BlockItems<NInt>(index.order)));
	const int slots = FingerNeighborSlots(subRecord.ridgeCountsType);
	MinutiaDescriptor *arDescriptors = BlockItems<MinutiaDescriptor>(index.descriptors);
	for (NInt32 p = 0; p < count; ++p) FingerDescribeMinutia(subRecord, p, slots, &arDescriptors[p]);
	index.sorted = true;

	// Sorted by type, then direction: each type's positions by direction.
	const NFMinutia *arMinutiae = Minutiae(subRecord);
	// The position runs on through types and directions, so the table takes one pass. If type 1
	// starts at position 10 with directions 3, 3 and 7, its entries are 10 up to direction 3, 12
	// for 4 to 7, and 13 from 8 on.
	NInt32 position = 0;
	for (NInt32 type = 0; type < 4; ++type)
	{
		for (NInt32 direction = 0; direction <= 256; ++direction)
		{
			while (position < count && static_cast<NInt32>(arMinutiae[position].Type) == type
				&& arMinutiae[position].Direction < direction)
				++position;
			index.directionStart[type][direction] = position;
		}
		while (position < count && static_cast<NInt32>(arMinutiae[position].Type) == type) ++position;
		index.directionStart[type][256] = position;
	}
	if (params.UseMinutiaeParts)
	{
		N_CHECK(MinutiaPartGridBuild(index.parts, arMinutiae, count, params.MinutiaePartRadius));
		index.partsBuilt = true;
	}
	return N_OK;
}

// Turns the sums into a score and, on request, reports pairs and geometry. arOrder translates
// probe positions to reported indexes and is null when the positions already are those indexes.
NResult FingerFinishComparison(FingerMatchData *pData, const NFSubRecordData &probe, const NInt *arOrder,
	const NFSubRecordData &gallery, const FingerComparisonResult &result, const FingerMatchParams &params,
	HNFSubMatchingDetails hDetails, NBool fillDetails) noexcept
{
	MinutiaMatchTotals totals{};
	totals.consistencySum = result.consistencySum;
	totals.candidateSum = result.candidateSum;
	totals.probeCount = probe.minutiae.count;
	totals.galleryCount = gallery.minutiae.count;
	totals.probeQuality = probe.quality;
	totals.galleryQuality = gallery.quality;
	// These are the types read from the stored records, not the neighbour type that LoadRecord set
	// on both sides afterwards.
	totals.probeRidgeCountsType = pData->probeRidgeCountsType;
	totals.galleryRidgeCountsType = pData->galleryRidgeCountsType;
	NFSubMatchingDetailsData &details = DetailsOf<NFSubMatchingDetailsData>(hDetails);
	details.base.score = details.base.rawScore = MinutiaMatchScore(totals, params);
	details.consistentCouples = result.couples;
	if (!fillDetails) return N_OK;

	const MinutiaCandidatePair *arPairs = BlockItems<MinutiaCandidatePair>(pData->work.pairs);
	// Pairs beyond the capacity of the details are dropped, and a negative capacity counts as 0.
	// The score is already set and does not depend on this limit.
	const NInt32 count = std::min(result.pairCount, std::max(details.pairCapacity, 0));
	details.matchedCount = count;
	if (count == 0) return N_OK;
	MinutiaPairIndexes *arIndexes = BlockItems<MinutiaPairIndexes>(pData->work.pairIndexes);
	for (NInt32 i = 0; i < count; ++i)
	{
		// Sorted positions are kept for the geometry, which reads the sorted probe minutiae, while
		// the caller's pair gets the index from before the sort. Mixing the two would describe the
		// wrong minutiae.
		arIndexes[i] = {arPairs[i].probe, arPairs[i].gallery};
		details.pPairs[i].ProbeIndex = static_cast<NInt32>(arOrder ? arOrder[arPairs[i].probe] : arPairs[i].probe);
		details.pPairs[i].GalleryIndex = arPairs[i].gallery;
	}
	const MinutiaMatchGeometry geometry = MinutiaPairsGeometry(Minutiae(probe), Minutiae(gallery), arIndexes, count);
	details.centerX = geometry.centerX;
	details.centerY = geometry.centerY;
	details.rotation = geometry.rotation;
	details.translationX = geometry.translationX;
	details.translationY = geometry.translationY;
	return N_OK;
}

NResult FingerMatchSubRecords(FingerMatchData *pData, FingerProbeIndex &probe, NFSubRecordData &gallery,
	const FingerMatchParams &params, NByte maximalRotation, HNFSubMatchingDetails hDetails, NBool fillDetails) noexcept
{
	// A probe loaded for the other method is compared as it was prepared.
	if (!IndexedMethod(params) || !probe.sorted)
		return FingerMatchSubRecordsPlain(pData, *probe.pSubRecord, probe.sorted ? BlockItems<NInt>(probe.order) : nullptr,
			gallery, params, maximalRotation, hDetails, fillDetails);
	// The gallery sub-record is prepared here, just before use, and its count is read afterwards
	// because the buffer sizes depend on it.
	N_CHECK(FingerPrepareSubRecord(gallery, params));
	FingerMatchWork &work = pData->work;
	const NInt32 np = probe.count, ng = gallery.minutiae.count;
	const NUInt64 cells = static_cast<NUInt64>(np) * static_cast<NUInt64>(ng);
	N_CHECK(FingerWorkBlockReserve(work.a, cells, sizeof(NInt32)));
	const bool useParts = probe.partsBuilt && params.UseMinutiaeParts;
	if (useParts) N_CHECK(FingerWorkBlockReserve(work.b, cells, sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.rows, static_cast<NUInt64>(ng), sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.rowBest, static_cast<NUInt64>(ng), sizeof(NInt32)));
	N_CHECK(FingerWorkBlockReserve(work.columnBest, static_cast<NUInt64>(np), sizeof(MinutiaColumnBest)));
	// A row yields at most one mutual best pair, so room for ng pairs is enough.
	N_CHECK(FingerWorkBlockReserve(work.pairs, static_cast<NUInt64>(ng), sizeof(MinutiaCandidatePair)));
	N_CHECK(FingerWorkBlockReserve(work.pairIndexes, static_cast<NUInt64>(ng), sizeof(MinutiaPairIndexes)));

	// Item pointers are taken after the reservations above, since a block that grows moves.
	NInt32 *arA = BlockItems<NInt32>(work.a);
	NInt32 *arRows = BlockItems<NInt32>(work.rows);
	NInt32 *arRowBest = BlockItems<NInt32>(work.rowBest);
	MinutiaColumnBest *arColumns = BlockItems<MinutiaColumnBest>(work.columnBest);
	MinutiaCandidatePair *arPairs = BlockItems<MinutiaCandidatePair>(work.pairs);
	const MinutiaDescriptor *arProbe = BlockItems<MinutiaDescriptor>(probe.descriptors);
	const NFMinutia *arProbeMinutiae = Minutiae(*probe.pSubRecord);
	const NFMinutia *arGalleryMinutiae = Minutiae(gallery);
	const int slots = FingerNeighborSlots(probe.pSubRecord->ridgeCountsType);
	const bool sameTypeOnly = params.MatchMinutiaeWithSameTypeOnly != 0;
	auto candidates = [&](NInt32 row, auto visit) noexcept {
		ForEachCandidate(probe, arGalleryMinutiae[row], maximalRotation, sameTypeOnly, visit);
	};
	// Positions that are no candidates hold 0, so whole rows are cleared.
	auto clearMatrix = [&](NInt32 *arMatrix) noexcept { std::fill(arMatrix, arMatrix + cells, 0); };

	clearMatrix(arA);
	for (NInt32 i = 0; i < ng; ++i)
	{
		// One descriptor is refilled for each row, so the gallery side needs no array. The probe's
		// slot count is used for both sides.
		FingerDescribeMinutia(gallery, i, slots, &work.gallery);
		NInt32 *arRow = arA + static_cast<NInt>(i) * np;
		const NInt32 galleryType = arGalleryMinutiae[i].Type;
		candidates(i, [&](NInt32 p) noexcept {
			const NInt32 probeType = arProbeMinutiae[p].Type;
			const bool typesKnown = galleryType != nfmtUnknown && probeType != nfmtUnknown;
			arRow[p] = pData->pSimilarity(work.gallery, arProbe[p], typesKnown, typesKnown && probeType == galleryType,
				slots, params);
		});
	}

	const NInt32 *arSelect = arA;
	if (useParts)
	{
		NInt32 *arB = BlockItems<NInt32>(work.b);
		clearMatrix(arB);
		MinutiaPartGrid &galleryParts = work.galleryParts;
		N_CHECK(MinutiaPartGridBuild(galleryParts, arGalleryMinutiae, ng, params.MinutiaePartRadius));
		const NInt32 *arGalleryStarts = BlockItems<NInt32>(galleryParts.starts);
		const NInt32 *arGalleryItems = BlockItems<NInt32>(galleryParts.items);
		const NInt32 *arProbeStarts = BlockItems<NInt32>(probe.parts.starts);
		const NInt32 *arProbeItems = BlockItems<NInt32>(probe.parts.items);
		const NInt64 galleryPartCount = static_cast<NInt64>(galleryParts.columns) * galleryParts.rows;
		const NInt64 probePartCount = static_cast<NInt64>(probe.parts.columns) * probe.parts.rows;
		for (NInt64 gp = 0; gp < galleryPartCount; ++gp)
		{
			const NInt32 galleryFirst = arGalleryStarts[gp], galleryLength = arGalleryStarts[gp + 1] - galleryFirst;
			// A part with a single minutia cannot give two pairs to check against each other, so
			// it is skipped on both sides.
			if (galleryLength <= 1) continue;
			for (NInt64 pp = 0; pp < probePartCount; ++pp)
			{
				const NInt32 probeFirst = arProbeStarts[pp], probeEnd = arProbeStarts[pp + 1];
				if (probeEnd - probeFirst <= 1) continue;
				NInt32 pairCount = 0;
				// Visits the whole part without the type and direction tests. That is harmless
				// because positions that failed them hold 0 in the matrix, and the selection
				// ignores values that are not positive.
				auto inProbePart = [&](NInt32, auto visit) noexcept {
					for (NInt32 k = probeFirst; k < probeEnd; ++k) visit(arProbeItems[k]);
				};
				MinutiaMutualBestPairs(arA, arA, np, arGalleryItems + galleryFirst, galleryLength, inProbePart,
					arColumns, arRowBest, arPairs, &pairCount);
				// The part pairs write to the same matrix, which was cleared once before the
				// loops, so the final selection sees what overlapping parts found together.
				MinutiaPairConsistency(arProbeMinutiae, arGalleryMinutiae, arPairs, pairCount, params, arB, np);
			}
		}
		arSelect = arB;
	}

	FillRows(arRows, ng);
	FingerComparisonResult result{};
	// Chooses by arSelect but copies similarities from arA into the pairs. The candidate sum comes
	// from the selecting matrix, so with parts it adds up consistency values.
	result.candidateSum = MinutiaMutualBestPairs(arSelect, arA, np, arRows, ng, candidates, arColumns, arRowBest,
		arPairs, &result.pairCount);
	// The similarities can be given up now, as the pairs carry their own copies. The matrix is
	// reused for the consistency values and must not be cleared before the selection above.
	if (fillDetails) clearMatrix(arA);
	const MinutiaConsistency consistency = MinutiaPairConsistency(arProbeMinutiae, arGalleryMinutiae, arPairs,
		result.pairCount, params, fillDetails ? arA : nullptr, np);
	result.consistencySum = consistency.sum;
	result.couples = consistency.couples;
	// Selects again on the consistency values, to refine the reported pairs. Both sums were saved
	// before this, so asking for details does not change the score.
	if (fillDetails)
		MinutiaMutualBestPairs(arA, arA, np, arRows, ng, candidates, arColumns, arRowBest, arPairs, &result.pairCount);
	return FingerFinishComparison(pData, *probe.pSubRecord, BlockItems<NInt>(probe.order), gallery, result, params,
		hDetails, fillDetails);
}

}
