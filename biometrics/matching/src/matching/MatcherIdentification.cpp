/*
 * Runs identification of one probe against many gallery templates, and verification as an
 * identification with a single gallery item. NMIdentifyStartEx must come first, then any number of
 * NMIdentifyNextEx calls, then NMIdentifyEnd. Between the calls the matcher itself holds the
 * state: the started flag, the active slots, the modality count and the details handle that each
 * comparison must present again. The functions without Ex wrap these and turn the details object
 * into a plain record.
 */
#include <NCheck.h>
#include <NTemplate.h>

#include "matching/MatchDetailsRecords.h"
#include "matching/MatcherEngines.h"

#include <algorithm>
#include <limits>

// Identification and verification: the probe is loaded once into the
// engines of the modalities it has; every gallery item is compared modality
// by modality, in the order and passes the fusion type asks for, and the
// modality scores are summed, corrected for the probe's modality count and
// held against the matching threshold.

using namespace Biometrics;

namespace
{

// These values index both TemplateParts and the array from SlotsOf, so their order must match it;
// modalityCount stays last as the array size.
enum Modality
{
	fingers,
	faces,
	irises,
	palms,
	voices,
	modalityCount
};

// Compared directly with the matcher's FusionType number, whose default 0 means fuseAlways, so the
// values must not be reordered.
enum FusionType
{
	fuseAlways,
	selectByFaceThenFuse,
	selectByIrisThenFuse
};

// The parts of one stored template, in the modality order.
struct TemplateParts
{
	const void *buffers[modalityCount];
	NSizeType sizes[modalityCount];
};

// Callers pass zeroed parts and take a null buffer to mean that the template lacks the modality.
NResult ReadParts(const void *pTemplate, NSizeType templateSize, TemplateParts &parts) noexcept
{
	return NTemplateReadMemory(pTemplate, templateSize, nullptr, nullptr, nullptr, &parts.buffers[fingers],
		&parts.sizes[fingers], &parts.buffers[faces], &parts.sizes[faces], &parts.buffers[irises],
		&parts.sizes[irises], &parts.buffers[palms], &parts.sizes[palms], &parts.buffers[voices],
		&parts.sizes[voices]);
}

// Fingers and palms run the same engine, each with its own group and slot, so their loaded probes
// stay apart.
NResult StartEngine(NMatcherData &matcher, int modality, const void *pBuffer, NSizeType size,
	HNMatchingDetails hDetails) noexcept
{
	switch (modality)
	{
	case fingers: return NMatcherFingerStart(pBuffer, size, matcher.fingers, matcher.fingerSlot, hDetails);
	case faces: return NMatcherFaceStart(pBuffer, size, matcher.faces, matcher.faceSlot, hDetails);
	case irises: return NMatcherIrisStart(pBuffer, size, matcher.irises, matcher.irisSlot, hDetails);
	case palms: return NMatcherFingerStart(pBuffer, size, matcher.palms, matcher.palmSlot, hDetails);
	default: return NMatcherVoiceStart(pBuffer, size, matcher.voices, matcher.voiceSlot, hDetails);
	}
}

NResult NextEngine(NMatcherData &matcher, int modality, const void *pBuffer, NSizeType size,
	HNMatchingDetails hDetails, NInt32 *pScore) noexcept
{
	switch (modality)
	{
	case fingers: return NMatcherFingerNext(matcher.fingers, matcher.fingerSlot, pBuffer, size, hDetails, pScore);
	case faces: return NMatcherFaceNext(matcher.faces, matcher.faceSlot, pBuffer, size, hDetails, pScore);
	case irises: return NMatcherIrisNext(matcher.irises, matcher.irisSlot, pBuffer, size, hDetails, pScore);
	case palms: return NMatcherFingerNext(matcher.palms, matcher.palmSlot, pBuffer, size, hDetails, pScore);
	default: return NMatcherVoiceNext(matcher.voices, matcher.voiceSlot, pBuffer, size, hDetails, pScore);
	}
}

// Whether a modality runs in pass 0 or 1 of a fusion type: a selecting
// modality alone in pass 0, the others in pass 1.
bool RunsInPass(int modality, int pass, NInt32 fusion) noexcept
{
	// With selectByFaceThenFuse, faces run in pass 0 and the other four in pass 1. A modality that
	// can never select gets -1, which equals no fusion type. With fuseAlways each modality
	// qualifies for both passes, so Fuse has to stop after pass 0 or it would count every score
	// twice.
	const NInt32 selecting = modality == faces ? selectByFaceThenFuse : modality == irises ? selectByIrisThenFuse : -1;
	if (pass == 0) return fusion == fuseAlways || fusion == selecting;
	return fusion != selecting;
}

// The plain record over a details object; when it cannot be made the
// object is freed.
NResult RecordOrFree(HNMatchingDetails hDetails, NMatcherMatchDetails **ppMatchDetails) noexcept
{
	// After a failure the caller must not use hDetails again.
	const NResult result = NMatcherMatchDetailsCreate(hDetails, ppMatchDetails);
	if (N_SUCCEEDED(result)) return N_OK;
	NObjectFree(hDetails);
	*ppMatchDetails = nullptr;
	return NPassError(result);
}

NResult CheckMatcher(HNMatcher hMatcher) noexcept
{
	return NCheckInstance(hMatcher, NMatcherTypeOf(), "hMatcher");
}

NResult NotStarted() noexcept
{
	return NSetError(N_E_INVALID_OPERATION,
		"Identification is not started, use NMIdentifyStartEx() to initialize identification");
}

// The modality sum, summed wide and kept within Int32.
NInt32 ClampScore(NInt64 value) noexcept
{
	// A bare cast would wrap: two scores of 2000000000 sum to 4000000000, which would turn
	// negative, while the clamp gives 2147483647.
	return static_cast<NInt32>(std::clamp<NInt64>(value, std::numeric_limits<NInt32>::min(),
		std::numeric_limits<NInt32>::max()));
}

// Adds up the scores of the active modalities, with the selecting one as a gate. With selection by
// face and a threshold of 24, a face score of 20 ends at sum 0 and no other engine runs; a face
// score of 30 and a finger score of 50 give 80. If the probe has no face, pass 0 runs nothing and
// the others are summed without a gate.
NResult Fuse(NMatcherData &matcher, const TemplateParts &gallery, HNMatchingDetails hDetails, NInt64 *pSum) noexcept
{
	const auto slots = SlotsOf(matcher);
	NInt64 sum = 0;
	for (int pass = 0; pass < 2; ++pass)
	{
		for (int modality = 0; modality < modalityCount; ++modality)
		{
			if (!slots[modality]->active || !RunsInPass(modality, pass, matcher.FusionType)) continue;
			// A modality that the probe has and the gallery item lacks scores 0. If it is the
			// selecting one, a positive threshold then rejects the item.
			NInt32 score = 0;
			if (gallery.buffers[modality])
				N_CHECK(NextEngine(matcher, modality, gallery.buffers[modality], gallery.sizes[modality], hDetails,
					&score));
			const bool selects = (modality == faces && matcher.FusionType == selectByFaceThenFuse)
				|| (modality == irises && matcher.FusionType == selectByIrisThenFuse);
			const NInt32 threshold = modality == faces ? matcher.FacesMatchingThreshold : matcher.IrisesMatchingThreshold;
			if (selects && score < threshold)
			{
				*pSum = sum;
				return N_OK;
			}
			sum += score;
		}
		if (matcher.FusionType == fuseAlways) break;
	}
	*pSum = sum;
	return N_OK;
}

// The ridge counts that a finger group compares: with indexes, of four or
// eight neighbours.
NResult PrepareFingerRecords(HNFTemplate hFingers, const FingerGroup &group) noexcept
{
	if (!hFingers) return N_OK;
	NInt count = 0;
	N_CHECK(NFTemplateGetRecordCount(hFingers, &count));
	// The choice follows the group's current speed, since only high speed sets UseFourNeighbors;
	// set the speed before preparing templates.
	const NFRidgeCountsType type =
		group.Params.UseFourNeighbors ? nfrctFourNeighborsWithIndexes : nfrctEightNeighborsWithIndexes;
	for (NInt i = 0; i < count; ++i)
	{
		HNFRecord hRecord = nullptr;
		N_CHECK(NFTemplateGetRecord(hFingers, i, &hRecord));
		N_CHECK(NFRecordSetRidgeCountsType(hRecord, type));
	}
	return N_OK;
}

} // namespace

