/*
 * Scores a gallery voice template against a probe kept in the matcher slot. The start loads the
 * probe's phrases into a single phrase set at slot item 0; each next refills the gallery side of
 * that set and reuses its work buffers, so calls on one slot share state and must not overlap. The
 * comparison runs as successive passes that talk to each other through score slots on the phrases:
 * one pass records the best partner, the following ones read it and refine it. Only phrases that
 * reach the last stage count in the result.
 */
#include <NCheck.h>

#include "matching/MatcherEngines.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Voices: probe phrases are paired with gallery phrases of the same phrase
// id (or, for a probe phrase of unknown id, with the closest gallery phrase),
// each pair's similarity is mapped through a calibration curve, and the
// score is the mean over the paired probe phrases.  Scores can be negative.

using namespace Biometrics;

namespace
{

// Indexes a phrase's slots. Pairing picks the partner phrase, item picks the record in it, and
// final holds the similarity that is scored. Correlation is filled only when UniquePhrasesOnly is
// off.
enum Stage
{
	correlationStage,
	pairingStage,
	itemStage,
	finalStage
};

// s is a similarity times 1000.
double UniqueCurve(double s) noexcept
{
	// The cut-off lies just right of the parabola's lowest point, near 1014.4, so only the rising
	// branch is used. The curve starts at about -2.2, is negative up to about 1057, and gives
	// about 6.65 at 1100.
	return s > 1020.4 ? (0.001215 * s - 2.465) * s + 1248 : 0.0;
}

double CombinedCurve(double s) noexcept
{
	// The cut-off is the parabola's lowest point, so the result never falls as s grows. It jumps
	// from 0 to about 1.5 there and gives 20.9 at 1000.
	return s > 870.801 ? (0.001161 * s - 2.022) * s + 881.9 : 0.0;
}

// Half away from zero; what is not a number counts as 0.
NInt32 RoundScore(double x) noexcept
{
	if (!std::isfinite(x)) return 0;
	constexpr double low = std::numeric_limits<NInt32>::min(), high = std::numeric_limits<NInt32>::max();
	// 2.5 becomes 3 and -2.5 becomes -3. The clamp has to come before the cast, since converting a
	// double outside the integer's range is undefined.
	return static_cast<NInt32>(std::clamp(x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5), low, high));
}

void Offer(VoicePhrase &phrase, Stage stage, NInt partner, NInt record, double score) noexcept
{
	VoicePhraseSlot &slot = phrase.slots[stage];
	// Only a strictly higher score replaces the slot, so the first of equal candidates wins. Slots
	// must be cleared between comparisons, or an old high score would block new ones.
	if (score > slot.score) slot = {partner, record, score};
}

