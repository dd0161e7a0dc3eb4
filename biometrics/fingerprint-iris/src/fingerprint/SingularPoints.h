#ifndef FINGER_SINGULAR_POINTS_H_INCLUDED
#define FINGER_SINGULAR_POINTS_H_INCLUDED

// Cores, deltas and double cores: candidate blocks from the winding of the
// block orientation field, then, for each cluster of neighbouring
// candidates of one kind, the pixel of highest orientation curvature.

#include "fingerprint/RowImage.h"

#include <NFRecord.h>
#include <NList.h>

namespace Biometrics
{

struct FingerCandidate
{
	NUInt16 column;
	NUInt16 row;
	NInt32 kind; // 1 core, 2 double core, 3 delta, 0 none
};

struct FingerPoint
{
	NUInt16 x;
	NUInt16 y;
};

NResult FingerCandidateListCreate(NList *pList) noexcept;
void FingerCandidateListFree(NList *pList) noexcept;

// The winding of a ring of orientations in half turns; 0 when a step is a
// right angle.
NInt32 FingerPoincareIndex(NInt32 count, const NByte *ring) noexcept;
NResult FingerSingularCandidates(NInt32 columns, NInt32 rows, const NByte *orientations, NList *pCandidates) noexcept;
// The sum of orientation distances from the centre over the window, the
// part of it inside the image.
NInt32 FingerOrientationCurvature(NInt32 width, NInt32 height, NInt32 x, NInt32 y, NInt32 r,
	const FingerImage orientations) noexcept;
// The direction of the ray from (x, y) along which the orientations best
// follow the ray, over the circle of radius R; -1 when none.
NInt32 FingerCoreDirection(NInt32 width, NInt32 height, const FingerImage orientations, NInt32 x, NInt32 y,
	NInt32 radius) noexcept;
bool FingerNearPoint(NInt32 count, const FingerPoint *points, NInt32 x, NInt32 y, NInt32 d) noexcept;
NResult FingerDetectSingularPoints(NInt32 width, NInt32 height, const FingerImage orientations,
	const NList *pCandidates, HNFRecord hRecord, NInt32 curvatureWindow, NInt32 directionRadius, NInt32 maxX,
	NInt32 maxY) noexcept;
NResult FingerDetectSingularPointsLight(NInt32 width, NInt32 height, const FingerImage orientations,
	const NList *pCandidates, HNFRecord hRecord, NInt32 curvatureWindow, NInt32 directionRadius, NInt32 maxX,
	NInt32 maxY) noexcept;

}

#endif
