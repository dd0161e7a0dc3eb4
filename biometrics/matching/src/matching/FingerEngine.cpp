/*
 * Compares a stored finger or palm template with the probe records loaded in a matcher slot.
 * NMatcherFingerStart loads the probe and must run before NMatcherFingerNext, which takes one
 * gallery template per call. Each probe record is compared in its own slot item, its best result
 * is copied to the details element of the same index, and the best scores are summed and scaled by
 * Combine. The stored template itself tells whether it holds palms, which selects the position
 * test and the details part.
 */
#include <NCheck.h>

#include "matching/MatcherEngines.h"

// Fingers and palms: each probe record keeps its best score over the
// gallery records whose positions can match its own, and the best scores
// are combined with a factor that grows more slowly than the record count.

using namespace Biometrics;

namespace
{

// Rows and columns 21 to 36; bit c - 21 of row r - 21 set when palm
// positions r and c may be compared.
constexpr NUInt16 palmRows[16] = {
	0b0001110100110001, 0b0000000000000010, 0b1110001011000100, 0b0000000000001000,
	0b0001100000010001, 0b0001010000100001, 0b1100000001000100, 0b1010000010000100,
	0b0000000100000001, 0b0000001000000100, 0b0000010000100001, 0b0000100000010001,
	0b0001000000110001, 0b0010000010000100, 0b0100000001000100, 0b1000000011000100,
};
constexpr NInt32 unknownPalm = 20;

// Position 20 fits itself and 21 to 36, while two known positions consult the table; others, such
// as 0 or 40, are refused. The range checks run first and keep the table index and the shift
// within 0 to 15: probe 25 and gallery 32 test bit 11 of entry 4.
bool PalmsCompatible(NInt32 probe, NInt32 gallery) noexcept
{
	const auto known = [](NInt32 p) noexcept { return p > unknownPalm && p <= 36; };
	if (probe == unknownPalm) return gallery == unknownPalm || known(gallery);
	if (gallery == unknownPalm) return known(probe);
	return known(probe) && known(gallery) && ((palmRows[probe - 21] >> (gallery - 21)) & 1) != 0;
}

bool FingersCompatible(NInt32 probe, NInt32 gallery) noexcept
{
	return probe == 0 || gallery == 0 || probe == gallery;
}

// The combination factor of x records, in thousandths.
NInt32 CombinationFactor(NInt32 x) noexcept
{
	return x <= 1 ? 1000 : x == 2 ? 1330 : x <= 4 ? 1620 : x <= 8 ? 1950 : 2070;
}

// The average times the factor, rounded to the nearest whole number; count must be above 0. A
// total of 100 over 2 records gives (133000 + 1000) * 2 / 4000 = 67, from 66.5. The arithmetic is
// 64-bit because the product can exceed 32 bits.
NInt32 Combine(NInt32 total, NInt32 count) noexcept
{
	const NInt64 value = (NInt64{CombinationFactor(count)} * total + NInt64{500} * count) * 2 / (NInt64{2000} * count);
	return static_cast<NInt32>(value);
}

NInt32 ScoreOf(HNObject hDetails) noexcept
{
	return DetailsOf<NMatchingDetailsBaseData>(hDetails).score;
}

} // namespace

void Biometrics::FingerSlotItemFree(void *pItem) noexcept
{
	FingerMatchDataFree(static_cast<FingerMatchData *>(pItem));
}

