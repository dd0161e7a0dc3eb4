#ifndef FINGER_MINUTIA_PAIR_CONSISTENCY_H_INCLUDED
#define FINGER_MINUTIA_PAIR_CONSISTENCY_H_INCLUDED

// Whether two candidate minutia pairs agree: the vector between the two
// probe minutiae and the one between the two gallery minutiae must have
// nearly the same length and, seen from each pair's own minutia direction,
// nearly the same angle.  Every agreeing couple adds its weight to the
// consistency sum (times the two pairs' similarities) and, when asked, to a
// matrix at both pairs' positions.

#include <NFSubRecord.h>

#include "fingerprint/MatchParamBlocks.h"

namespace Biometrics
{

struct MinutiaCandidatePair
{
	NInt32 probe;   // position in the probe set as compared
	NInt32 gallery; // index in the gallery set
	NInt32 value;   // their similarity
};

struct MinutiaConsistency
{
	NInt64 sum;
	NInt32 couples;
};

// The circular difference of two angles of 256 steps a turn, 0 to 128.
inline NInt32 CircularDifference(NInt32 a, NInt32 b) noexcept
{
	const NInt32 difference = (a - b) & 0xFF;
	return difference > 128 ? 256 - difference : difference;
}

// pMatrix (NULL: none) has one row of rowLength per gallery minutia.  With
// farVectors, vectors too long for the table are not skipped: their length
// reads as 255 and their angle comes from the coordinates scaled into it.
MinutiaConsistency MinutiaPairConsistency(const NFMinutia *arProbe, const NFMinutia *arGallery,
	const MinutiaCandidatePair *arPairs, NInt32 pairCount, const FingerMatchParams &params, NInt32 *pMatrix,
	NInt rowLength, bool farVectors = false) noexcept;

}

#endif
