#ifndef LV_POINT_DESCRIPTOR_H_INCLUDED
#define LV_POINT_DESCRIPTOR_H_INCLUDED

// The 32-byte descriptor that the point tracker keeps per point: 2 x 2 cells
// of 8-bin gradient-direction histograms around (x, y) at a scale, relative
// to an angle, built from a packed gradient image (GradientWords.h) exactly
// as the keypoint descriptors of the feature code, with the settings the
// trackers give that code (2 cells per side, 8 bins, cell width 3 sigma,
// clip level 0.2).  Its cell weights are the first four entries of the
// keypoint detector's default 4 x 4 weight table, which is what the
// trackers read after changing its grid to 2 cells.

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

constexpr int kPointDescriptorLength = 32;

// words: CV_32SC1 gradient words; angle in radians.  An all-zero window gives
// an all-zero descriptor.
void ComputePointDescriptor(const cv::Mat &words, float scale, float x, float y, float angle, NByte *out) noexcept;

// The mean of the squared differences of the first 16 * (length / 16) bytes,
// divided by length.
float MeanSquaredDifference(const NByte *a, const NByte *b, int length) noexcept;

}

#endif
