/*
 * Scores a stored face or iris template against a probe kept in a matcher slot. The Start
 * functions split the probe template into records and load each into a slot item; the Next
 * functions then compare the loaded items with the records of one gallery template per call, so a
 * Start must come first. If a details object is given, its elements receive the best match of
 * their probe record and the part gets the final score. Irises go through a service table that may
 * be absent, in which case both iris functions fail.
 */
#include <NCheck.h>
#include <NERecord.h>
#include <NMemory.h>

#include "matching/MatcherEngines.h"

// Faces and irises.  The face score is the best score of any probe face;
// the iris score sums the best score of each probe iris over the gallery
// irises of its eye.  Both are corrected for the comparisons behind them.

using namespace Biometrics;

namespace
{

// Iris identification data with what the engine keeps beside it.
struct IrisItem
{
	void *pData;
	// Taken from the service table at creation, so that IrisSlotItemFree releases pData with the
	// partner of the create that made it, without asking for the current table again.
	void (*free)(void *pData) noexcept;
	// Read from the probe record in NMatcherIrisStart and tested against gallery positions in
	// NMatcherIrisNext; 0 fits any position.
	NEPosition probePosition;
};

bool EyesCompatible(NEPosition probe, NEPosition gallery) noexcept
{
	return probe == 0 || gallery == 0 || probe == gallery;
}

const IrisMatchServices *IrisServices() noexcept
{
	return CurrentMatcherComparisons().pIris;
}

NResult IrisUnavailable() noexcept
{
	return NSetError(N_E_NOT_SUPPORTED, "Iris matching is not available");
}

} // namespace

void Biometrics::FaceSlotItemFree(void *pItem) noexcept
{
	FaceMatchDataFree(static_cast<FaceMatchData *>(pItem));
}

void Biometrics::IrisSlotItemFree(void *pItem) noexcept
{
	IrisItem *pIris = static_cast<IrisItem *>(pItem);
	if (!pIris) return;
	// pData goes back through the service that made it, while the block around it came from
	// NCAlloc and goes back through NFree.
	if (pIris->pData) pIris->free(pIris->pData);
	NFree(pIris);
}