// Needs no running identification and only reads the matcher's settings. Fingers come first, so a
// failure in the palms leaves the finger records already converted.
NResult NMPrepareTemplate(HNMatcher hMatcher, HNTemplate hTemplate) noexcept
{
	N_CHECK(CheckMatcher(hMatcher));
	const NMatcherData &matcher = MatcherOf(hMatcher);
	HNFTemplate hFingers = nullptr, hPalms = nullptr;
	N_CHECK(NTemplateGetFingers(hTemplate, &hFingers));
	N_CHECK(PrepareFingerRecords(hFingers, matcher.fingers));
	N_CHECK(NTemplateGetPalms(hTemplate, &hPalms));
	N_CHECK(PrepareFingerRecords(hPalms, matcher.palms));
	return N_OK;
}

NResult NMIdentifyStartEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails *phMatchingDetails) noexcept
{
	if (phMatchingDetails) *phMatchingDetails = nullptr;
	N_CHECK(CheckMatcher(hMatcher));
	NMatcherData &matcher = MatcherOf(hMatcher);
	HNMatchingDetails hDetails = nullptr;
	// Failures after the matcher check leave through here. hDetails is captured by reference, so
	// the object is released if it has been made by then, and the caller's pointer is reset so
	// that it cannot reach a freed object.
	const auto fail = [&](NResult result) noexcept {
		NObjectFree(hDetails);
		if (phMatchingDetails) *phMatchingDetails = nullptr;
		MatcherEndIdentification(matcher);
		return NPassError(result);
	};
	if (matcher.started) return fail(NSetError(N_E_INVALID_OPERATION, "Identification is already started"));
	TemplateParts probe{};
	NResult result = ReadParts(pTemplate, templateSize, probe);
	if (N_FAILED(result)) return fail(result);
	matcher.started = 1;
	const auto slots = SlotsOf(matcher);
	matcher.modalityCount = 0;
	for (int modality = 0; modality < modalityCount; ++modality)
	{
		// The flag is 0 or 1, so adding it up counts the modalities: a probe with a face and
		// fingers gives 2. The count is used again for the score correction of each gallery item.
		slots[modality]->active = probe.buffers[modality] != nullptr;
		matcher.modalityCount += slots[modality]->active;
	}
	// A palm probe alone counts 1 and passes. The test stands before the engines start, so no
	// probe records are loaded for a refused combination.
	if (matcher.modalityCount > 1 && slots[palms]->active)
		return fail(NSetError(N_E_NOT_SUPPORTED, "Palm fusion with other modalities is not supported"));
	// Without a details pointer hDetails stays null, and the engines then make no per-record
	// elements.
	if (phMatchingDetails)
	{
		result = NMatchingDetailsCreate(&hDetails);
		if (N_FAILED(result)) return fail(result);
	}
	for (int modality = 0; modality < modalityCount; ++modality)
	{
		if (!slots[modality]->active) continue;
		result = StartEngine(matcher, modality, probe.buffers[modality], probe.sizes[modality], hDetails);
		if (N_FAILED(result)) return fail(result);
	}
	// Remembered for comparison only; the object belongs to the caller. It is null when no details
	// were asked for, and the following comparisons must then pass null too.
	matcher.hMatchingDetails = hDetails;
	if (phMatchingDetails) *phMatchingDetails = hDetails;
	return N_OK;
}

