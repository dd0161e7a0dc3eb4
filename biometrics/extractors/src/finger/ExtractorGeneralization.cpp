/*
 * Builds one record out of several takes of the same print. The public call checks the count, on
 * which the fixed-size arrays depend, and Generalize then stores the records as bytes, fills a
 * table of pairwise matching details and hands both to the merge. Stored bytes and details must
 * live until the merge returns, as it gets only pointers and handles to them. A merge that fails
 * or gives too few minutiae is reported through the status with N_OK; error codes are kept for bad
 * arguments and failed calls.
 */
#include <NCheck.h>
#include <NFExtractor.h>
#include <NScoped.hpp>

#include "finger/ExtractorData.h"
#include "finger/ExtractorMatching.h"
#include "fingerprint/FingerGeneralize.h"

#include <array>

// Merging records of one finger or palm: every ordered pair is compared by
// a matcher set up from the generalisation parameters, and the merge works
// from those comparisons.

using namespace Biometrics;

namespace
{

constexpr NInt32 minRecords = 3;
// Also sizes the arrays below, so a count must be checked against it before Generalize runs.
constexpr NInt32 maxRecords = generalizeMaxRecords;

// NULL is ruled out before the type is asked for, and a type derived from the record type is
// accepted.
NResult CheckRecord(const NFExtractorData &e, HNFRecord hRecord) noexcept
{
	if (!hRecord) return NSetError(N_E_ARGUMENT_NULL, "One of arhRecords elements is NULL", "arhRecords");
	HNType hType;
	NBool isRecord;
	N_CHECK(NObjectGetType(hRecord, &hType));
	N_CHECK(NTypeIsAssignableFrom(NFRecordTypeOf(), hType, &isRecord));
	if (!isRecord)
		return NSetError(N_E_ARGUMENT, "One of arhRecords elements type is not the one that is expected", "arhRecords");
	NFImpressionType impressionType;
	N_CHECK(NFRecordGetImpressionType(hRecord, &impressionType));
	if (!NFImpressionTypeIsPalm(impressionType) != !e.IsPalm)
		return NSetError(N_E_ARGUMENT,
			"One of elements in arhRecords is non-palm and the specified hExtractor is palm or vice versa");
	return N_OK;
}

// The second array holds the handles the merge reads, for palms as well as fingers. Nothing here
// frees them; the whole details they were taken from are kept beside them for as long.
struct Comparisons
{
	std::array<NHalfMadeObject, maxRecords * maxRecords> owned; // whole-template details
	std::array<HNFMatchingDetails, maxRecords * maxRecords> fingers{};
};

// Every ordered pair until the first that does not match; the pairs not
// reached stay empty.
NResult CompareAll(HNMatcher hMatcher, bool isPalm, NInt32 count, const std::array<StoredRecord, maxRecords> &stored,
	Comparisons &comparisons) noexcept
{
	for (NInt32 k = 0; k < count; ++k)
		for (NInt32 l = 0; l < count; ++l)
		{
			if (l == k) continue;
			// The row length is the actual count, not maxRecords, because the merge gets the table
			// as a flat array along with that count. With 3 records, pair (1, 2) is at 5, and the
			// diagonal slots 0, 4 and 8 stay empty.
			const NInt32 at = k * count + l;
			NInt32 score;
			N_CHECK(NMVerifyEx(hMatcher, stored[k].Data(), stored[k].Size(), stored[l].Data(), stored[l].Size(),
				comparisons.owned[at].Out(), &score));
			HNMatchingDetails hDetails = comparisons.owned[at].Get();
			N_CHECK(isPalm ? NMatchingDetailsGetPalm(hDetails, 0, &comparisons.fingers[at])
						   : NMatchingDetailsGetFinger(hDetails, 0, &comparisons.fingers[at]));
			// Tested after the details are stored, so the pair that scored 0 still has its slot
			// filled. This is no error: the merge runs on the partly filled table and decides.
			if (score == 0) return N_OK;
		}
	return N_OK;
}

NResult Generalize(HNFExtractor hExtractor, NInt32 recordCount, const HNFRecord *arhRecords, NFExtractionStatus *pStatus,
	NInt32 *pBaseTemplateIndex, HNFRecord *phRecord) noexcept
{
	const NFExtractorData &e = ExtractorOf(hExtractor);
	std::array<StoredRecord, maxRecords> stored;
	// All records are checked and stored before the matcher is made, so a bad element ends the
	// call before any comparison.
	for (NInt32 i = 0; i < recordCount; ++i)
	{
		N_CHECK(CheckRecord(e, arhRecords[i]));
		N_CHECK(stored[i].Save(arhRecords[i]));
	}
	ExtractorMatcher matcher;
	N_CHECK(matcher.Create(hExtractor, e.GeneralizationThreshold, e.GeneralizationMaximalRotation));
	FingerMatchParams &params = matcher.Group().Params;
	// These have to follow Create, which resets the matcher's parameters and would undo them.
	params.SubRecordUseMinScore = 0;
	params.SubRecordUseMaxScore = N_INT32_MAX;
	Comparisons comparisons;
	N_CHECK(CompareAll(matcher.Get(), e.IsPalm, recordCount, stored, comparisons));

	std::array<const void *, maxRecords> buffers{};
	std::array<NSizeType, maxRecords> sizes{};
	for (NInt32 i = 0; i < recordCount; ++i)
	{
		buffers[i] = stored[i].Data();
		sizes[i] = stored[i].Size();
	}
	NHalfMadeObject merged;
	// Writes the base index itself, so with the status variant the index may be set although no
	// record is handed out.
	N_CHECK(FingerGeneralizeRecords(recordCount, buffers.data(), sizes.data(), comparisons.fingers.data(),
		merged.Out(), pBaseTemplateIndex));
	// The merge can succeed as a call and still make no record.
	if (!merged.Get())
	{
		*pStatus = nfesGeneralizationFailed;
		return N_OK;
	}
	NInt minutiaCount;
	N_CHECK(NFRecordGetMinutiaCount(merged.Get(), &minutiaCount));
	// A count equal to the minimum passes. Below it the merged record is not released to the
	// caller.
	if (minutiaCount < e.GeneralizationMinMinutiaCount)
	{
		*pStatus = nfesTooFewMinutiae;
		return N_OK;
	}
	*pStatus = nfesRecordCreated;
	merged.Release(phRecord);
	return N_OK;
}

} // namespace

