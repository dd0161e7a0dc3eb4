#ifndef COLOR_PIXEL_OPS_HPP_INCLUDED
#define COLOR_PIXEL_OPS_HPP_INCLUDED

// The per-pixel steps of colour segmentation, each over whole images of one
// size, row by row with every image's own row step.

#include <NTypes.h>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

// out = (trunc(float) + byte) >> 1, or 255 once that sum reaches 512
// (bytes and out 8-bit; floats 32-bit, not negative).
void AddFloatToByteImage(const cv::Mat &bytes, const cv::Mat &floats, cv::Mat &out);
// out = max(a - b, 0) (32-bit floats).
void CombineFloatImages(const cv::Mat &a, const cv::Mat &b, cv::Mat &out);
// out = 255 where value > threshold and the candidate is set, which then is
// cleared; out = 0 elsewhere.
void ThresholdIntoMask(const cv::Mat &values, cv::Mat &candidates, cv::Mat &out, float threshold);
// Clears the mask pixels that are set in other.
void MaskSubtract(cv::Mat &mask, const cv::Mat &other);
// Bytes below value become 0.
void ThresholdToZero8u(cv::Mat &image, NInt32 value);
// 3 x 3 median, in place.
void SmoothInPlace3x3(cv::Mat &image);
// Per-channel mean of image - background over the pixels whose mask is 255
// (all 0 without such a pixel).
void MaskedColorMeans(const cv::Mat &image, const cv::Mat &background, const cv::Mat &mask, double *pMean2,
	double *pMean1, double *pMean0);
// Resizes source into destination's size and type: nearest neighbour or
// bicubic.  destination's pixels are written in place.
void ResizeImage(const cv::Mat &source, cv::Mat &destination, bool nearest);

}

#endif
