/*
 * Scores stored gallery records against one stored probe with a FingerMatchData object that is
 * made once and reused. A probe must be loaded before a comparison, and a failed load leaves the
 * object without a usable one. FingerMatchRecords picks the sub-record pairs from the generations
 * of the two records, gathers their weighted scores in a Fusion, and leaves the final score in the
 * object's own matching details. A comparison overwrites the gallery record, the details and the
 * work buffers without a lock, so one object can serve one comparison at a time.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NObject.h>
#include <NProcessorInfo.h>

#include "details/MatchingDetailsData.h"
#include "fingerprint/FingerMatchData.h"

#include <algorithm>
#include <cmath>

// Fingerprint and palmprint records against one probe: the probe's
// sub-records are prepared once; each gallery record is read into one
// reused record and its sub-records compared with the probe's, the main
// ones first, the others only while the main score leaves the outcome open.

namespace Biometrics
{

namespace
{

// These are starting sizes, not limits, because a larger minutia set makes FingerWorkBlockReserve
// grow the block. They are squared for the two matrices: 2048 gives 2048 * 2048 * 4 bytes, or 16
// MiB per matrix, against about 254 KiB for 255.
constexpr NInt32 fingerStartCount = 255;
constexpr NInt32 palmStartCount = 2048;

NFRecordData &Record(HNFRecord hRecord) noexcept
{
	return RecordOf(hRecord);
}

// Drops the low eight bits of the product type, so 0x0205 gives 2. The branches below single out 1
// and 2; other values take the general path.
NInt32 Generation(const NFRecordData &record) noexcept
{
	return record.cbeffProductType >> 8;
}

// Whether optional sub-record j (1 to 5) is present.
bool Has(const NFRecordData &record, int j) noexcept
{
	return (record.subRecordPresence >> (j - 1) & 1) != 0;
}

// The mask 31 covers bits 0 to 4, which stand for sub-records 1 to 5, so higher bits in the
// presence field do not matter.
bool HasAllFive(const NFRecordData &record) noexcept
{
	return (record.subRecordPresence & 31) == 31;
}

// Uses the same numbering as Has: j = 4 tests bit 3, value 8. The main sub-record has no bit here
// and is switched by UseSubRecord instead.
bool Uses(const FingerMatchParams &params, int j) noexcept
{
	return (params.UsedSubRecords >> (j - 1) & 1) != 0;
}

// The handle points into pData->hDetails, so it must not be freed by itself and is valid only as
// long as those details are.
HNFSubMatchingDetails SlotDetails(FingerMatchData *pData, int slot) noexcept
{
	return &DetailsOf<NFMatchingDetailsData>(pData->hDetails).subDetails[slot].base.header;
}

// Reads a stored record into one side's record and sets the neighbour
// lists the comparison works on.
NResult LoadRecord(FingerMatchData *pData, HNFRecord hRecord, bool gallery, const void *pBuffer,
	NSizeType bufferSize, const FingerMatchParams &params, NInt32 *pStoredRidgeCountsType) noexcept
{
	NUInt32 flags = NFR_SKIP_SINGULAR_POINTS | NFR_SKIP_BLOCKED_ORIENTS;
	if (!params.UseCurvatures) flags |= NFR_SKIP_CURVATURES;
	if (!params.UseGs) flags |= NFR_SKIP_GS;
	if (params.UsedSubRecords == 0) flags |= NFR_MAIN_SUB_RECORD_ONLY;
	// Gallery parsing is deferred because a main score outside the band leaves the optional
	// sub-records uncompared, while the probe's sub-records are all indexed at load.
	if (gallery) flags |= NFR_DEFER_PARSING;
	NSizeType size = 0;
	N_CHECK(NFRecordReadFromMemory(hRecord, pBuffer, bufferSize, flags, &size));
	NFImpressionType impressionType;
	N_CHECK(NFRecordGetImpressionType(hRecord, &impressionType));
	if ((NFImpressionTypeIsPalm(impressionType) != 0) != (pData->palm != 0))
		return NSetError(N_E_ARGUMENT, "Passed finger NFRecord to palm NFMatcher or vice versa");
	// The stored type has to be read before the next call replaces it. The score calculation takes
	// the stored type, while the neighbour lists follow the type set here.
	NFRidgeCountsType stored;
	N_CHECK(NFRecordGetRidgeCountsType(hRecord, &stored));
	*pStoredRidgeCountsType = stored;
	return NFRecordSetRidgeCountsType(hRecord,
		params.UseFourNeighbors ? nfrctFourNeighborsWithIndexes : nfrctEightNeighborsWithIndexes);
}

// The band of main scores within which the other sub-records are compared,
// on the scale of the scores as computed.
NInt32 BandLimit(NInt32 value, const FingerMatchParams &params) noexcept
{
	// Without normalisation the limit becomes 1000 * value / K, rounded to nearest. With K = 300
	// and value = 50 this is (300 + 100000) / 600 = 167. A result below 0 or beyond 32 bits
	// becomes N_INT32_MAX. K must not be 0.
	if (params.NormalizeScore) return value;
	const NInt64 k = params.K;
	const NInt64 scaled = (k + 2000 * static_cast<NInt64>(value)) / (2 * k);
	return scaled < 0 || scaled > N_INT32_MAX ? N_INT32_MAX : static_cast<NInt32>(scaled);
}

// The normalising factor of the record score: large when every sub-record
// the comparison could use was there.
NInt32 ScoreFactor(const NFRecordData &probe, const NFRecordData &gallery, const FingerMatchParams &params) noexcept
{
	// The cases follow the same order as the branches in FingerMatchRecords and must change
	// together with them. The factor is in thousandths, so 1000 leaves a score as it is.
	const NInt32 gp = Generation(probe), gg = Generation(gallery);
	const bool useSub = params.UseSubRecord != 0;
	const bool allBits = (params.UsedSubRecords & 31) == 31;
	auto light = [&](bool large) noexcept { return large ? params.LightLargeK : params.LightSmallK; };
	if (gp == 2 && gg == 2) return light(useSub && Uses(params, 1) && Has(probe, 1) && Has(gallery, 1));
	if (gp == 1 && gg == 2 && Has(probe, 4))
		return light(useSub && allBits && HasAllFive(probe) && Has(gallery, 1));
	if (gp == 2 && gg == 1 && Has(gallery, 4))
		return light(useSub && Uses(params, 1) && Has(probe, 1) && HasAllFive(gallery));
	// Equal presence masks together with a full probe mean that the gallery has all five optional
	// sub-records too. One missing on either side gives SmallK.
	if (gp == 1 && gg == 1 && useSub && allBits && HasAllFive(probe)
		&& (gallery.subRecordPresence & 31) == (probe.subRecordPresence & 31))
		return params.LargeK;
	return params.SmallK;
}

// The running weighed total of the sub-record scores.
struct Fusion
{
	FingerMatchData *pData;
	const FingerMatchParams &params;
	NByte maximalRotation;
	NBool fillDetails;
	// Scores are summed with their weights, and the weights are summed beside them, so a skipped
	// sub-record does not pull the average down. Scores 400 and 200 with weights 3 and 1 give
	// total 1400 and weights 4, hence 350.
	NInt64 total = 0;
	NInt64 weights = 0;

	// The three slots are separate because records of different generations pair unlike slots. A
	// failed comparison returns before the sums or *pScore change; pScore may be null when the
	// caller has no band to test.
	NResult Compare(int probeSlot, int gallerySlot, int detailsSlot, NInt32 weight, NInt32 *pScore) noexcept
	{
		NFRecordData &gallery = Record(pData->hGallery);
		const HNFSubMatchingDetails hSlot = SlotDetails(pData, detailsSlot);
		N_CHECK(FingerMatchSubRecords(pData, pData->probeIndexes[probeSlot], gallery.subRecords[gallerySlot], params,
			maximalRotation, hSlot, fillDetails));
		const NInt32 score = DetailsOf<NFSubMatchingDetailsData>(hSlot).base.score;
		total += static_cast<NInt64>(score) * weight;
		weights += weight;
		if (pScore) *pScore = score;
		return N_OK;
	}
};

} // namespace

// Builds the object in steps and hands it over only when all of them succeed; otherwise *ppData
// stays null. The caller owns the result and releases it with FingerMatchDataFree.
NResult FingerMatchDataCreate(NBool palm, FingerMatchData **ppData) noexcept
{
	if (!ppData) return NSetError(N_E_ARGUMENT_NULL, "ppData is NULL", "ppData");
	*ppData = nullptr;
	// The zero fill is needed: blocks not reserved below start with size 0, so their first
	// reservation allocates, and handles not yet created are null if cleanup runs early.
	void *pBlock = nullptr;
	// The gallery descriptor inside is read 16 bytes at a time.
	N_CHECK(NAlignedOffsetCAlloc(sizeof(FingerMatchData), 16, 0, &pBlock));
	FingerMatchData *pData = static_cast<FingerMatchData *>(pBlock);
	pData->palm = palm ? NTrue : NFalse;
	pData->pSimilarity = NProcessorInfoHasSse2() ? MinutiaSimilaritySse2 : MinutiaSimilarity;
	const NInt32 n = palm ? palmStartCount : fingerStartCount;
	const NInt32 pairCapacity = palm ? NFR_MAX_PALM_MINUTIA_COUNT : NFR_MAX_FINGER_MINUTIA_COUNT;
	FingerMatchWork &work = pData->work;
	const NUInt64 cells = static_cast<NUInt64>(n) * n;
	// Each step runs only if the ones before it succeeded, so result keeps the first error and a
	// single cleanup at the end covers them all.
	NResult result = NFRecordCreateEx(palm, 1, 1, 1, 1, NFR_MATCHING_FORM, &pData->hProbe);
	if (N_SUCCEEDED(result)) result = NFRecordCreateEx(palm, 1, 1, 1, 1, NFR_MATCHING_FORM, &pData->hGallery);
	if (N_SUCCEEDED(result))
		result = NFMatchingDetailsCreate(palm, pairCapacity, pairCapacity, pairCapacity, pairCapacity, pairCapacity,
			pairCapacity, &pData->hDetails);
	if (N_SUCCEEDED(result)) result = FingerWorkBlockReserve(work.a, cells, sizeof(NInt32));
	if (N_SUCCEEDED(result)) result = FingerWorkBlockReserve(work.b, cells, sizeof(NInt32));
	if (N_SUCCEEDED(result)) result = FingerWorkBlockReserve(work.rows, static_cast<NUInt64>(n), sizeof(NInt32));
	if (N_SUCCEEDED(result)) result = FingerWorkBlockReserve(work.rowBest, static_cast<NUInt64>(n), sizeof(NInt32));
	if (N_SUCCEEDED(result))
		result = FingerWorkBlockReserve(work.pairs, static_cast<NUInt64>(n), sizeof(MinutiaCandidatePair));
	if (N_FAILED(result))
	{
		FingerMatchDataFree(pData);
		return result;
	}
	*ppData = pData;
	return N_OK;
}

// Accepts null and also a partly built object from FingerMatchDataCreate. A work block added to
// the structures must be added here as well, or it leaks.
void FingerMatchDataFree(FingerMatchData *pData) noexcept
{
	if (!pData) return;
	for (FingerProbeIndex &index : pData->probeIndexes)
	{
		FingerWorkBlockFree(index.order);
		FingerWorkBlockFree(index.descriptors);
		FingerWorkBlockFree(index.parts.starts);
		FingerWorkBlockFree(index.parts.items);
	}
	FingerMatchWork &work = pData->work;
	for (FingerWorkBlock *pBlock : {&work.a, &work.b, &work.descriptors, &work.rows, &work.rowBest, &work.columnBest,
			 &work.pairs, &work.pairIndexes, &work.galleryParts.starts, &work.galleryParts.items})
		FingerWorkBlockFree(*pBlock);
	NObjectFree(pData->hProbe);
	NObjectFree(pData->hGallery);
	NObjectFree(pData->hDetails);
	NAlignedFree(pData);
}

NResult FingerMatchDataLoadProbe(FingerMatchData *pData, NBool palm, const void *pBuffer, NSizeType bufferSize,
	const FingerMatchParams &params, HNFMatchingDetails *phMatchingDetails) noexcept
{
	N_CHECK_NULL(pData);
	// Cleared before anything else, because the steps below overwrite the probe record and its
	// indexes; a failure halfway must not leave them open to comparison.
	pData->probeLoaded = NFalse;
	// Palmprints require the indexed method, which is in use exactly when UseOld is off and UsePro
	// is on.
	if (palm && (params.UseOld || !params.UsePro))
		return NSetError(N_E_NOT_SUPPORTED, "Parameter combination is not supported for palmprint matching");
	// Each of these divides somewhere in a comparison.
	if (params.K == 0 || params.MinutiaCurvatureDiffMax == 0 || params.MinutiaGDiffMax == 0
		|| params.MinutiaePartRadius == 0)
		return NSetError(N_E_ARGUMENT,
			"K, MinutiaCurvatureDiffMax, MinutiaGDiffMax and MinutiaePartRadius must not be 0", "params");
	N_CHECK(LoadRecord(pData, pData->hProbe, false, pBuffer, bufferSize, params, &pData->probeRidgeCountsType));
	NFRecordData &probe = Record(pData->hProbe);
	for (int k = 0; k < NFR_SUB_RECORD_COUNT; ++k)
		N_CHECK(FingerProbeIndexBuild(pData, probe.subRecords[k], pData->probeIndexes[k], params));
	if (phMatchingDetails)
	{
		// A slot that the parameters leave out passes -1, which keeps it distinct from a used slot
		// whose minutia set is empty and passes 0.
		NInt counts[NFR_SUB_RECORD_COUNT];
		counts[0] = params.UseSubRecord ? probe.subRecords[0].minutiae.count : -1;
		for (int j = 1; j < NFR_SUB_RECORD_COUNT; ++j)
			counts[j] = Uses(params, j) ? probe.subRecords[j].minutiae.count : -1;
		N_CHECK(NFMatchingDetailsCreate(palm, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
			phMatchingDetails));
	}
	pData->probeLoaded = NTrue;
	return N_OK;
}

// Returns a status; the score itself is left in pData->hDetails. The same details slots also
// receive the matched pairs when fillDetails is set.
NResult FingerMatchRecords(FingerMatchData *pData, NBool, const void *pBuffer, NSizeType bufferSize,
	const FingerMatchParams &params, NByte maximalRotation, NBool fillDetails) noexcept
{
	N_CHECK_NULL(pData);
	// Cleared first, so that no failure below leaves an earlier score.
	N_CHECK(NMatchingDetailsBaseClear(pData->hDetails));
	if (!pData->probeLoaded) return NSetError(N_E_INVALID_OPERATION, "No probe record is loaded");
	N_CHECK(LoadRecord(pData, pData->hGallery, true, pBuffer, bufferSize, params, &pData->galleryRidgeCountsType));
	const NFRecordData &probe = Record(pData->hProbe), &gallery = Record(pData->hGallery);
	const NInt32 low = BandLimit(params.SubRecordUseMinScore, params);
	const NInt32 high = BandLimit(params.SubRecordUseMaxScore, params);
	// Both ends belong to the band. A main score below or above it ends the comparison with the
	// main pair alone.
	auto inBand = [&](NInt32 score) noexcept { return score >= low && score <= high; };
	const NInt32 gp = Generation(probe), gg = Generation(gallery);
	const bool useSub = params.UseSubRecord != 0;
	Fusion fusion{pData, params, maximalRotation, fillDetails};
	NInt32 score = 0;
	if (gp == 2 && gg == 2)
	{
		if (useSub) N_CHECK(fusion.Compare(0, 0, 0, params.SubRecordWeight, &score));
		if ((!useSub || inBand(score)) && Uses(params, 1) && Has(probe, 1) && Has(gallery, 1))
			N_CHECK(fusion.Compare(1, 1, 1, params.InvertedSubRecordWeight, nullptr));
	}
	else if (gp == 1 && gg == 2 && Has(probe, 4))
	{
		// The probe's sub-records 4 and 5 stand against the gallery's main one and sub-record 1.
		// The first pair is switched by its own bit in UsedSubRecords, not by UseSubRecord, and
		// the weights are those of slots 0 and 1.
		const bool compared = Uses(params, 4);
		if (compared) N_CHECK(fusion.Compare(4, 0, 4, params.SubRecordWeight, &score));
		if ((!compared || inBand(score)) && Uses(params, 5) && Has(probe, 5) && Has(gallery, 1))
			N_CHECK(fusion.Compare(5, 1, 5, params.InvertedSubRecordWeight, nullptr));
	}
	else if (gp == 2 && gg == 1 && Has(gallery, 4))
	{
		// The mirrored case: the gallery supplies sub-records 4 and 5. Details slots and usage
		// bits still follow the probe's numbering, so results land in slots 0 and 1.
		if (useSub) N_CHECK(fusion.Compare(0, 4, 0, params.SubRecordWeight, &score));
		if ((!useSub || inBand(score)) && Uses(params, 1) && Has(probe, 1) && Has(gallery, 5))
			N_CHECK(fusion.Compare(1, 5, 1, params.InvertedSubRecordWeight, nullptr));
	}
	else
	{
		const NInt32 weights[NFR_SUB_RECORD_COUNT] = {params.SubRecordWeight, params.InvertedSubRecordWeight,
			params.NotFilteredSubRecordWeight, params.NotFilteredInvertedSubRecordWeight, params.LightSubRecordWeight,
			params.LightInvertedSubRecordWeight};
		if (useSub) N_CHECK(fusion.Compare(0, 0, 0, weights[0], &score));
		// The band is tested once, on the main score. Scores found inside the loop do not stop the
		// remaining sub-records.
		if (!useSub || inBand(score))
			for (int j = 1; j < NFR_SUB_RECORD_COUNT; ++j)
				if (Uses(params, j) && Has(probe, j) && Has(gallery, j)) N_CHECK(fusion.Compare(j, j, j, weights[j], nullptr));
	}

	NInt64 total = fusion.total;
	if (params.UseQuality)
	{
		// Qualities below 51 count as 51, which bounds the gain. Two qualities of 255 give factor
		// 1; two of 51 give (5 - 1) * 0.25 = 1, so a QualityK of 200 makes the factor 1.2.
		const double qp = std::max<int>(probe.quality, 51), qg = std::max<int>(gallery.quality, 51);
		const double factor = (255 / std::sqrt(qp * qg) - 1) * 0.25 * params.QualityK / 1000 + 1;
		// Clamped while still a double, since converting a value outside the 64-bit range to an
		// integer is undefined.
		total = static_cast<NInt64>(std::clamp(factor * static_cast<double>(total) + 0.5, -9.0e18, 9.0e18));
	}
	const NInt64 w = fusion.weights;
	// Divides by the weight sum and rounds to nearest for positive totals: total 1401 and weights
	// 4 give (4 + 2802) / 8 = 350. If nothing was compared the weight sum is 0 and so is the
	// score.
	NInt64 recordScore = w == 0 ? 0 : (w + 2 * total) / (2 * w);
	if (params.NormalizeScore) recordScore = (ScoreFactor(probe, gallery, params) * recordScore + 500) / 1000;
	DetailsOf<NFMatchingDetailsData>(pData->hDetails).base.base.score =
		static_cast<NInt32>(std::clamp<NInt64>(recordScore, N_INT32_MIN, N_INT32_MAX));
	return N_OK;
}

}
