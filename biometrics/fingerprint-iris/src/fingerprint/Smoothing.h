#ifndef FINGER_SMOOTHING_H_INCLUDED
#define FINGER_SMOOTHING_H_INCLUDED

// Smoothing along the ridges: breaks and noise across a ridge are averaged
// away while the contrast across it stays.  One pass along given
// orientations, passes whose orientations are re-estimated from the image
// each time, and an adaptive smoothing that gives each pixel 0 to 7 passes
// by the coherence of its neighbourhood.

#include "fingerprint/RowImage.h"

#include <NFRecord.h>

namespace Biometrics
{

NResult FingerOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations) noexcept;
NResult FingerOrientedSmoothLight(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations) noexcept;
NResult FingerIterativeOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, NInt32 window, NInt32 passes,
	NBool useOld) noexcept;
NResult FingerIterativeOrientedSmoothLight(NInt32 width, NInt32 height, FingerImage image, NInt32 window,
	NInt32 passes, NBool useOld) noexcept;
// Re-estimates the orientations from the image and writes each pixel's pass
// count into the low three bits of passCounts (the upper five bits stay):
// necessary plus up to additional more the less coherent the pixel is, at
// most 7; none for bad pixels and pixels near singular points.
NResult FingerFilteringPasses(NInt32 width, NInt32 height, const FingerImage image, FingerImage orientations,
	FingerImage passCounts, HNFRecord hRecord, NInt32 window, NByte maxCoherence, NByte minCoherence,
	NInt32 necessary, NInt32 additional, NInt32 spDistance, NBool useOld) noexcept;
// The pass count of a pixel of coherence c: necessary, plus additional
// scaled by how far c lies below maxCoherence (from minCoherence up), at
// most 7.
NInt32 FingerPassCount(NInt32 c, NByte maxCoherence, NByte minCoherence, NInt32 necessary, NInt32 additional) noexcept;
// Smooths each pixel as many times as its pass count says, counting it
// down to 0.
NResult FingerAdaptiveOrientedSmooth(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations,
	FingerImage passCounts) noexcept;

}

#endif
