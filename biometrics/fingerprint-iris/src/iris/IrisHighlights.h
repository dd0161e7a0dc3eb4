#ifndef IRIS_HIGHLIGHTS_H_INCLUDED
#define IRIS_HIGHLIGHTS_H_INCLUDED

// Specular highlights (bright reflections of the light source) would add
// strong false edges at the pupil: short bright runs are replaced by a ramp
// between the pixels on either side.

#include "iris/IrisWork.h"

namespace Biometrics
{

// A mask pixel becomes 255 when any pixel of its clipped (2r + 1)-square
// window is set, else 0.  mask: width x height bytes, rows back to back.
NResult IrisMaskDilate(NInt32 width, NInt32 height, NByte *mask, NInt32 r) noexcept;

// The segmenter's fill, in place: threshold 220, radius 1, runs up to 15.
// kept (optional, width x height) gets 255 on the pixels of the filled
// runs, 0 elsewhere.
NResult IrisFillHighlightsSegmenter(const IrisPixels &image, NByte *kept = nullptr) noexcept;
// The extractor's fill of destination from source (same size): threshold
// 220, radius 3, runs up to 31, in integer arithmetic.
NResult IrisFillHighlightsExtractor(const IrisPixels &source, const IrisPixels &destination) noexcept;

}

#endif