NResult NFExtractorGeneralizeEx(HNFExtractor hExtractor, NInt32 recordCount, const HNFRecord *arhRecords,
	NFExtractionStatus *pStatus, NInt32 *pBaseTemplateIndex, HNFRecord *phRecord) noexcept
{
	// Comes before the checks, so that every error return leaves NULL.
	if (phRecord) *phRecord = nullptr;
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	if (!arhRecords) return NSetError(N_E_ARGUMENT_NULL, "arHRecords is NULL", "arHRecords");
	N_CHECK_NULL(phRecord);
	N_CHECK_NULL(pBaseTemplateIndex);
	// The status is the caller's only sign of whether a record came out.
	N_CHECK_NULL(pStatus);
	if (recordCount < minRecords || recordCount > maxRecords)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount");
	return Generalize(hExtractor, recordCount, arhRecords, pStatus, pBaseTemplateIndex, phRecord);
}

NResult NFExtractorGeneralize(HNFExtractor hExtractor, NInt32 recordCount, const HNFRecord *arhRecords,
	HNFRecord *phRecord, NInt32 *pBaseTemplateIndex) noexcept
{
	// 0 is none of the status values, so it cannot be taken for a created record.
	NFExtractionStatus status = static_cast<NFExtractionStatus>(0);
	N_CHECK(NFExtractorGeneralizeEx(hExtractor, recordCount, arhRecords, &status, pBaseTemplateIndex, phRecord));
	// The call above has refused a NULL index pointer, so it can be written here. On an error
	// N_CHECK returns first and this line is not reached.
	if (status != nfesRecordCreated) *pBaseTemplateIndex = -1;
	return N_OK;
}
