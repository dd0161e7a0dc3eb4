#ifndef IRIS_EDGES_H_INCLUDED
#define IRIS_EDGES_H_INCLUDED

// Thin 0/255 edge maps of eye images with a gradient direction per pixel,
// in the two variants of the iris pipelines: the segmenter's (integer box
// smoothing, squared magnitudes, whole-degree directions 0..359) and the
// extractor's (float box means, gamma-normalised magnitudes, orientations
// in [0, 180) beside the unfolded angle).  Stages run in the order
// gradient, normalisation, non-maximum suppression, hysteresis; every array
// holds width x height elements, rows back to back, borders 0.

#include "iris/IrisWork.h"

namespace Biometrics
{

// Entry i = round(degrees(atan(i / 256))), i = 0..256.
const NInt32 *IrisAtanTable() noexcept;
// Entry k = sin(k degrees), k = 0..449; the cosine of k is entry k + 90.
const float *IrisSineTable() noexcept;

// The direction of the vector (dx, -dy) in whole degrees 0..359.
NInt32 IrisDirectionDegrees(NInt32 dy, NInt32 dx) noexcept;

// Window sums of side 2r + 1 kept on the full-window scale at the border:
// a clipped window of n pixels gives (S * F + n / 2) / n, F = (2r + 1)^2.
NResult IrisBoxSum(NInt32 width, NInt32 height, const NInt32 *src, NInt32 *dst, NInt32 r) noexcept;
// The mean of the clipped window; with no dst the result replaces src.
NResult IrisBoxMeanFloat(NInt32 width, NInt32 height, float *src, float *dst, NInt32 r) noexcept;

// Convolution with a normalised symmetric kernel of n taps (n odd): pixels
// closer than n / 2 to an edge get the weighted mean over the kernel's
// in-image pixels, the others the separable convolution, rows first.  dst
// holds width x height floats.
NResult IrisConvolveBytes(float *dst, HNImage hImage, const float *kernel, NInt32 n) noexcept;
NResult IrisConvolveFloat(NInt32 width, NInt32 height, const float *src, float *dst, const float *kernel,
	NInt32 n) noexcept;

struct IrisSegmenterGradients
{
	IrisArray<NInt32> smoothed; // 49^3 times the local mean
	IrisArray<float> magnitude; // squared
	IrisArray<NInt16> direction;
	IrisArray<NInt32> gx;
	IrisArray<NInt32> gy;
};

struct IrisExtractorGradients
{
	IrisArray<float> magnitude;
	IrisArray<float> direction; // degrees, [0, 180)
	IrisArray<float> gx;
	IrisArray<float> gy;
	IrisArray<float> rawAngle; // radians, (-pi, pi]
};

NResult IrisSegmenterGradient(HNImage hImage, IrisSegmenterGradients &gradients) noexcept;
NResult IrisExtractorGradient(HNImage hImage, IrisExtractorGradients &gradients) noexcept;
NResult IrisNormalizeMagnitude(HNImage hImage, float *magnitude) noexcept;
NResult IrisNormalizeMagnitudeGamma(HNImage hImage, float *magnitude, float gamma) noexcept;
NResult IrisNonMaximumSuppression(HNImage hImage, float *magnitude, const NInt16 *direction, float distance) noexcept;
NResult IrisNonMaximumSuppressionF(HNImage hImage, float *magnitude, const float *direction, float distance) noexcept;
// Writes 255 (edge) or 0 into hEdges' pixels; fails with -10 for negative or
// crossed thresholds.
NResult IrisHysteresis(HNImage hEdges, float *magnitude, float low, float high) noexcept;
NResult IrisHysteresisF(HNImage hEdges, float *magnitude, float low, float high) noexcept;

}

#endif
