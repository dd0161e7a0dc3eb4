#ifndef FINGER_EXTRACTOR_MATCHING_H_INCLUDED
#define FINGER_EXTRACTOR_MATCHING_H_INCLUDED

// What rating and generalising share: the matcher an extractor lends itself
// for one call, set up for its kind of print, and records in stored form
// for the matcher to read.

#include <NFExtractor.h>
#include <NMatcher.h>

#include "matching/MatcherData.h"

struct NFSubRecordData;

namespace Biometrics
{

// Owned by the extractor and freed as its owned object when the scope ends.
class ExtractorMatcher
{
public:
	ExtractorMatcher() noexcept = default;
	ExtractorMatcher(const ExtractorMatcher &) = delete;
	ExtractorMatcher &operator=(const ExtractorMatcher &) = delete;
	~ExtractorMatcher();

	// Defaults, then the threshold, the extractor's scanner mode (fingers
	// only) and the largest rotation of the finger or palm group.
	NResult Create(HNFExtractor hExtractor, NInt32 matchingThreshold, NByte maximalRotation) noexcept;
	HNMatcher Get() const noexcept { return hMatcher_; }
	// The group that compares this extractor's kind of print.
	FingerGroup &Group() const noexcept;

private:
	HNFExtractor hExtractor_ = nullptr;
	HNMatcher hMatcher_ = nullptr;
};

class StoredRecord
{
public:
	StoredRecord() noexcept = default;
	StoredRecord(const StoredRecord &) = delete;
	StoredRecord &operator=(const StoredRecord &) = delete;
	~StoredRecord();

	NResult Save(HNFRecord hRecord) noexcept;
	const void *Data() const noexcept { return pBuffer_; }
	NSizeType Size() const noexcept { return size_; }

private:
	void *pBuffer_ = nullptr;
	NSizeType size_ = 0;
};

// Appends the minutiae and their neighbour entries of one sub-record to
// another.
NResult AppendSubRecord(NFSubRecordData &to, const NFSubRecordData &from) noexcept;

// Rates a new record by matching each of its six sub-records, alone in a
// record, against the others: the sub-record qualities come from the
// consistent couples, the record quality from the mean off-score against
// the mean self-score.  The presence bits are left for the caller.
NResult ExtractorRateRecord(HNFExtractor hExtractor, HNFRecord hRecord) noexcept;

}

#endif