NResult Biometrics::NMatcherFingerStart(const void *pTemplate, NSizeType templateSize, const FingerGroup &group,
	MatcherSlot &slot, HNMatchingDetails hMatchingDetails) noexcept
{
	N_CHECK_NULL(pTemplate);
	StoredRecords stored;
	N_CHECK(ReadFingerRecords(pTemplate, templateSize, stored));
	const NBool palm = stored.isPalm;
	N_CHECK(SlotEnsureItems(slot, stored.count, [palm](void **ppItem) noexcept {
		FingerMatchData *pData = nullptr;
		N_CHECK(FingerMatchDataCreate(palm, &pData));
		*ppItem = pData;
		return N_OK;
	}));
	return LoadProbeRecords(slot, stored.count, hMatchingDetails, palm ? DetailsPart::palms : DetailsPart::fingers,
		[&](NInt j, HNObject *phElement) noexcept {
			return FingerMatchDataLoadProbe(SlotItem<FingerMatchData>(slot, j), palm, stored.records[j],
				stored.sizes[j], group.Params, phElement);
		});
}

NResult Biometrics::NMatcherFingerNext(const FingerGroup &group, MatcherSlot &slot, const void *pTemplate,
	NSizeType templateSize, HNMatchingDetails hMatchingDetails, NInt32 *pScore) noexcept
{
	N_CHECK(CheckDetailsContainer(hMatchingDetails));
	StoredRecords stored;
	N_CHECK(ReadFingerRecords(pTemplate, templateSize, stored));
	const DetailsPart part = stored.isPalm ? DetailsPart::palms : DetailsPart::fingers;
	const NBool fill = hMatchingDetails && group.Params.FillFullMatchingDetails;
	const bool normalize = group.Params.NormalizeScore;
	const auto compare = CurrentMatcherComparisons().finger;
	NInt32 galleryPositions[255];
	// Read once here, because the loop below would otherwise parse each gallery record again for
	// each probe.
	for (NInt i = 0; i < stored.count; ++i)
	{
		NFPosition position{};
		N_CHECK(NFRecordGetPositionMem(stored.records[i], stored.sizes[i], &position));
		galleryPositions[i] = position;
	}
	NInt32 total = 0, counted = 0;
	for (NInt j = 0; j < slot.loadedCount; ++j)
	{
		FingerMatchData *pItem = SlotItem<FingerMatchData>(slot, j);
		NFPosition probePosition{};
		N_CHECK(NFRecordGetPosition(pItem->hProbe, &probePosition));
		NInt32 best = 0, compared = 0;
		for (NInt i = 0; i < stored.count; ++i)
		{
			if (stored.isPalm ? !PalmsCompatible(probePosition, galleryPositions[i])
							  : !FingersCompatible(probePosition, galleryPositions[i]))
				continue;
			N_CHECK(compare(pItem, group.palm, stored.records[i], stored.sizes[i], group.Params, group.MaximalRotation,
				fill));
			HNObject hDetails = pItem->hDetails;
			if (ScoreOf(hDetails) > best)
			{
				if (hMatchingDetails)
				{
					// Written to the working object first, since the copy below reads from it.
					DetailsOf<NXMatchingDetailsData>(hDetails).matchedIndex = static_cast<NInt32>(i);
					DetailsPartData &details = PartOf(hMatchingDetails, part);
					if (j < details.count) N_CHECK(NMatchingDetailsBaseCopyFrom(details.arhItems[j], hDetails));
				}
				best = ScoreOf(hDetails);
			}
			++compared;
		}
		if (compared > 0 && normalize)
		{
			total += best;
			// With MinMatchedCount 2 and a threshold of 70, best scores of 60 and 40 combine to
			// 67, so the total becomes 0 and the remaining probes are skipped. The test runs only
			// at the moment the count is reached.
			if (++counted == group.MinMatchedCount && Combine(total, counted) < group.MinMatchedCountThreshold)
			{
				total = 0;
				break;
			}
		}
		else
			total += best;
	}
	// Divides by the loaded probes, not the compared ones, so probes without a counterpart pull
	// the score down: a total of 100 with 4 loaded gives 40.5, rounded to 41.
	if (counted > 0 && total > 0 && normalize) total = Combine(total, slot.loadedCount);
	if (hMatchingDetails) PartOf(hMatchingDetails, part).score = total;
	*pScore = total;
	return N_OK;
}
