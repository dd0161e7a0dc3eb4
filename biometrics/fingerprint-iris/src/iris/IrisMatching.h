#ifndef IRIS_MATCHING_H_INCLUDED
#define IRIS_MATCHING_H_INCLUDED

// Iris comparison for the matcher: a probe record is loaded once with every
// row of its blocks turned through the rotation range in advance, so that a
// gallery comparison only counts agreeing bits: coarsely over the small
// blocks, then, for a promising shift, finely over the large blocks, with
// paths across the columns that may step one row (or one shift) at a time.

#include "fingerprint/MatchParamBlocks.h"

#include <NERecord.h>
#include <NFMatchingDetails.h>

namespace Biometrics
{

struct IrisMatchData;

NResult IrisMatchDataCreate(IrisMatchData **ppData) noexcept;
// phMatchingDetails (optional) gets new iris details for the caller.
NResult IrisMatchDataLoadProbe(IrisMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const IrisMatchParams *pParams, HNObject *phMatchingDetails) noexcept;
// The raw score and the score go to the data's details.
NResult IrisMatchRecords(IrisMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const IrisMatchParams *pParams) noexcept;
HNObject IrisMatchDataDetails(const IrisMatchData *pData) noexcept;
void IrisMatchDataFree(IrisMatchData *pData) noexcept;

// The normalised scale of a raw score.
NInt32 IrisNormalizeScore(NInt32 raw) noexcept;

}

#endif
