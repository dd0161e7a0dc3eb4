#ifndef MATCHER_ENGINES_H_INCLUDED
#define MATCHER_ENGINES_H_INCLUDED

// The modality engines of the matcher.  Each start loads the probe records
// of its modality into the slot's identification data (and, given the
// identification's details object, one per-record details element each);
// each next compares one gallery template of the modality with the loaded
// probe and gives the modality score; the end forgets the probe.  The
// per-record comparisons go through MatcherComparisons, so that tests can
// put scores of their choosing in their place.

#include "face/FaceMatching.h"
#include "fingerprint/FingerMatchData.h"
#include "matching/DetailsContainer.h"
#include "matching/MatcherData.h"
#include "voice/VoicePhrases.h"

namespace Biometrics
{

// Iris identification data is opaque to the engine: made, loaded with one
// probe record and compared with one gallery record at a time; details()
// is the iris details object that each comparison fills (score).
struct IrisMatchServices
{
	NResult (*create)(void **ppData) noexcept;
	void (*free)(void *pData) noexcept;
	NResult (*loadProbe)(void *pData, const void *pRecord, NSizeType recordSize, const IrisMatchParams *pParams,
		HNEMatchingDetails *phMatchingDetails) noexcept;
	NResult (*matchRecords)(void *pData, const void *pRecord, NSizeType recordSize,
		const IrisMatchParams *pParams) noexcept;
	HNEMatchingDetails (*details)(void *pData) noexcept;
};

// The iris comparison the library is built with; NULL while there is none,
// when a probe with irises cannot be identified.
const IrisMatchServices *BuiltInIrisMatchServices() noexcept;

struct MatcherComparisons
{
	decltype(&FingerMatchRecords) finger;
	decltype(&FaceMatchNext) face;
	decltype(&VoiceCorrelSim) voiceCorrelation;
	decltype(&VoiceBinSim) voiceBinary;
	const IrisMatchServices *pIris;
};

const MatcherComparisons &CurrentMatcherComparisons() noexcept;
// NULL brings back the built-in comparisons.  Set while no matcher runs an
// identification.
void SetMatcherComparisons(const MatcherComparisons *pComparisons) noexcept;

// Fingers and palms (the group says which).
NResult NMatcherFingerStart(const void *pTemplate, NSizeType templateSize, const FingerGroup &group,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept;
NResult NMatcherFingerNext(const FingerGroup &group, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept;

NResult NMatcherFaceStart(const void *pTemplate, NSizeType templateSize, const FaceGroup &group, MatcherSlot &slot,
	HNMatchingDetails hMatchingDetails) noexcept;
NResult NMatcherFaceNext(const FaceGroup &group, MatcherSlot &slot, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept;

NResult NMatcherIrisStart(const void *pTemplate, NSizeType templateSize, const IrisGroup &group, MatcherSlot &slot,
	HNMatchingDetails hMatchingDetails) noexcept;
NResult NMatcherIrisNext(const IrisGroup &group, MatcherSlot &slot, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept;

NResult NMatcherVoiceStart(const void *pTemplate, NSizeType templateSize, const VoiceMatchParams &params,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept;
NResult NMatcherVoiceNext(const VoiceMatchParams &params, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept;

// Every engine's end.
inline void NMatcherSlotClear(MatcherSlot &slot) noexcept
{
	slot.loadedCount = 0;
}

// What the finger, face and iris engines share.

// The records of a stored template of one modality (a bare record is a
// template of one).
struct StoredRecords
{
	NBool isPalm;
	NInt count;
	const void *records[255];
	NSizeType sizes[255];
};

NResult ReadFingerRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept;
NResult ReadFaceRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept;
NResult ReadIrisRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept;
NResult ReadVoiceRecords(const void *pTemplate, NSizeType templateSize, StoredRecords &stored) noexcept;

// -18 unless a given details object is the multi-modal one.
NResult CheckDetailsContainer(HNMatchingDetails hMatchingDetails) noexcept;

// The free routines of the slots' items, which the matcher sets when it is
// made.
void FingerSlotItemFree(void *pItem) noexcept;
void FaceSlotItemFree(void *pItem) noexcept;
void IrisSlotItemFree(void *pItem) noexcept;
void VoiceSlotItemFree(void *pItem) noexcept;

// The slot holds at least count items, the missing ones made by create
// (void **ppItem), which the slot's freeItem frees.
template <typename TCreate>
NResult SlotEnsureItems(MatcherSlot &slot, NInt count, TCreate create) noexcept
{
	N_CHECK(NListEnsureCapacity(&slot.items, sizeof(void *), count > 16 ? count : 16));
	while (slot.items.count < count)
	{
		void *pItem = nullptr;
		N_CHECK(create(&pItem));
		const NResult result = NListAdd(&slot.items, sizeof(void *), &pItem);
		if (N_FAILED(result))
		{
			slot.freeItem(pItem);
			return NPassError(result);
		}
	}
	return N_OK;
}

template <typename TItem>
TItem *SlotItem(const MatcherSlot &slot, NInt index) noexcept
{
	return static_cast<TItem *>(static_cast<void **>(slot.items.items)[index]);
}

// Loads each of a start's probe records (load(j, phElement), phElement NULL
// without a details object) and gives the per-record details elements to
// the details object's part; the slot's loaded count becomes the record
// count.  A details object that fails keeps what it adopted, and is freed by
// the failing start.
template <typename TLoad>
NResult LoadProbeRecords(MatcherSlot &slot, NInt count, HNMatchingDetails hMatchingDetails, DetailsPart part,
	TLoad load) noexcept
{
	if (hMatchingDetails)
	{
		N_CHECK(CheckDetailsContainer(hMatchingDetails));
		N_CHECK(GrowPart(hMatchingDetails, part, static_cast<NInt32>(count)));
		DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).biometricType |= PartBiometricType(part);
	}
	for (NInt j = 0; j < count; ++j)
	{
		HNObject hElement = nullptr;
		N_CHECK(load(j, hMatchingDetails ? &hElement : nullptr));
		if (hElement)
		{
			const NResult result = AdoptElement(hMatchingDetails, part, static_cast<NInt32>(j), hElement);
			if (N_FAILED(result))
			{
				NObjectFree(hElement);
				return NPassError(result);
			}
		}
	}
	slot.loadedCount = static_cast<NInt32>(count);
	return N_OK;
}

}

#endif
