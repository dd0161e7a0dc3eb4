/*
 * Mirrors a matching-details object in plain structs whose fields can be read directly. Each
 * Create goes through CreateRecord, which allocates the struct and runs the kind's Refresh;
 * calling Refresh again after another comparison copies the new values into the same struct. The
 * full record holds a sub-record for each kind that has entries, and finger, palm and iris
 * sub-records hold one record per entry. These nested records point at the same object without
 * owning it, so only the outermost record can free it.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "matching/DetailsContainer.h"
#include "matching/MatchDetailsRecords.h"

// Building, refreshing and freeing the plain records.  Entry and pair
// arrays only grow: a record refreshed from its own object reallocates
// only when a count rises, and builds each entry record once.

using namespace Biometrics;

namespace
{

NResult CheckContainer(HNObject hMatchingDetails) noexcept
{
	return NCheckInstance(hMatchingDetails, NMatchingDetailsTypeOf(), "hMatchingDetails");
}

// Raises count to target; new entries start zero-filled (no record).
template <typename TEntry>
NResult GrowEntries(TEntry *&pEntries, NInt32 &count, NInt32 target) noexcept
{
	// Entries already present keep their records, so a refresh with an unchanged count allocates
	// nothing here.
	if (count >= target) return N_OK;
	void *pBlock = pEntries;
	N_CHECK(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(target), sizeof(TEntry)));
	// Stored at once, because the block may have moved. count rises only after the new tail is
	// cleared, so a failure in between leaves the free functions walking only the entries that
	// were there before. Going from 2 to 5 clears entries 2, 3 and 4.
	pEntries = static_cast<TEntry *>(pBlock);
	N_CHECK(NClearRowRaw(pEntries + count, static_cast<NSizeType>(target - count), sizeof(TEntry)));
	count = target;
	return N_OK;
}

// Allocates a zero-filled record over the object and lets setUp fill it;
// a failure frees what was built but never the object.
template <typename TRecord, typename TSetUp, typename TFree>
NResult CreateRecord(HNObject hMatchingDetails, TRecord **ppMatchDetails, TSetUp setUp, TFree freeRecord) noexcept
{
	if (!ppMatchDetails) return NSetErrorArgNull("ppMatchDetails");
	*ppMatchDetails = nullptr;
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(TRecord), &pBlock));
	TRecord *pRecord = static_cast<TRecord *>(pBlock);
	pRecord->hMatchingDetails = hMatchingDetails;
	const NResult result = setUp(*pRecord);
	if (N_FAILED(result))
	{
		// The record may already be marked as owner. Dropping the handle first keeps freeRecord
		// from freeing the object, which stays with the caller after a failure. freeRecord can
		// work on a half-filled record because the pointers not yet set are still null.
		pRecord->hMatchingDetails = nullptr;
		freeRecord(pRecord);
		return result;
	}
	*ppMatchDetails = pRecord;
	return N_OK;
}

DetailsPart FingerPart(NBool isPalm) noexcept
{
	return isPalm ? DetailsPart::palms : DetailsPart::fingers;
}

// Score and matched index of every entry from the part's elements, and
// each entry's own record where the kind has one.
template <typename TEntry, typename TEntryRecord>
NResult RefreshEntries(HNObject hMatchingDetails, DetailsPart part, TEntry *pEntries, NInt32 count,
	TEntryRecord entryRecord) noexcept
{
	for (NInt32 i = 0; i < count; ++i)
	{
		HNObject hElement = nullptr;
		// A failure here or in entryRecord ends the loop, so entries before i then hold new values
		// and later ones the old.
		N_CHECK(PartElement(hMatchingDetails, part, i, &hElement));
		const NXMatchingDetailsData &element = DetailsOf<NXMatchingDetailsData>(hElement);
		pEntries[i].Score = element.base.score;
		pEntries[i].MatchedIndex = element.matchedIndex;
		N_CHECK(entryRecord(pEntries[i], i));
	}
	return N_OK;
}

} // namespace

NResult NFMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NBool isPalm, NInt index,
	NFMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	HNObject hElement = nullptr;
	N_CHECK(PartElement(hMatchingDetails, FingerPart(isPalm), index, &hElement));
	// Only the first sub-details are mirrored; values of further ones do not reach the record.
	const NFSubMatchingDetailsData &main = DetailsOf<NFMatchingDetailsData>(hElement).subDetails[0];
	pMatchDetails->IsPalm = isPalm;
	pMatchDetails->Score = main.base.score;
	pMatchDetails->CenterX = main.centerX;
	pMatchDetails->CenterY = main.centerY;
	pMatchDetails->Rotation = main.rotation;
	pMatchDetails->TranslationX = main.translationX;
	pMatchDetails->TranslationY = main.translationY;
	// The capacity remembers the largest pair count so far. With 40 pairs first and 25 next, the
	// block is kept and MatchedCount drops to 25; 60 pairs would then reallocate it. A new record
	// starts with capacity 0 and a null pointer, so its first pairs allocate the block.
	if (pMatchDetails->MatchedPairsCapacity < main.matchedCount)
	{
		void *pPairs = pMatchDetails->MatchedPairs;
		N_CHECK(NReAllocRowRaw(&pPairs, static_cast<NSizeType>(main.matchedCount), sizeof(NFMatchedPair)));
		pMatchDetails->MatchedPairs = static_cast<NFMatchedPair *>(pPairs);
		pMatchDetails->MatchedPairsCapacity = main.matchedCount;
	}
	pMatchDetails->MatchedCount = main.matchedCount;
	// With no pairs the block may still be null, so the copy is skipped.
	if (main.matchedCount > 0)
		N_CHECK(NCopyRowRaw(pMatchDetails->MatchedPairs, main.pPairs, static_cast<NSizeType>(main.matchedCount),
			sizeof(NFMatchedPair)));
	return N_OK;
}

NResult NFMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NBool isPalm,
	NInt index, NFMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NFMatcherMatchDetails &record) noexcept {
			record.OwnsMatchingDetails = ownsMatchingDetails;
			return NFMatcherMatchDetailsRefresh(hMatchingDetails, isPalm, index, &record);
		},
		NFMatcherMatchDetailsFree);
}

void NFMatcherMatchDetailsFree(NFMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	// The pairs are the record's own copy, so they are freed whether or not the object is.
	NFree(pMatchDetails->MatchedPairs);
	if (pMatchDetails->OwnsMatchingDetails) NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}

NResult NEMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NInt index,
	NEMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	HNObject hElement = nullptr;
	N_CHECK(PartElement(hMatchingDetails, DetailsPart::irises, index, &hElement));
	// The score is the one value mirrored here; the matched index goes into the entry of the
	// enclosing record.
	pMatchDetails->Score = DetailsOf<NMatchingDetailsBaseData>(hElement).score;
	return N_OK;
}

NResult NEMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NInt index,
	NEMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NEMatcherMatchDetails &record) noexcept {
			record.OwnsMatchingDetails = ownsMatchingDetails;
			return NEMatcherMatchDetailsRefresh(hMatchingDetails, index, &record);
		},
		NEMatcherMatchDetailsFree);
}

void NEMatcherMatchDetailsFree(NEMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	if (pMatchDetails->OwnsMatchingDetails) NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}

NResult NfsMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NBool isPalm,
	NfsMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	// isPalm picks the part, and IsPalm keeps the choice for saving, where it selects the block to
	// write. A refresh has to pass the same value as the create, or the record switches to the
	// other part.
	const DetailsPartData &part = PartOf(hMatchingDetails, FingerPart(isPalm));
	pMatchDetails->IsPalm = isPalm;
	pMatchDetails->Score = part.score;
	N_CHECK(GrowEntries(pMatchDetails->Entries, pMatchDetails->Count, part.count));
	return RefreshEntries(hMatchingDetails, FingerPart(isPalm), pMatchDetails->Entries, pMatchDetails->Count,
		[&](NfsMatcherMatchDetailsEntry &entry, NInt32 i) noexcept {
			// The first pass builds the entry's record and later passes refresh it. A failed
			// create leaves entry.Record null, so another refresh would try again. NFalse is
			// passed because the enclosing record answers for the object.
			return entry.Record ? NFMatcherMatchDetailsRefresh(hMatchingDetails, isPalm, i, entry.Record)
								: NFMatcherMatchDetailsCreate(hMatchingDetails, NFalse, isPalm, i, &entry.Record);
		});
}

NResult NfsMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails, NBool isPalm,
	NfsMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NfsMatcherMatchDetails &record) noexcept {
			record.OwnsMatchingDetails = ownsMatchingDetails;
			return NfsMatcherMatchDetailsRefresh(hMatchingDetails, isPalm, &record);
		},
		NfsMatcherMatchDetailsFree);
}

void NfsMatcherMatchDetailsFree(NfsMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	// The entry records go before the array that holds their pointers. A null Record, as left by a
	// failed create, is accepted.
	for (NInt32 i = 0; i < pMatchDetails->Count; ++i) NFMatcherMatchDetailsFree(pMatchDetails->Entries[i].Record);
	NFree(pMatchDetails->Entries);
	if (pMatchDetails->OwnsMatchingDetails) NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}

NResult NesMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NesMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	const DetailsPartData &part = PartOf(hMatchingDetails, DetailsPart::irises);
	pMatchDetails->Score = part.score;
	// After this, Count is at least part.count, so the loop in RefreshEntries leaves out no
	// element of the part.
	N_CHECK(GrowEntries(pMatchDetails->Entries, pMatchDetails->Count, part.count));
	return RefreshEntries(hMatchingDetails, DetailsPart::irises, pMatchDetails->Entries, pMatchDetails->Count,
		[&](NesMatcherMatchDetailsEntry &entry, NInt32 i) noexcept {
			return entry.Record ? NEMatcherMatchDetailsRefresh(hMatchingDetails, i, entry.Record)
								: NEMatcherMatchDetailsCreate(hMatchingDetails, NFalse, i, &entry.Record);
		});
}

NResult NesMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails,
	NesMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NesMatcherMatchDetails &record) noexcept {
			record.OwnsMatchingDetails = ownsMatchingDetails;
			return NesMatcherMatchDetailsRefresh(hMatchingDetails, &record);
		},
		NesMatcherMatchDetailsFree);
}

void NesMatcherMatchDetailsFree(NesMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	for (NInt32 i = 0; i < pMatchDetails->Count; ++i) NEMatcherMatchDetailsFree(pMatchDetails->Entries[i].Record);
	NFree(pMatchDetails->Entries);
	if (pMatchDetails->OwnsMatchingDetails) NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}

NResult NlsMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NlsMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	const DetailsPartData &part = PartOf(hMatchingDetails, DetailsPart::faces);
	pMatchDetails->Score = part.score;
	// The face index lives on the container, not in the faces part, so it is copied apart from the
	// entries.
	pMatchDetails->FaceIndex = DetailsOf<NMatchingDetailsData>(hMatchingDetails).faceIndex;
	N_CHECK(GrowEntries(pMatchDetails->Entries, pMatchDetails->Count, part.count));
	// Score and matched index are copied by RefreshEntries itself and a face entry gets no record
	// of its own, so the callback has nothing to do.
	return RefreshEntries(hMatchingDetails, DetailsPart::faces, pMatchDetails->Entries, pMatchDetails->Count,
		[](NlsMatcherMatchDetailsEntry &, NInt32) noexcept { return N_OK; });
}

NResult NlsMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NBool ownsMatchingDetails,
	NlsMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NlsMatcherMatchDetails &record) noexcept {
			record.OwnsMatchingDetails = ownsMatchingDetails;
			return NlsMatcherMatchDetailsRefresh(hMatchingDetails, &record);
		},
		NlsMatcherMatchDetailsFree);
}

void NlsMatcherMatchDetailsFree(NlsMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	NFree(pMatchDetails->Entries);
	if (pMatchDetails->OwnsMatchingDetails) NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}

NResult NMatcherMatchDetailsRefresh(HNMatchingDetails hMatchingDetails, NMatcherMatchDetails *pMatchDetails) noexcept
{
	N_CHECK(CheckContainer(hMatchingDetails));
	pMatchDetails->Score = DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).score;
	auto hasEntries = [&](DetailsPart part) noexcept { return PartOf(hMatchingDetails, part).count > 0; };
	// The sub-records were built for the counts the object had, which do not
	// change; a missing one means the record mirrors another object.
	auto missing = []() noexcept { return NSetError(N_E_NULL_REFERENCE); };
	// A kind without entries is passed over, and its sub-record, if there is one, keeps its old
	// values. A failure part-way leaves the earlier kinds updated and the later ones not.
	if (hasEntries(DetailsPart::fingers))
	{
		if (!pMatchDetails->Fingers) return missing();
		N_CHECK(NfsMatcherMatchDetailsRefresh(hMatchingDetails, NFalse, pMatchDetails->Fingers));
	}
	if (hasEntries(DetailsPart::faces))
	{
		if (!pMatchDetails->Faces) return missing();
		N_CHECK(NlsMatcherMatchDetailsRefresh(hMatchingDetails, pMatchDetails->Faces));
	}
	if (hasEntries(DetailsPart::irises))
	{
		if (!pMatchDetails->Irises) return missing();
		N_CHECK(NesMatcherMatchDetailsRefresh(hMatchingDetails, pMatchDetails->Irises));
	}
	if (hasEntries(DetailsPart::palms))
	{
		if (!pMatchDetails->Palms) return missing();
		N_CHECK(NfsMatcherMatchDetailsRefresh(hMatchingDetails, NTrue, pMatchDetails->Palms));
	}
	return N_OK;
}

NResult NMatcherMatchDetailsCreate(HNMatchingDetails hMatchingDetails, NMatcherMatchDetails **ppMatchDetails) noexcept
{
	return CreateRecord(hMatchingDetails, ppMatchDetails,
		[&](NMatcherMatchDetails &record) noexcept {
			// hasEntries reads the object as a container, so its type has to be settled first.
			N_CHECK(CheckContainer(hMatchingDetails));
			auto hasEntries = [&](DetailsPart part) noexcept { return PartOf(hMatchingDetails, part).count > 0; };
			// Kinds without entries keep a null sub-record, which the refresh and the free both
			// accept. If a later kind fails, CreateRecord frees the earlier ones through
			// NMatcherMatchDetailsFree. The first NFalse keeps the sub-record from freeing the
			// shared object.
			if (hasEntries(DetailsPart::fingers))
				N_CHECK(NfsMatcherMatchDetailsCreate(hMatchingDetails, NFalse, NFalse, &record.Fingers));
			if (hasEntries(DetailsPart::faces)) N_CHECK(NlsMatcherMatchDetailsCreate(hMatchingDetails, NFalse, &record.Faces));
			if (hasEntries(DetailsPart::irises))
				N_CHECK(NesMatcherMatchDetailsCreate(hMatchingDetails, NFalse, &record.Irises));
			if (hasEntries(DetailsPart::palms))
				N_CHECK(NfsMatcherMatchDetailsCreate(hMatchingDetails, NFalse, NTrue, &record.Palms));
			// The sub-records were filled when they were created; this run is needed for the total
			// Score and goes over them a second time.
			return NMatcherMatchDetailsRefresh(hMatchingDetails, &record);
		},
		NMatcherMatchDetailsFree);
}

void NMatcherMatchDetailsFree(NMatcherMatchDetails *pMatchDetails) noexcept
{
	if (!pMatchDetails) return;
	NfsMatcherMatchDetailsFree(pMatchDetails->Fingers);
	NlsMatcherMatchDetailsFree(pMatchDetails->Faces);
	NesMatcherMatchDetailsFree(pMatchDetails->Irises);
	NfsMatcherMatchDetailsFree(pMatchDetails->Palms);
	// There is no ownership flag here: a full record owns its object once its creation has
	// succeeded, so the caller must not free the object separately afterwards.
	NObjectFree(pMatchDetails->hMatchingDetails);
	NFree(pMatchDetails);
}
