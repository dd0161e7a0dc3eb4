#ifndef LV_PYRAMIDAL_FLOW_H_INCLUDED
#define LV_PYRAMIDAL_FLOW_H_INCLUDED

// Pyramidal Lucas-Kanade optical flow between the frame given to the last
// Compute and the one given now.  The helper keeps the previous frame and
// its pyramid, so each call copies one frame and builds one pyramid.  3
// pyramid levels above the frame, at most 20 iterations, epsilon 0.03, a
// square window of the prepared size (the full window, not a half-width).
// The first Compute after Prepare has no real previous frame: its output
// means nothing, and the trackers call it only to store their first frame.

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

class PyramidalFlow
{
public:
	static constexpr NInt32 kPyramidReady = 1;
	static constexpr int kLevels = 3;
	static constexpr int kIterations = 20;

	// Keeps everything, the stored frame included, when nothing changed.
	void Prepare(NInt32 width, NInt32 height, NInt32 window);
	// image: 8-bit, one channel, of the prepared size.
	void Compute(const cv::Mat &image, const std::vector<cv::Point2f> &pointsIn, std::vector<cv::Point2f> &pointsOut,
		std::vector<NByte> &status, std::vector<float> &errors);
	void Release() noexcept;

	bool IsPrepared() const noexcept { return prepared_; }
	NInt32 Flags() const noexcept { return flags_; }
	NInt32 Window() const noexcept { return window_; }

private:
	cv::Mat current_, previous_;
	std::vector<cv::Mat> currentPyramid_, previousPyramid_;
	NInt32 width_ = 0, height_ = 0, window_ = 0;
	NInt32 flags_ = 0;
	bool prepared_ = false;
};

}

#endif