NResult Biometrics::NMatcherFaceStart(const void *pTemplate, NSizeType templateSize, const FaceGroup &,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept
{
	N_CHECK_NULL(pTemplate);
	StoredRecords stored;
	N_CHECK(ReadFaceRecords(pTemplate, templateSize, stored));
	N_CHECK(SlotEnsureItems(slot, stored.count, [](void **ppItem) noexcept {
		FaceMatchData *pData = nullptr;
		N_CHECK(FaceMatchDataCreate(&pData));
		*ppItem = pData;
		return N_OK;
	}));
	return LoadProbeRecords(slot, stored.count, hMatchingDetails, DetailsPart::faces,
		[&](NInt j, HNObject *phElement) noexcept {
			return FaceMatchSetProbe(SlotItem<FaceMatchData>(slot, j), stored.records[j], stored.sizes[j], phElement);
		});
}

NResult Biometrics::NMatcherFaceNext(const FaceGroup &group, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept
{
	N_CHECK(CheckDetailsContainer(hMatchingDetails));
	StoredRecords stored;
	N_CHECK(ReadFaceRecords(pTemplate, templateSize, stored));
	const auto compare = CurrentMatcherComparisons().face;
	NInt32 max = 0;
	NUInt32 comparisons = 0;
	for (NInt i = 0; i < slot.loadedCount; ++i)
	{
		FaceMatchData *pContext = SlotItem<FaceMatchData>(slot, i);
		NInt32 best = 0;
		for (NInt j = 0; j < stored.count; ++j)
		{
			N_CHECK(compare(pContext, stored.records[j], stored.sizes[j], &group.Params));
			// Strictly greater, so of equal scores the earlier gallery record stays, and a score
			// of 0 leaves the element as it was.
			if (pContext->score > best)
			{
				if (hMatchingDetails)
				{
					DetailsOf<NMatchingDetailsData>(hMatchingDetails).faceIndex = static_cast<NInt32>(i);
					const DetailsPartData &faces = PartOf(hMatchingDetails, DetailsPart::faces);
					if (i < faces.count && faces.arhItems[i])
					{
						NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(faces.arhItems[i]);
						element.base.score = pContext->score;
						element.base.rawScore = static_cast<NInt32>(pContext->kthSimilarity);
						element.matchedIndex = static_cast<NInt32>(j);
					}
				}
				best = pContext->score;
			}
			++comparisons;
		}
		if (best > max) max = best;
	}
	// comparisons counts probe and gallery pairs: 2 loaded probe faces against 3 stored faces give
	// 6. Only the total is corrected; the elements keep the scores as compared.
	if (max > 0 && group.Params.Normalization.Use)
		max = ScoreCorrectForLogCount(comparisons, static_cast<NUInt32>(max));
	if (hMatchingDetails) PartOf(hMatchingDetails, DetailsPart::faces).score = max;
	*pScore = max;
	return N_OK;
}

NResult Biometrics::NMatcherIrisStart(const void *pTemplate, NSizeType templateSize, const IrisGroup &group,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept
{
	N_CHECK_NULL(pTemplate);
	const IrisMatchServices *pServices = IrisServices();
	if (!pServices) return IrisUnavailable();
	StoredRecords stored;
	N_CHECK(ReadIrisRecords(pTemplate, templateSize, stored));
	N_CHECK(SlotEnsureItems(slot, stored.count, [pServices](void **ppItem) noexcept {
		void *pBlock = nullptr;
		N_CHECK(NCAlloc(sizeof(IrisItem), &pBlock));
		IrisItem *pItem = static_cast<IrisItem *>(pBlock);
		pItem->free = pServices->free;
		const NResult result = pServices->create(&pItem->pData);
		if (N_FAILED(result))
		{
			// The item has not been handed to the slot yet, so nobody else would free the block.
			NFree(pItem);
			return NPassError(result);
		}
		*ppItem = pItem;
		return N_OK;
	}));
	return LoadProbeRecords(slot, stored.count, hMatchingDetails, DetailsPart::irises,
		[&](NInt j, HNObject *phElement) noexcept {
			IrisItem *pItem = SlotItem<IrisItem>(slot, j);
			N_CHECK(NERecordGetPositionMem(stored.records[j], stored.sizes[j], &pItem->probePosition));
			return pServices->loadProbe(pItem->pData, stored.records[j], stored.sizes[j], &group.Params, phElement);
		});
}

NResult Biometrics::NMatcherIrisNext(const IrisGroup &group, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept
{
	N_CHECK(CheckDetailsContainer(hMatchingDetails));
	const IrisMatchServices *pServices = IrisServices();
	if (!pServices) return IrisUnavailable();
	StoredRecords stored;
	N_CHECK(ReadIrisRecords(pTemplate, templateSize, stored));
	const bool normalize = group.Params.NormalizeScore;
	NInt32 total = 0, counted = 0;
	for (NInt j = 0; j < slot.loadedCount; ++j)
	{
		IrisItem *pItem = SlotItem<IrisItem>(slot, j);
		NInt32 best = 0, compared = 0;
		for (NInt i = 0; i < stored.count; ++i)
		{
			NEPosition position{};
			N_CHECK(NERecordGetPositionMem(stored.records[i], stored.sizes[i], &position));
			// A skipped record does not raise compared, so the correction below counts only
			// comparisons that were made.
			if (!EyesCompatible(pItem->probePosition, position)) continue;
			N_CHECK(pServices->matchRecords(pItem->pData, stored.records[i], stored.sizes[i], &group.Params));
			HNObject hDetails = pServices->details(pItem->pData);
			const NInt32 score = DetailsOf<NMatchingDetailsBaseData>(hDetails).score;
			if (score > best)
			{
				if (hMatchingDetails)
				{
					// Set before the copy below, which takes hDetails as its source. The next
					// comparison runs on the same pData, so the best result is copied out at once.
					DetailsOf<NXMatchingDetailsData>(hDetails).matchedIndex = static_cast<NInt32>(i);
					const DetailsPartData &irises = PartOf(hMatchingDetails, DetailsPart::irises);
					if (j < irises.count && irises.arhItems[j])
						N_CHECK(NMatchingDetailsBaseCopyFrom(irises.arhItems[j], hDetails));
				}
				best = score;
			}
			++compared;
		}
		if (compared > 0 && normalize)
		{
			total += ScoreCorrectForLogCount(static_cast<NUInt32>(compared), static_cast<NUInt32>(best));
			// Tested once, when the number of probe irises with a comparison reaches
			// MinMatchedCount: with 2, after the second such iris. A combined score below the
			// threshold drops the whole total and skips the remaining probes. A MinMatchedCount of
			// 0 turns the test off, as counted is at least 1 here.
			if (++counted == group.MinMatchedCount
				&& ScoreCorrectForCount(static_cast<NUInt32>(counted), static_cast<NUInt32>(total))
					< group.MinMatchedCountThreshold)
			{
				total = 0;
				break;
			}
		}
		else
			total += best;
	}
	// The count passed is that of the loaded probe irises, not counted, so irises without a
	// counterpart still enter the correction.
	if (counted > 0 && total > 0 && normalize)
		total = ScoreCorrectForCount(static_cast<NUInt32>(slot.loadedCount), static_cast<NUInt32>(total));
	if (hMatchingDetails) PartOf(hMatchingDetails, DetailsPart::irises).score = total;
	*pScore = total;
	return N_OK;
}
