#ifndef FINGER_ORIENTATION_H_INCLUDED
#define FINGER_ORIENTATION_H_INCLUDED

// Ridge orientation and its reliability (coherence), once over blocks and
// once per pixel; bad blocks and areas; the record's Quality and G.
// Orientations take 128 steps to a half turn and directions 256 steps to a
// full turn, both from +x toward +y with y growing downwards.

#include "fingerprint/RowImage.h"

#include <NFRecord.h>

namespace Biometrics
{

// round(atan2(g, h) * 64 / pi) for 0 <= g, h <= 63; 32 at (0, 0).
NByte FingerHalfAngle(NInt32 g, NInt32 h) noexcept;
// isqrt(m) rounded to the nearer root.
NInt32 FingerRSqrt(NInt64 m) noexcept;
// Circular differences: orientations reduced to 0..64, directions to 0..128.
NInt32 FingerOrientationDifference(NInt32 a, NInt32 b) noexcept;
NInt32 FingerDirectionDifference(NInt32 a, NInt32 b) noexcept;
// The direction 0..255 of a vector; coarse is the older, coarser scaling.
NByte FingerVectorDirection(NInt32 dx, NInt32 dy, bool coarse) noexcept;

// The ridge orientation and coherence of a window's gradient sums over
// nominal area.
void FingerOrientationFromSums(NInt64 sxx, NInt64 syy, NInt64 sxy, NInt64 area, NByte minModule, bool useOld,
	NByte *pOrientation, NByte *pCoherence) noexcept;

void FingerBlockGrid16(NInt32 width, NInt32 height, NInt32 *pColumns, NInt32 *pRows) noexcept;
void FingerBlockGrid8(NInt32 width, NInt32 height, NInt32 *pColumns, NInt32 *pRows) noexcept;
// Block images are columns x rows bytes, row after row.
NResult FingerBlockOrientations16(NInt32 width, NInt32 height, const FingerImage image, NInt32 columns, NInt32 rows,
	NByte *orientations, NByte *coherences, NByte minModule, NBool useOld) noexcept;
NResult FingerBlockOrientations8(NInt32 width, NInt32 height, const FingerImage image, NInt32 columns, NInt32 rows,
	NByte *orientations, NByte *coherences, NByte minModule, NBool useOld) noexcept;
void FingerFlagBadBlocks(NInt32 columns, NInt32 rows, NByte *orientations, const NByte *coherences,
	NByte minCoherence) noexcept;
// The image is overwritten with the coherence image.
NResult FingerPixelOrientations(NInt32 width, NInt32 height, FingerImage image, FingerImage orientations,
	NInt32 window, NByte minModule, NBool useOld) noexcept;
// The same with the coherences in their own image (which may be the image
// itself), or not computed when null.
NResult FingerRidgeOrientations(NInt32 width, NInt32 height, const FingerImage image, FingerImage orientations,
	FingerImage coherences, NInt32 window, NByte minModule, NBool useOld) noexcept;
// Flags pixels whose window is mostly incoherent, unless near a singular
// point of the record; *pQuality becomes the mean coherence of the others.
NResult FingerFlagBadAreas(NInt32 width, NInt32 height, FingerImage orientations, const FingerImage coherences,
	HNFRecord hRecord, NInt32 window, NByte minCoherence, NInt32 spDistance, NByte *pQuality) noexcept;
bool FingerNearSingularPoint(NInt32 d, HNFRecord hRecord, NInt32 x, NInt32 y) noexcept;
// Whether a 3 x 3 sum of a binary image (or a weighted virtual sum of the
// same scale) holds both ridge and background.
inline bool FingerIsRidgeEdgeSum(NInt32 sum) noexcept
{
	return sum >= 9 && sum <= 2286;
}
// The sum at position (k, j) of a virtual image twice as fine as the binary
// one (1 <= k <= 2 width - 2, 1 <= j <= 2 height - 2): the nearest pixel
// weighs 4, the two beside it toward the position 2 each, the diagonal 1.
inline NInt32 FingerVirtualSum(const FingerImage binary, NInt32 k, NInt32 j) noexcept
{
	const NInt32 r0 = j / 2, r1 = j % 2 ? r0 + 1 : r0 - 1;
	const NInt32 c0 = k / 2, c1 = k % 2 ? c0 + 1 : c0 - 1;
	return 4 * binary[r0][c0] + 2 * binary[r0][c1] + 2 * binary[r1][c0] + binary[r1][c1];
}
// The share of ridge-edge pixels among the good pixels of a binary image.
NByte FingerRecordG(NInt32 width, NInt32 height, const FingerImage binary, const FingerImage orientations) noexcept;
// The same on a virtual image twice as fine, interpolated from the binary
// image of the light pass.
NByte FingerRecordGLight(NInt32 width, NInt32 height, const FingerImage binary, const FingerImage orientations) noexcept;

}

#endif
