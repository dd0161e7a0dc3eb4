#ifndef LV_TRACKING_DESCRIPTORS_H_INCLUDED
#define LV_TRACKING_DESCRIPTORS_H_INCLUDED

// The 32-byte point descriptors of the trackers: the keypoint features'
// gradient tables and descriptor routine, set up as the trackers use them
// (2 x 2 cells of 8 direction bins, cell weight factor 2.0).  The settings
// change after the detector is sized for the frame, so the cell weights stay
// the first four of the default 4 x 4 table, as the trackers have always
// described their points.

#include <FloatImage.hpp>
#include <KeypointDetector.hpp>

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

constexpr int kPointDescriptorLength = 32;

class TrackingDescriptors
{
public:
	// frame: CV_32FC1 grey values in [0, 255], not written to until the next
	// call.  Sizes the tables and the detector for the frame when its size
	// changed, then computes the gradient word of every pixel.
	void SetFrame(const cv::Mat &frame);
	// The descriptor of (x, y) at sigma scale, relative to angle (radians).
	// An all-zero window gives an all-zero descriptor.
	void Describe(float scale, float x, float y, float angle, NByte *out);
	// The gradient words of the last frame: direction in units of pi/256 in
	// bits 0-15, 128 times the length in bits 16-31, 0 on the border.
	const cv::Mat &Gradients() const noexcept { return gradients_; }

private:
	KeypointDetector detector_;
	cv::Mat frame_;
	cv::Mat gradients_; // CV_32SC1, one gradient word per pixel
	std::vector<float *> rows_;
	RowImageView view_{};
};

// The mean of the squared differences of the first 16 * (length / 16) bytes,
// divided by length.
float MeanSquaredDifference(const NByte *a, const NByte *b, int length) noexcept;

}

#endif
