#ifndef FINGER_RIDGE_COUNTS_H_INCLUDED
#define FINGER_RIDGE_COUNTS_H_INCLUDED

// The number of ridges between a minutia and each of its neighbours,
// counted on the skeleton along the straight segment between them after
// the two minutiae's own ridges are erased.  Unless counting plainly
// (pwa), segments that pass near other minutiae or through bad areas give
// no count: a work image masks those pixels with 100.

#include "fingerprint/RowImage.h"

#include <NFRecord.h>

namespace Biometrics
{

inline constexpr NByte fingerRidgeCountMask = 100;

// The skeleton pixels an erasure changed, so that they can be restored; a
// fixed capacity that an erasure never exceeds: when it would, the erasure
// stops and reports it.
struct FingerErasePath
{
	NInt32 *xs = nullptr;
	NInt32 *ys = nullptr;
	NInt32 count = 0;
	NInt32 capacity = 0;
	bool overflowed = false;
	FingerErasePath() = default;
	FingerErasePath(const FingerErasePath &) = delete;
	FingerErasePath &operator=(const FingerErasePath &) = delete;
	~FingerErasePath();
	NResult Alloc(NInt32 edge) noexcept;
	bool Add(NInt32 x, NInt32 y) noexcept;
};

struct FingerBox
{
	NInt32 x0, y0, x1, y1;
};

NResult FingerRidgeCountMask(NInt32 width, const FingerImage skeleton, NInt32 height, const FingerImage orientations,
	FingerImage work, NInt32 w) noexcept;
// Erases up to branches ridge branches leaving (x, y) inside the box, each
// at most maxSteps pixels; false when the path overflowed.
bool FingerEraseRidge(FingerImage work, NInt32 x, NInt32 maxX, NInt32 maxY, const FingerBox &box, NInt32 y,
	NInt32 branches, FingerErasePath &path, NInt32 maxSteps) noexcept;
// The ridges crossed plus one, 0 for coinciding minutiae, -1 when blocked.
// The work image is as it was afterwards.
NInt32 FingerCountRidgesBetween(NInt32 height, NInt32 width, const FingerImage skeleton, FingerImage work, NInt32 xa,
	NInt32 ya, NInt32 typeA, NInt32 xb, NInt32 yb, NInt32 typeB, NBool pwa, NInt32 w, NInt32 edge,
	NInt32 maxSteps, FingerErasePath &path) noexcept;
// Builds the sub-record's neighbour lists for the record's ridge-counts
// type and fills their ridge counts (0 to 254, 255 when unknown).
NResult FingerComputeRidgeCounts(NInt32 width, NInt32 height, const FingerImage skeleton,
	const FingerImage orientations, FingerImage work, HNFRecord hRecord, HNFSubRecord hSubRecord, NBool pwa,
	NInt32 window, NInt32 edge) noexcept;

}

#endif