NResult FirstRecord(const VoicePhrase &phrase, HNSRecord *phRecord) noexcept
{
	if (phrase.recordsInUse < 1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count");
	*phRecord = PhraseRecord(phrase, 0);
	return N_OK;
}

NInt RecordIndex(const VoicePhrase &phrase, NInt index) noexcept
{
	return static_cast<const NInt *>(phrase.recordIndexes.items)[index];
}

// The binary similarity of a gallery and a probe record at a frame step.
struct BinarySimilarity
{
	VoicePhraseSet &set;
	decltype(&VoiceBinSim) compare;

	NResult operator()(HNSRecord hGallery, HNSRecord hProbe, NInt step, double *pSimilarity) const noexcept
	{
		return compare(hGallery, hProbe, step, &set.pBinSimWrk, &set.binSimWrkLengthAllocated, pSimilarity);
	}
};

NResult PairPhrases(const VoiceMatchParams &params, VoicePhraseSet &set) noexcept
{
	const MatcherComparisons &comparisons = CurrentMatcherComparisons();
	const BinarySimilarity binary{set, comparisons.voiceBinary};
	const NInt probes = set.probeUseCount, galleries = set.galleryUseCount;
	if (!params.UniquePhrasesOnly)
		for (NInt p = 0; p < probes; ++p)
			for (NInt g = 0; g < galleries; ++g)
			{
				VoicePhrase &probe = *PhraseAt(set.probe, p), &gallery = *PhraseAt(set.gallery, g);
				// An unknown id on either side is enough here. The pairing pass below is stricter:
				// probe 7 and gallery 0 are correlated but never paired.
				if (probe.phraseId != gallery.phraseId && probe.phraseId != 0 && gallery.phraseId != 0) continue;
				double s = 0;
				N_CHECK(comparisons.voiceCorrelation(&probe, &gallery, &s));
				// A weak correlation is still offered, as 0, so it lowers the weighted score
				// without excluding the phrase.
				if (s < params.correlationFloor) s = 0;
				Offer(probe, correlationStage, g, -1, s);
				Offer(gallery, correlationStage, p, -1, s);
			}
	for (NInt p = 0; p < probes; ++p)
		for (NInt g = 0; g < galleries; ++g)
		{
			VoicePhrase &probe = *PhraseAt(set.probe, p), &gallery = *PhraseAt(set.gallery, g);
			if (probe.phraseId != gallery.phraseId && probe.phraseId != 0) continue;
			// Phrases with the same known id are not compared. They get exactly the threshold,
			// which passes the test below, and with several such gallery phrases the first is
			// kept.
			double s = params.pairingThreshold;
			if (probe.phraseId == 0)
			{
				HNSRecord hGallery = nullptr, hProbe = nullptr;
				// A phrase without records fails the whole comparison.
				N_CHECK(FirstRecord(gallery, &hGallery));
				N_CHECK(FirstRecord(probe, &hProbe));
				N_CHECK(binary(hGallery, hProbe, params.pairingStep, &s));
			}
			if (s < params.pairingThreshold) continue;
			Offer(probe, pairingStage, g, 0, s);
			Offer(gallery, pairingStage, p, 0, s);
		}
	for (NInt p = 0; p < probes; ++p)
	{
		VoicePhrase &probe = *PhraseAt(set.probe, p);
		const NInt g = probe.slots[pairingStage].partnerPhrase;
		if (g < 0) continue;
		VoicePhrase &gallery = *PhraseAt(set.gallery, g);
		HNSRecord hProbe = nullptr;
		N_CHECK(FirstRecord(probe, &hProbe));
		double best = -1.0;
		NInt bestRecord = -1;
		for (NInt r = 0; r < gallery.recordsInUse; ++r)
		{
			// A gallery phrase with one record has nothing to choose between, so the comparison is
			// skipped and the threshold value lets it through.
			double s = params.itemThreshold;
			if (gallery.recordsInUse != 1) N_CHECK(binary(PhraseRecord(gallery, r), hProbe, params.itemStep, &s));
			Offer(probe, itemStage, g, r, s);
			Offer(gallery, itemStage, p, 0, s);
			if (s > best)
			{
				best = s;
				bestRecord = r;
			}
		}
		// Leaving here keeps the final slot empty, so the probe phrase drops out of the mean
		// instead of counting as 0.
		if (bestRecord < 0 || best < params.itemThreshold) continue;
		double s = 0;
		// The chosen pair is compared again at finalStep. The earlier similarities only select;
		// this one is scored.
		N_CHECK(binary(PhraseRecord(gallery, bestRecord), hProbe, params.finalStep, &s));
		Offer(probe, finalStage, g, bestRecord, s);
		Offer(gallery, finalStage, p, 0, s);
	}
	return N_OK;
}

} // namespace

void Biometrics::VoiceSlotItemFree(void *pItem) noexcept
{
	VoicePhraseSetFree(static_cast<VoicePhraseSet *>(pItem));
}