NResult NMIdentifyNextEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept
{
	N_CHECK(CheckMatcher(hMatcher));
	N_CHECK_NULL(pTemplate);
	N_CHECK_NULL(pScore);
	NMatcherData &matcher = MatcherOf(hMatcher);
	if (!matcher.started) return NotStarted();
	if (hMatchingDetails != matcher.hMatchingDetails)
		return NSetError(N_E_ARGUMENT,
			"Matching details handle is not the same as returned by the last call to NMIdentifyStartEx()",
			"hMatchingDetails");
	TemplateParts gallery{};
	// A failure from here on returns without ending the identification, so the caller can go on
	// with the next gallery template; *pScore is not written then.
	N_CHECK(ReadParts(pTemplate, templateSize, gallery));
	// One details object serves all gallery items in turn, so the previous item's results must go
	// before the engines write new ones.
	if (hMatchingDetails) N_CHECK(NMatchingDetailsBaseClear(hMatchingDetails));
	NInt64 sum = 0;
	N_CHECK(Fuse(matcher, gallery, hMatchingDetails, &sum));
	NInt32 fused = ClampScore(sum);
	// Voice scores may be negative; a negative sum would wrap in the
	// unsigned correction.
	if (matcher.modalityCount != 0 && matcher.NormalizeScore)
		fused = ScoreCorrectForCount(static_cast<NUInt32>(matcher.modalityCount),
			static_cast<NUInt32>(std::max<NInt32>(fused, 0)));
	// Applied after the correction, so the threshold is on the corrected scale. With the default
	// 48, a score of 47 becomes 0 and 48 stays; the details object receives the same value as
	// *pScore.
	if (fused < matcher.MatchingThreshold) fused = 0;
	if (hMatchingDetails) DetailsOf<NMatchingDetailsBaseData>(hMatchingDetails).score = fused;
	*pScore = fused;
	return N_OK;
}

