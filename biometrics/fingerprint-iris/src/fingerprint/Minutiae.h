#ifndef FINGER_MINUTIAE_H_INCLUDED
#define FINGER_MINUTIAE_H_INCLUDED

// Ridge endings and bifurcations of a skeleton, with their directions,
// qualities, curvatures and G values; removal of unreliable ones; and the
// exchange of minutiae by type between a sub-record and its inverse.

#include "fingerprint/ParamBlocks.h"
#include "fingerprint/RowImage.h"

#include <NFSubRecord.h>

namespace Biometrics
{

NResult FingerDetectMinutiae(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	const FingerImage coherences, const FingerImage gImage, HNFSubRecord hSubRecord, NInt32 lineTraceLength,
	NInt32 endMinLength, NInt32 branchMinLength, NBool traceCorrectLength, NBool useOldDirCompute,
	NBool useBranchHeuristics, NInt32 qualityWindow, NInt32 curvatureWindow) noexcept;
// The direction of a bifurcation from its three branches, or -1; *pResult.
NResult FingerBifurcationDirection(NInt32 width, NInt32 height, FingerImage skeleton, NInt32 x, NInt32 y,
	NInt32 lineTraceLength, NInt32 branchMinLength, NBool traceCorrectLength, NBool useOldDirCompute,
	NBool useBranchHeuristics, NInt32 *pResult) noexcept;
// The mean of the two branch directions that leave closest together; -1
// with the heuristics when two branches coincide or none stands apart.
NInt32 FingerCombineBranches(NInt32 d0, NInt32 d1, NInt32 d2, bool useBranchHeuristics) noexcept;
NInt32 FingerMinutiaQuality(NInt32 width, NInt32 height, const FingerImage coherences, NInt32 x, NInt32 y,
	NInt32 window) noexcept;
NInt32 FingerMinutiaCurvature(NInt32 width, NInt32 height, const FingerImage orientations, NInt32 x, NInt32 y,
	NInt32 window) noexcept;
NResult FingerRemoveBadMinutiae(NInt32 width, NInt32 height, const FingerImage orientations,
	HNFSubRecord hSubRecord, NInt32 distance, NInt32 count, NInt32 endsDistance, NInt32 bifurcationsDistance,
	NByte dirDiff, NInt32 edgeDistance, NInt32 maxX, NInt32 maxY) noexcept;
NResult FingerRemoveBadMinutiaeLight(NInt32 width, NInt32 height, const FingerImage orientations,
	HNFSubRecord hSubRecord, NInt32 distance, NInt32 count, NInt32 twoDistance, NInt32 edgeDistance, NInt32 maxX,
	NInt32 maxY) noexcept;
NResult FingerExchangeMinutiaeByType(HNFSubRecord hSubRecordA, HNFSubRecord hSubRecordB, NInt32 type) noexcept;
NResult FingerSplitMinutiaeByType(NInt32 type, const NFExtractorBlocks::Params &params, HNFSubRecord hSubRecordA,
	NInt32 width, NInt32 height, const FingerImage orientations, HNFSubRecord hSubRecordB, NInt32 maxCount,
	NInt32 maxX, NInt32 maxY) noexcept;
NResult FingerSplitMinutiaeByTypeLight(NInt32 type, const NFExtractorBlocks::LightParams &params,
	HNFSubRecord hSubRecordA, NInt32 width, NInt32 height, const FingerImage orientations, HNFSubRecord hSubRecordB,
	NInt32 maxCount, NInt32 maxX, NInt32 maxY) noexcept;
// Cuts the minutia and neighbour lists to their first maxCount entries.
NResult FingerKeepFirstMinutiae(HNFSubRecord hSubRecord, NInt32 maxCount) noexcept;
// Endings of an inverted image are bifurcations of the print and the
// reverse: swaps types 1 and 2.
NResult FingerSwapMinutiaTypes(HNFSubRecord hSubRecord) noexcept;

}

#endif
