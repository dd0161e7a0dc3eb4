#ifndef FINGER_MINUTIA_MATCH_SCORE_H_INCLUDED
#define FINGER_MINUTIA_MATCH_SCORE_H_INCLUDED

// The last steps of comparing two minutia sets, shared by both comparison
// methods: the score from the consistency and candidate sums, and the
// geometry (centre, rotation, translation) of the final minutia pairs.

#include <NFSubRecord.h>

#include "fingerprint/MatchParamBlocks.h"

namespace Biometrics
{

struct MinutiaMatchTotals
{
	NInt64 consistencySum;
	NInt64 candidateSum;
	NInt32 probeCount;
	NInt32 galleryCount;
	NByte probeQuality;   // 255 when not known
	NByte galleryQuality; // 255 when not known
	// The two records' ridge-counts types before matching changed them.
	NInt32 probeRidgeCountsType;
	NInt32 galleryRidgeCountsType;
};

NInt32 MinutiaMatchScore(const MinutiaMatchTotals &totals, const FingerMatchParams &params) noexcept;

struct MinutiaPairIndexes
{
	NInt32 probe;
	NInt32 gallery;
};

struct MinutiaMatchGeometry
{
	NInt32 centerX;
	NInt32 centerY;
	NByte rotation; // of the probe against the gallery, 256 steps a turn
	NInt32 translationX;
	NInt32 translationY;
};

// count > 0; the gallery set turned by rotation about the centre and moved
// by the translation lands on the probe set.
MinutiaMatchGeometry MinutiaPairsGeometry(const NFMinutia *arProbe, const NFMinutia *arGallery,
	const MinutiaPairIndexes *arPairs, NInt32 count) noexcept;

}

#endif
