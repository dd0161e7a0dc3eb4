#ifndef FINGER_SLAP_CONTRAST_H_INCLUDED
#define FINGER_SLAP_CONTRAST_H_INCLUDED

// The contrast steps that slap segmentation and finger presence detection
// share on their reduced images: a histogram, the cut levels of a stretch,
// the stretch itself and Otsu's threshold.

#include <NTypes.h>

#include <cstddef>

namespace Biometrics
{

using SlapHistogram = NUInt32[256];

void SlapHistogramOf(const NByte *pixels, std::size_t count, SlapHistogram &histogram) noexcept;
// lo: the smallest value whose cumulative count reaches lowCount (255 if
// none); hi: the largest value whose cumulative count is at most highCount
// (0 if none).
void SlapStretchLevels(const SlapHistogram &histogram, NUInt64 lowCount, NUInt64 highCount, NInt32 *pLo,
	NInt32 *pHi) noexcept;
// Maps v to clamp(trunc(256 / (hi - lo) * (v - lo)), 0, 255); needs lo < hi.
void SlapStretch(NByte *pixels, std::size_t count, NInt32 lo, NInt32 hi) noexcept;
// The value with the largest between-class variance (the smallest of
// equals), 128 when none is above 0.
NInt32 SlapOtsuThreshold(const SlapHistogram &histogram) noexcept;
// Pixels at or above threshold become 255, the others 0.
void SlapBinarize(const NByte *source, NByte *destination, std::size_t count, NInt32 threshold) noexcept;

}

#endif