NResult Biometrics::NMatcherVoiceStart(const void *pTemplate, NSizeType templateSize, const VoiceMatchParams &,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept
{
	N_CHECK_NULL(pTemplate);
	if (slot.loadedCount != 0) return NSetError(N_E_INVALID_OPERATION);
	StoredRecords stored;
	N_CHECK(ReadVoiceRecords(pTemplate, templateSize, stored));
	N_CHECK(SlotEnsureItems(slot, 1, [](void **ppItem) noexcept {
		VoicePhraseSet *pSet = nullptr;
		N_CHECK(VoicePhraseSetCreate(&pSet));
		*ppItem = pSet;
		return N_OK;
	}));
	// If loading the set fails after this, the count stays at 1 and another start is refused until
	// the slot is reset.
	slot.loadedCount = 1;
	N_CHECK(VoicePhraseSetLoadProbe(SlotItem<VoicePhraseSet>(slot, 0), stored.records, stored.sizes, stored.count));
	N_CHECK(LoadProbeRecords(slot, stored.count, hMatchingDetails, DetailsPart::voices,
		[](NInt, HNObject *phElement) noexcept { return phElement ? NSMatchingDetailsCreate(phElement) : N_OK; }));
	// One phrase set holds the whole probe.
	slot.loadedCount = 1;
	return N_OK;
}

NResult Biometrics::NMatcherVoiceNext(const VoiceMatchParams &params, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept
{
	if (slot.loadedCount == 0) return NSetError(N_E_INVALID_OPERATION);
	N_CHECK(CheckDetailsContainer(hMatchingDetails));
	StoredRecords stored;
	N_CHECK(ReadVoiceRecords(pTemplate, templateSize, stored));
	if (slot.items.count < 1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count");
	VoicePhraseSet &set = *SlotItem<VoicePhraseSet>(slot, 0);
	// The probe phrases outlive each call, so the partners found for the previous gallery template
	// have to be removed first.
	for (NInt p = 0; p < set.probeUseCount; ++p) VoicePhraseClearSlots(*PhraseAt(set.probe, p));
	set.galleryUseCount = 0;
	for (NInt i = 0; i < stored.count; ++i)
		N_CHECK(VoicePhraseSetAddRecord(&set, stored.records[i], stored.sizes[i], i, NFalse));
	// Preparation waits until all records are added, since one phrase can gather several of them.
	for (NInt g = 0; g < set.galleryUseCount; ++g)
	{
		VoicePhrase *pGallery = PhraseAt(set.gallery, g);
		N_CHECK(VoicePhrasePrepare(pGallery, &set.pWrk, &set.pWrk1, &set.wrkLengthAllocated));
		VoicePhraseClearSlots(*pGallery);
	}
	N_CHECK(PairPhrases(params, set));

	double sum = 0.0;
	NInt paired = 0;
	for (NInt p = 0; p < set.probeUseCount; ++p)
	{
		const VoicePhrase &probe = *PhraseAt(set.probe, p);
		const VoicePhraseSlot &final = probe.slots[finalStage];
		if (final.partnerPhrase < 0) continue;
		const VoicePhrase &gallery = *PhraseAt(set.gallery, final.partnerPhrase);
		const double correlation = probe.slots[correlationStage].score;
		// With correlation 0.8 at weight 1 and final 1.0 at weight 3, the result is 0.95, so s is
		// 950 and CombinedCurve gives about 8.8.
		double s = params.UniquePhrasesOnly ? final.score
											: (correlation * params.CorrelFeaturesWeight + final.score * params.BinaryFeaturesWeight)
				/ (params.CorrelFeaturesWeight + params.BinaryFeaturesWeight);
		s *= 1000;
		const double t = !params.NormalizeScore ? s : params.UniquePhrasesOnly ? UniqueCurve(s) : CombinedCurve(s);
		if (hMatchingDetails)
		{
			const DetailsPartData &voices = PartOf(hMatchingDetails, DetailsPart::voices);
			// The details go to the element of the phrase's first record, by its position in the
			// probe template. Further records of the same phrase get no entry.
			const NInt element = probe.recordIndexes.count > 0 ? RecordIndex(probe, 0) : -1;
			if (element < 0 || element >= voices.count) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE);
			if (final.partnerRecord < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero");
			if (final.partnerRecord >= gallery.recordIndexes.count)
				return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count");
			NXMatchingDetailsData &details = DetailsOf<NXMatchingDetailsData>(voices.arhItems[element]);
			details.base.rawScore = RoundScore(s);
			details.base.score = RoundScore(t);
			// Turns the record's place within the phrase into its index in the gallery template.
			details.matchedIndex = static_cast<NInt32>(RecordIndex(gallery, final.partnerRecord));
		}
		sum += t;
		++paired;
	}
	// With no paired phrase the score is 0, which also avoids a division by zero.
	const NInt32 score = RoundScore(paired > 0 ? sum / static_cast<double>(paired) : 0.0);
	if (hMatchingDetails) PartOf(hMatchingDetails, DetailsPart::voices).score = score;
	*pScore = score;
	return N_OK;
}
