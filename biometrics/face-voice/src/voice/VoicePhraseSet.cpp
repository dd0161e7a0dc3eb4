/*
 * Groups stored voice records into phrases and prepares each phrase for comparison. The set keeps
 * a probe list and a gallery list, each with a use count; phrases past that count are spare and
 * get reused, as are the record objects inside them. VoicePhraseSetLoadProbe restarts both sides,
 * adds the probe records and prepares their phrases, while records added singly leave
 * VoicePhrasePrepare to the caller. Preparation averages the covariances, inverts them and takes
 * the roots of their diagonals, using work buffers that the set shares among its phrases.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "features/NSRecordData.h"
#include "voice/VoiceAnalysis.h"
#include "voice/VoicePhrases.h"

#include <algorithm>
#include <cmath>

// Phrases of the probe and of the current gallery template: grouping of
// stored records, reuse of phrases and records, and the preparation of
// each phrase's mean covariance and inverse.

namespace Biometrics
{

namespace
{

constexpr NUInt32 matchingForm = 0x04000000;

NList *PhraseLists(VoicePhrase &phrase, NInt index) noexcept
{
	// This order must match phraseListSizes, which gives the element size for the same index.
	NList *lists[] = {&phrase.records, &phrase.recordIndexes, &phrase.mean, &phrase.inverse, &phrase.roots};
	return lists[index];
}

constexpr NSizeType phraseListSizes[] = {sizeof(HNSRecord), sizeof(NInt), sizeof(double), sizeof(double),
	sizeof(double)};

void ClearPhrase(VoicePhrase &phrase) noexcept
{
	// Starts at 1 to leave the records list alone: its objects stay allocated for reuse, and
	// recordsInUse tells how many are current.
	for (NInt i = 1; i < 5; ++i) PhraseLists(phrase, i)->count = 0;
	phrase.phraseId = 0;
	phrase.recordsInUse = 0;
	phrase.items = phrase.c = phrase.m = 0;
	phrase.empty = 0;
	VoicePhraseClearSlots(phrase);
}

void FreePhrase(VoicePhrase *pPhrase) noexcept
{
	if (!pPhrase) return;
	// Goes by records.count, not recordsInUse, so that spare record objects are released too.
	for (NInt i = 0; i < pPhrase->records.count; ++i) NObjectFree(PhraseRecord(*pPhrase, i));
	for (NInt i = 0; i < 5; ++i) NListDispose(PhraseLists(*pPhrase, i));
	NFree(pPhrase);
}

NResult CreatePhrase(VoicePhrase **ppPhrase) noexcept
{
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(VoicePhrase), &pBlock));
	VoicePhrase *pPhrase = static_cast<VoicePhrase *>(pBlock);
	for (NInt i = 0; i < 5; ++i)
	{
		const NResult result = NListInit(PhraseLists(*pPhrase, i), phraseListSizes[i]);
		if (N_FAILED(result))
		{
			// The lists may be only partly initialised here, so FreePhrase has to accept a phrase
			// in that state.
			FreePhrase(pPhrase);
			return NPassError(result);
		}
	}
	ClearPhrase(*pPhrase);
	*ppPhrase = pPhrase;
	return N_OK;
}

void FreePhrases(NList &list) noexcept
{
	for (NInt i = 0; i < list.count; ++i) FreePhrase(PhraseAt(list, i));
	NListDispose(&list);
}

// The side's next phrase: a kept one cleared, or a new one.
NResult OwnPhrase(NList &list, NInt &useCount, VoicePhrase **ppPhrase) noexcept
{
	// With three phrases kept and one in use, the phrase at index 1 is cleared and handed out; a
	// new one is made only when all three are in use.
	if (useCount < list.count)
	{
		*ppPhrase = PhraseAt(list, useCount);
		ClearPhrase(**ppPhrase);
	}
	else
	{
		VoicePhrase *pPhrase = nullptr;
		N_CHECK(CreatePhrase(&pPhrase));
		const NResult result = NListAdd(&list, sizeof(VoicePhrase *), &pPhrase);
		if (N_FAILED(result))
		{
			// The list has not taken the pointer, so the phrase is still owned here.
			FreePhrase(pPhrase);
			return NPassError(result);
		}
		*ppPhrase = pPhrase;
	}
	// Counted only once the phrase is in the list, so a failure above leaves the count within the
	// list.
	++useCount;
	return N_OK;
}

bool SameGeometry(const VoicePhrase &phrase, const NSRecordData &record) noexcept
{
	return record.usedSubrecordCount == phrase.items && static_cast<NInt>(record.featureCount) == phrase.c
		&& static_cast<NInt>(record.featureDimension) == phrase.m;
}

NResult AddToPhrase(VoicePhrase &phrase, const void *pBuffer, NSizeType bufferSize, NInt recordIndex) noexcept
{
	const NInt u = phrase.recordsInUse;
	// No spare record object is left, so one is created; otherwise the spare at u is loaded over.
	if (phrase.records.count == u)
	{
		HNSRecord hRecord = nullptr;
		N_CHECK(NSRecordCreate(matchingForm, &hRecord));
		const NResult result = NListAdd(&phrase.records, sizeof(HNSRecord), &hRecord);
		if (N_FAILED(result))
		{
			// Until the list holds the handle, this function must release it.
			NObjectFree(hRecord);
			return NPassError(result);
		}
	}
	HNSRecord hRecord = PhraseRecord(phrase, u);
	N_CHECK(NSRecordLoadFromMemory(hRecord, pBuffer, bufferSize, 0, nullptr));
	const NSRecordData &record = VoiceRecordOf(hRecord);
	// Binary words hold 24 coefficients: records of another dimension
	// cannot be compared.
	if (static_cast<NInt>(record.featureDimension) != voiceMatchDimension) return NSetError(N_E_INVALID_OPERATION);
	// The first record fixes the phrase id and geometry, and later ones must agree, because their
	// covariances are added element by element.
	if (u == 0)
	{
		phrase.phraseId = record.phraseId;
		phrase.items = record.usedSubrecordCount;
		phrase.c = static_cast<NInt>(record.featureCount);
		phrase.m = static_cast<NInt>(record.featureDimension);
	}
	else if (record.phraseId != phrase.phraseId || !SameGeometry(phrase, record))
		return NSetError(N_E_INVALID_OPERATION);
	// Raised only after the record has loaded and passed the checks, so a rejected record's object
	// is overwritten by the next one.
	phrase.recordsInUse = u + 1;
	N_CHECK(NListSetCount(&phrase.recordIndexes, sizeof(NInt), u + 1));
	// Keeps the caller's index of the record at the same position as the record itself.
	static_cast<NInt *>(phrase.recordIndexes.items)[u] = recordIndex;
	phrase.empty = 0;
	return N_OK;
}

NResult SetDoubles(NList &list, NSizeType count) noexcept
{
	if (count > static_cast<NSizeType>(N_INT32_MAX)) return NSetError(N_E_OVERFLOW);
	N_CHECK(NListSetCount(&list, sizeof(double), static_cast<NInt>(count)));
	// The zeros matter for the mean, which is accumulated by addition.
	std::fill_n(static_cast<double *>(list.items), count, 0.0);
	return N_OK;
}

double *Doubles(const NList &list, NSizeType offset) noexcept
{
	return static_cast<double *>(list.items) + offset;
}

const double *Covariance(HNSRecord hRecord, NInt item) noexcept
{
	return SubrecordsOf(VoiceRecordOf(hRecord))[item].pFeatures;
}

// Inverts every item's mean into its inverse; false when one fails.
NResult InvertItems(VoicePhrase &phrase, double *pWrk, double *pWrk1, bool *pAll) noexcept
{
	*pAll = false;
	for (NInt item = 0; item < phrase.items; ++item)
	{
		// Items lie one after another, c values apart, in both the mean and the inverse.
		const NSizeType at = static_cast<NSizeType>(item) * phrase.c;
		double det = 0.0;
		NInt succeed = 0;
		N_CHECK(VoiceInvertPacked(phrase.m, Doubles(phrase.mean, at), Doubles(phrase.inverse, at), pWrk, pWrk1, &det,
			&succeed));
		// Inverses of earlier items have already been written, so a false result makes the whole
		// inverse list unusable.
		if (!succeed) return N_OK;
	}
	*pAll = true;
	return N_OK;
}

} // namespace

void VoicePhraseClearSlots(VoicePhrase &phrase) noexcept
{
	for (VoicePhraseSlot &slot : phrase.slots) slot = {-1, -1, -1.0};
}

NResult VoicePhraseSetCreate(VoicePhraseSet **ppData) noexcept
{
	N_CHECK_NULL(ppData);
	*ppData = nullptr;
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(VoicePhraseSet), &pBlock));
	VoicePhraseSet *pSet = static_cast<VoicePhraseSet *>(pBlock);
	NResult result = NListInit(&pSet->gallery, sizeof(VoicePhrase *));
	if (N_SUCCEEDED(result)) result = NListInit(&pSet->probe, sizeof(VoicePhrase *));
	if (N_FAILED(result))
	{
		// Frees whatever has been set up so far, including when only the first list was
		// initialised.
		VoicePhraseSetFree(pSet);
		return NPassError(result);
	}
	*ppData = pSet;
	return N_OK;
}

void VoicePhraseSetFree(VoicePhraseSet *pData) noexcept
{
	if (!pData) return;
	FreePhrases(pData->gallery);
	FreePhrases(pData->probe);
	NFree(pData->pWrk);
	NFree(pData->pWrk1);
	NFree(pData->pBinSimWrk);
	NFree(pData);
}

NResult VoicePhraseSetAddRecord(VoicePhraseSet *ppData, const void *pBuffer, NSizeType bufferSize, NInt recordIndex,
	NBool probe) noexcept
{
	N_CHECK_NULL(ppData);
	NInt32 phraseId = 0;
	// The id is read from the stored bytes first, because it decides which phrase the record is
	// loaded into.
	N_CHECK(NSRecordGetPhraseIdMem(pBuffer, bufferSize, &phraseId));
	NList &list = probe ? ppData->probe : ppData->gallery;
	NInt &useCount = probe ? ppData->probeUseCount : ppData->galleryUseCount;
	if (!probe && phraseId == 0)
		return NSetError(N_E_NOT_SUPPORTED, "Cannot match with template containing record with unknown phrase id");
	VoicePhrase *pPhrase = nullptr;
	// Only probe records with a known id are grouped: ids 5, 0, 5, 0 give three phrases, one of
	// two records and two of one. A gallery record gets a phrase of its own. The search stops at
	// useCount, since it is meant for current phrases, not spare ones.
	for (NInt i = 0; probe && phraseId != 0 && i < useCount && !pPhrase; ++i)
		if (PhraseAt(list, i)->phraseId == phraseId) pPhrase = PhraseAt(list, i);
	if (!pPhrase) N_CHECK(OwnPhrase(list, useCount, &pPhrase));
	return AddToPhrase(*pPhrase, pBuffer, bufferSize, recordIndex);
}

NResult VoicePhraseSetLoadProbe(VoicePhraseSet *pData, const void *const *arBuffers, const NSizeType *arSizes,
	NInt count) noexcept
{
	N_CHECK_NULL(pData);
	// Resetting the counts drops the current phrases of both sides but keeps their memory for
	// reuse.
	pData->probeUseCount = 0;
	pData->galleryUseCount = 0;
	for (NInt i = 0; i < count; ++i) N_CHECK(VoicePhraseSetAddRecord(pData, arBuffers[i], arSizes[i], i, NTrue));
	// Runs after the last record is added, because a phrase's mean covers all its records.
	for (NInt i = 0; i < pData->probeUseCount; ++i)
		N_CHECK(VoicePhrasePrepare(PhraseAt(pData->probe, i), &pData->pWrk, &pData->pWrk1, &pData->wrkLengthAllocated));
	return N_OK;
}

NResult VoicePhrasePrepare(VoicePhrase *pPhrase, double **ppWrk, double **ppWrk1, NInt *pWrkLengthAllocated) noexcept
{
	N_CHECK_NULL(ppWrk);
	N_CHECK_NULL(ppWrk1);
	N_CHECK_NULL(pWrkLengthAllocated);
	VoicePhrase &phrase = *pPhrase;
	phrase.empty = 0;
	if (phrase.recordsInUse == 0)
	{
		// Marked empty and left unprepared, which is not an error.
		phrase.empty = 1;
		return N_OK;
	}
	const NInt m = phrase.m, items = phrase.items, c = phrase.c;
	const NSizeType square = static_cast<NSizeType>(m) * m;
	// One length describes both buffers, so they are replaced together. It stays 0 until both
	// exist, and a failure between them makes the next call start over. For m = 24 each holds 576
	// doubles.
	if (!*ppWrk || !*ppWrk1 || static_cast<NSizeType>(*pWrkLengthAllocated) < square)
	{
		NFree(*ppWrk);
		NFree(*ppWrk1);
		*ppWrk = *ppWrk1 = nullptr;
		*pWrkLengthAllocated = 0;
		NInt first = 0, second = 0;
		N_CHECK(VoiceGrow(*ppWrk, first, square));
		N_CHECK(VoiceGrow(*ppWrk1, second, square));
		*pWrkLengthAllocated = first;
	}
	const NSizeType values = static_cast<NSizeType>(items) * c;
	N_CHECK(SetDoubles(phrase.mean, values));
	N_CHECK(SetDoubles(phrase.inverse, values));
	N_CHECK(SetDoubles(phrase.roots, static_cast<NSizeType>(items) * m));
	for (NInt u = 0; u < phrase.recordsInUse; ++u)
	{
		HNSRecord hRecord = PhraseRecord(phrase, u);
		// Checked again before the sums, which read c values from each of the record's items.
		if (!SameGeometry(phrase, VoiceRecordOf(hRecord))) return NSetError(N_E_INVALID_OPERATION);
		for (NInt item = 0; item < items; ++item)
		{
			double *mean = Doubles(phrase.mean, static_cast<NSizeType>(item) * c);
			const double *covariance = Covariance(hRecord, item);
			for (NInt k = 0; k < c; ++k) mean[k] += covariance[k];
		}
	}
	// For a single record the sum already is the mean.
	if (phrase.recordsInUse > 1)
		for (NSizeType k = 0; k < values; ++k) *Doubles(phrase.mean, k) /= phrase.recordsInUse;
	bool all = false;
	N_CHECK(InvertItems(phrase, *ppWrk, *ppWrk1, &all));
	if (!all)
	{
		// A singular average: the first record's covariances stand in.
		for (NInt item = 0; item < items; ++item)
			std::copy_n(Covariance(PhraseRecord(phrase, 0), item), c,
				Doubles(phrase.mean, static_cast<NSizeType>(item) * c));
		// Inverts all items again, as their means have all been replaced. With one record in use
		// the means are unchanged, so this fails as before and the phrase is refused.
		N_CHECK(InvertItems(phrase, *ppWrk, *ppWrk1, &all));
		if (!all) return NSetError(N_E_NOT_SUPPORTED);
	}
	for (NInt item = 0; item < items; ++item)
	{
		const double *mean = Doubles(phrase.mean, static_cast<NSizeType>(item) * c);
		double *roots = Doubles(phrase.roots, static_cast<NSizeType>(item) * m);
		// The roots are the standard deviations of the coefficients. The inversion above
		// succeeded, so each diagonal entry is positive.
		for (NInt r = 0; r < m; ++r) roots[r] = std::sqrt(mean[PackedIndex(r, r)]);
	}
	return N_OK;
}

}
