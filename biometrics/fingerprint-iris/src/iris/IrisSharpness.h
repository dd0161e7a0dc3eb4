#ifndef IRIS_SHARPNESS_H_INCLUDED
#define IRIS_SHARPNESS_H_INCLUDED

// How sharp an eye image is: the width of its edges, from a cubic fitted to
// a 9-sample profile across every edge pixel of the segmenter's edge map;
// the measure is the 25th percentile of the widths.

#include "iris/IrisWork.h"

namespace Biometrics
{

// In-place [1 2 1] / 4 smoothing; scratch holds width x height values.
void IrisSmooth121(const IrisPixels &grey, NInt32 *scratch) noexcept;
float IrisSampleBilinear(const IrisPixels &grey, float y, float x) noexcept;
// Half the distance between the turning points of the least-squares cubic
// through samples[0..8] (positions -4..4), or -1 without a usable one.
float IrisEdgeProfileWidth(const float *samples) noexcept;
// The element of rank k (0-based, ascending) of n values; reorders them.
float IrisSelectKth(float *values, NInt n, NInt k) noexcept;
// Smooths greyImage in place; direction: whole degrees 0..359 per pixel.
NResult IrisEdgeWidth(HNImage hGreyImage, HNImage hEdgeImage, const NInt16 *direction, float *pWidth) noexcept;

}

#endif
