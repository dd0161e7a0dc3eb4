/*
 * Supplies the temporary matcher and the stored records that rating and generalising work with,
 * and joins sub-record lists. Both classes release what they hold when their scope ends, so
 * callers may return early at any point.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "finger/ExtractorData.h"
#include "finger/ExtractorMatching.h"
#include "subrecord/SubRecordData.h"

namespace Biometrics
{

ExtractorMatcher::~ExtractorMatcher()
{
	NObjectFreeOwned(hExtractor_, hMatcher_);
}

NResult ExtractorMatcher::Create(HNFExtractor hExtractor, NInt32 matchingThreshold, NByte maximalRotation) noexcept
{
	HNMatcher hMatcher = nullptr;
	N_CHECK(NMatcherCreate(&hMatcher));
	// Until the extractor owns the matcher, the destructor knows nothing of it, so a failure here
	// frees it directly.
	const NResult owned = NObjectOwn(hExtractor, hMatcher);
	if (N_FAILED(owned))
	{
		NObjectFree(hMatcher);
		return owned;
	}
	hExtractor_ = hExtractor;
	hMatcher_ = hMatcher;
	// The reset comes first, as it would wipe the threshold, mode and rotation set after it.
	N_CHECK(NObjectResetParameters(hMatcher));
	NMatcherData &matcher = MatcherOf(hMatcher);
	matcher.MatchingThreshold = matchingThreshold;
	const NFExtractorData &e = ExtractorOf(hExtractor);
	// The palm group keeps its own mode.
	if (!e.IsPalm) FingerGroupSetMode(matcher.fingers, e.Mode);
	Group().MaximalRotation = maximalRotation;
	return N_OK;
}

FingerGroup &ExtractorMatcher::Group() const noexcept
{
	NMatcherData &matcher = MatcherOf(hMatcher_);
	return ExtractorOf(hExtractor_).IsPalm ? matcher.palms : matcher.fingers;
}

NResult AppendSubRecord(NFSubRecordData &to, const NFSubRecordData &from) noexcept
{
	// Entry i of neighbors belongs to minutia i, so both are appended in step.
	for (NInt i = 0; i < from.minutiae.count; ++i)
	{
		void *pMinutia;
		void *pNeighbors;
		N_CHECK(NListGet(&from.minutiae, sizeof(NFMinutia), i, &pMinutia));
		N_CHECK(NListGet(&from.neighbors, sizeof(NFMinutiaNeighbors), i, &pNeighbors));
		N_CHECK(NListAdd(&to.minutiae, sizeof(NFMinutia), pMinutia));
		N_CHECK(NListAdd(&to.neighbors, sizeof(NFMinutiaNeighbors), pNeighbors));
	}
	return N_OK;
}

StoredRecord::~StoredRecord()
{
	NFree(pBuffer_);
}

NResult StoredRecord::Save(HNFRecord hRecord) noexcept
{
	NFree(pBuffer_);
	// Cleared at once, so that a failure below leaves no freed pointer for the destructor.
	pBuffer_ = nullptr;
	N_CHECK(NFRecordGetSize(hRecord, 0, &size_));
	N_CHECK(NAlloc(size_, &pBuffer_));
	NSizeType written;
	N_CHECK(NFRecordSaveToMemory(hRecord, pBuffer_, size_, 0, &written));
	// A writer that disagrees with its own measure.
	if (written != size_) return NSetError(N_E_FAILED);
	return N_OK;
}

}
