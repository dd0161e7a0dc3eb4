/*
 * Rates a finger or palm record by matching its six sub-records against each other.
 * ExtractorRateRecord first saves each sub-record as a record of its own, then sets up a matcher
 * with tightened tolerances, fills a six by six table of scores and consistent couples, and turns
 * these into qualities. The table's diagonal is the yardstick: what a sub-record reaches against
 * others is measured by what it reaches against itself. Qualities are written only after the
 * matching has succeeded, so an earlier failure leaves them as they were.
 */
#include <NCheck.h>
#include <NScoped.hpp>

#include "details/MatchingDetailsData.h"
#include "finger/ExtractorData.h"
#include "finger/ExtractorMatching.h"
#include "subrecord/SubRecordData.h"

#include <algorithm>
#include <array>

namespace Biometrics
{

namespace
{

constexpr NInt subRecordCount = NFR_SUB_RECORD_COUNT;

using Scores = std::array<std::array<NInt32, subRecordCount>, subRecordCount>;

NResult ClearSubRecord(NFSubRecordData &subRecord) noexcept
{
	N_CHECK(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), 0));
	return NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), 0);
}

// Six records, each holding one sub-record of hRecord as its main one.
NResult StoreEachSubRecord(HNFRecord hRecord, std::array<StoredRecord, subRecordCount> &stored) noexcept
{
	NHalfMadeObject clone;
	N_CHECK(NObjectClone(hRecord, clone.Out()));
	NFRecordData &single = RecordOf(clone.Get());
	const NFRecordData &record = RecordOf(hRecord);
	for (NInt i = 1; i < subRecordCount; ++i) N_CHECK(ClearSubRecord(single.subRecords[i]));
	single.subRecordPresence = 0;
	for (NInt i = 0; i < subRecordCount; ++i)
	{
		if (i > 0) N_CHECK(AppendSubRecord(single.subRecords[0], record.subRecords[i]));
		N_CHECK(stored[i].Save(clone.Get()));
		// Slot 0 is emptied only after the save, so that the next sub-record is not appended to
		// this one.
		N_CHECK(ClearSubRecord(single.subRecords[0]));
	}
	return N_OK;
}

// Halved tolerances: a sub-record against its own kin must agree closely.
void SetSelfMatchParams(const NFExtractorData &e, FingerMatchParams &params) noexcept
{
	// The halving works on the values already in params, so a second call on the same matcher
	// would halve them again.
	params.MaxNeighborAngleDiff = static_cast<NByte>(params.MaxNeighborAngleDiff >> 1);
	params.MaxNeighborDistDiff /= 2;
	params.MaxAngleDiff = static_cast<NByte>(params.MaxAngleDiff >> 1);
	params.MaxDistDiff /= 2;
	params.UseNeighborRidgeCounts = e.SelfMatchNfmUseNeighborRidgeCounts;
	params.UseCurvatures = e.SelfMatchNfmUseCurvatures;
	params.UseGs = e.SelfMatchNfmUseGs;
	params.SubRecordNormalizeScore = NTrue;
	params.NormalizeScore = NFalse;
}

// Every sub-record against every other: the finger (palm) score and the
// main slot's consistent couples.
NResult MatchAll(HNMatcher hMatcher, bool isPalm, const std::array<StoredRecord, subRecordCount> &stored,
	Scores &scores, Scores &couples) noexcept
{
	for (NInt i = 0; i < subRecordCount; ++i)
	{
		NHalfMadeObject details;
		const NResult started = NMIdentifyStartEx(hMatcher, stored[i].Data(), stored[i].Size(), details.Out());
		if (N_FAILED(started)) return started;
		if (!details.Get()) return NSetError(N_E_NULL_REFERENCE);
		for (NInt j = 0; j < subRecordCount; ++j)
		{
			NInt32 score;
			NResult result = NMIdentifyNextEx(hMatcher, stored[j].Data(), stored[j].Size(), details.Get(), &score);
			HNFMatchingDetails hFinger = nullptr;
			if (N_SUCCEEDED(result))
				result = isPalm ? NMatchingDetailsGetPalmScore(details.Get(), &scores[i][j])
								: NMatchingDetailsGetFingerScore(details.Get(), &scores[i][j]);
			if (N_SUCCEEDED(result))
				result = isPalm ? NMatchingDetailsGetPalm(details.Get(), 0, &hFinger)
								: NMatchingDetailsGetFinger(details.Get(), 0, &hFinger);
			if (N_FAILED(result))
			{
				// A failed comparison must still close the identification begun for this row, and
				// the comparison's own error is what is returned.
				NMIdentifyEnd(hMatcher);
				return result;
			}
			couples[i][j] = DetailsOf<NFMatchingDetailsData>(hFinger).subDetails[0].consistentCouples;
		}
		N_CHECK(NMIdentifyEnd(hMatcher));
	}
	return N_OK;
}

} // namespace

NResult ExtractorRateRecord(HNFExtractor hExtractor, HNFRecord hRecord) noexcept
{
	const NFExtractorData &e = ExtractorOf(hExtractor);
	std::array<StoredRecord, subRecordCount> stored;
	N_CHECK(StoreEachSubRecord(hRecord, stored));
	ExtractorMatcher matcher;
	N_CHECK(matcher.Create(hExtractor, 0, e.SelfMatchMaximalRotation));
	SetSelfMatchParams(e, matcher.Group().Params);
	Scores scores{}, couples{};
	N_CHECK(MatchAll(matcher.Get(), e.IsPalm, stored, scores, couples));

	NFRecordData &record = RecordOf(hRecord);
	NInt64 offScore = 0, selfScore = 0;
	NInt64 offCount = 0, rated = 0;
	for (NInt i = 0; i < subRecordCount; ++i)
	{
		NInt64 n = 0, sumCouples = 0;
		bool selfPresent = false;
		for (NInt j = 0; j < subRecordCount; ++j)
		{
			// A score of -1 keeps the pair out of both the sums and their counts.
			if (scores[i][j] == -1) continue;
			++n;
			sumCouples += couples[i][j];
			if (j == i)
				selfPresent = true;
			else
			{
				offScore += scores[i][j];
				++offCount;
			}
		}
		// The self-scores count towards the record quality even when the
		// sub-records are not rated, or that quality could only be 0.
		if (selfPresent)
		{
			selfScore += scores[i][i];
			++rated;
		}
		if (!e.UseSubRecordQualities) continue;
		// 255 stays when the sub-record has no score against itself.
		NByte quality = 255;
		if (selfPresent)
		{
			const NInt64 c = static_cast<NInt64>(couples[i][i]) * n;
			// Rounded 510 * sumCouples / (self couples * n), so an average of half the self
			// couples already gives 255. With 40 self couples, n = 6 and a sum of 90, c is 240 and
			// (91800 + 240) / 480 gives 191.
			quality = c == 0 ? 0 : static_cast<NByte>(std::clamp<NInt64>((1020 * sumCouples + c) / (2 * c), 0, 255));
		}
		record.subRecords[i].quality = quality;
	}
	if (e.UseQuality)
	{
		// Compares the mean score between different sub-records with the mean self-score; a tenth
		// of it gives 255. For offScore 1500 over 30 pairs and selfScore 6000 over 6, c is 180000
		// and the result is 46080000 / 360000 = 128.
		const NInt64 c = selfScore * offCount;
		record.quality =
			c == 0 ? 0 : static_cast<NByte>(std::clamp<NInt64>((offScore * rated * 5100 + c) / (2 * c), 0, 255));
	}
	return N_OK;
}

}
