#ifndef FINGER_GENERALIZE_H_INCLUDED
#define FINGER_GENERALIZE_H_INCLUDED

// Merging several records of one finger or palm into one: the record that
// matched the others best is the base; the minutiae the pairwise matches
// tie together are clustered, and each cluster seen in at least two thirds
// of the records becomes one minutia, averaged in the base record's frame.

#include <NFMatchingDetails.h>

#include <array>
#include <vector>

namespace Biometrics
{

inline constexpr NInt32 generalizeMaxRecords = 10;

// For each merged minutia, the index of its minutia in every input record
// (-1: none).
using GeneralizeSources = std::vector<std::array<NInt32, generalizeMaxRecords>>;

// arDetails is the count x count matrix, row by row: entry (i, j) holds
// record i matched as probe against record j.  When some pair did not
// match, succeeds with *phRecord NULL and *pBaseIndex -1.
NResult FingerGeneralizeRecords(NInt32 count, const void *const *arBuffers, const NSizeType *arBufferSizes,
	const HNFMatchingDetails *arDetails, HNFRecord *phRecord, NInt32 *pBaseIndex) noexcept;

// One sub-record slot: arSubRecords holds slot k of every input record,
// arDetails slot k of every pair as above (the diagonal unused).
NResult FingerGeneralizeSubRecord(NInt32 count, const HNFSubRecord *arSubRecords, NInt32 baseIndex,
	const HNFSubMatchingDetails *arDetails, HNFRecord hMerged, HNFSubRecord hMergedSubRecord,
	GeneralizeSources &sources) noexcept;

void FingerGeneralizeRidgeCounts(HNFSubRecord hMergedSubRecord, NInt32 count, const HNFSubRecord *arSubRecords,
	const GeneralizeSources &sources) noexcept;

}

#endif
