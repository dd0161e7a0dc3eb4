#ifndef FINGER_ENHANCE_H_INCLUDED
#define FINGER_ENHANCE_H_INCLUDED

// The first stages of both extraction passes: they clean the grayscale
// processing image and stretch its local contrast before orientations are
// estimated.  All divisions truncate toward zero; clipped window means count
// only the pixels inside the image.

#include "fingerprint/RowImage.h"

namespace Biometrics
{

// floor(sqrt(m)) for 0 <= m <= 65535, 255 above (and 0 below 0).
NInt32 FingerISqrt(NInt64 m) noexcept;
// floor(sqrt(m)) for each m from 0 to 65535, for loops that ask per pixel.
const NByte *FingerSquareRoots() noexcept;

// Repairs bright side margins some scanners leave: the edge pixel of every
// row takes a percentile of its neighbours' inner pixels, and the margin
// beyond it is filled outward from the repaired edges.
NResult FingerFixScannerEdges(NInt32 width, NInt32 height, FingerImage image, NByte minWhite, NInt32 window,
	NInt32 percent, NInt32 smoothWindow) noexcept;
// Adaptive Wiener-type filter; destination may be the source.  Returns the
// noise level (0 or more) or a failure code.  An image of one row or one
// column has no interior to measure noise on and is copied unchanged.
NResult FingerWienerFilter(NInt32 width, NInt32 height, const FingerImage source, FingerImage meanScratch,
	FingerImage deviationScratch, FingerImage destination) noexcept;
NResult FingerMean3x3(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept;
NResult FingerMean3x3InPlace(NInt32 width, NInt32 height, FingerImage image) noexcept;
// Weighted 3 x 3 smoothing of the light pass; destination must not be the
// source.
NResult FingerSmooth3x3Weighted(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept;
// 3 x 3 standard deviation around the given mean image; border pixels 0.
NResult FingerDeviation3x3(NInt32 width, NInt32 height, const FingerImage source, const FingerImage mean,
	FingerImage destination) noexcept;
// (2w + 1)-square mean in place.
NResult FingerBoxMean(NInt32 width, NInt32 height, FingerImage image, NInt32 w) noexcept;
// Maps every pixel of input between its smoothed value minus and plus the
// window's mean absolute difference; the result replaces smoothed.
NResult FingerNormalizeLocalRange(NInt32 width, NInt32 height, const FingerImage input, FingerImage smoothed,
	NInt32 w) noexcept;

}

#endif