// The details object is not freed here and stays with the caller.
NResult NMIdentifyEnd(HNMatcher hMatcher) noexcept
{
	N_CHECK(CheckMatcher(hMatcher));
	NMatcherData &matcher = MatcherOf(hMatcher);
	if (!matcher.started) return NSetError(N_E_INVALID_OPERATION, "Identification is not started");
	MatcherEndIdentification(matcher);
	return N_OK;
}

NResult NMVerifyEx(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, HNMatchingDetails *phMatchingDetails,
	NInt32 *pScore) noexcept
{
	if (phMatchingDetails) *phMatchingDetails = nullptr;
	HNMatchingDetails hDetails = nullptr;
	// A failed start has already released its details and reset the matcher, so nothing is left to
	// undo on return.
	NResult result = NMIdentifyStartEx(hMatcher, pProbeTemplate, probeTemplateSize,
		phMatchingDetails ? &hDetails : nullptr);
	if (N_FAILED(result)) return NPassError(result);
	result = NMIdentifyNextEx(hMatcher, pGalleryTemplate, galleryTemplateSize, hDetails, pScore);
	// Runs before the result is tested, so the matcher is ready for a new start whether or not the
	// comparison succeeded.
	MatcherEndIdentification(MatcherOf(hMatcher));
	if (N_FAILED(result))
	{
		// The start handed the object to this function, and the caller has not seen it yet, so it
		// must be freed here.
		NObjectFree(hDetails);
		return NPassError(result);
	}
	if (phMatchingDetails) *phMatchingDetails = hDetails;
	return N_OK;
}

NResult NMIdentifyStart(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails **ppMatchDetails) noexcept
{
	if (ppMatchDetails) *ppMatchDetails = nullptr;
	HNMatchingDetails hDetails = nullptr;
	N_CHECK(NMIdentifyStartEx(hMatcher, pTemplate, templateSize, ppMatchDetails ? &hDetails : nullptr));
	if (!ppMatchDetails) return N_OK;
	const NResult result = RecordOrFree(hDetails, ppMatchDetails);
	// The freed details must not stay remembered by a running
	// identification.
	if (N_FAILED(result)) MatcherEndIdentification(MatcherOf(hMatcher));
	return result;
}

NResult NMIdentifyNext(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails *pMatchDetails, NInt32 *pScore) noexcept
{
	// The record supplies the handle, so it must be the one made by the matching start; passing no
	// record fits only a start without one.
	HNMatchingDetails hDetails = pMatchDetails ? pMatchDetails->hMatchingDetails : nullptr;
	N_CHECK(NMIdentifyNextEx(hMatcher, pTemplate, templateSize, hDetails, pScore));
	// Reached only after a successful comparison. If the refresh itself fails, *pScore has already
	// been written.
	if (pMatchDetails) N_CHECK(NMatcherMatchDetailsRefresh(hDetails, pMatchDetails));
	return N_OK;
}

NResult NMVerify(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, NMatcherMatchDetails **ppMatchDetails,
	NInt32 *pScore) noexcept
{
	if (ppMatchDetails) *ppMatchDetails = nullptr;
	HNMatchingDetails hDetails = nullptr;
	N_CHECK(NMVerifyEx(hMatcher, pProbeTemplate, probeTemplateSize, pGalleryTemplate, galleryTemplateSize,
		ppMatchDetails ? &hDetails : nullptr, pScore));
	// The identification is already over here, so a failure to make the record needs no further
	// reset, unlike in NMIdentifyStart.
	return ppMatchDetails ? RecordOrFree(hDetails, ppMatchDetails) : N_OK;
}
