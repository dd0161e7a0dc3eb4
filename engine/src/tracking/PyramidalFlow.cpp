/*
 * Measures where points moved between consecutive frames with OpenCV's pyramidal flow, keeping the
 * older frame so that callers pass only the new one. Prepare must precede Compute, and each
 * Compute leaves its frame and pyramid to serve as the previous ones of the next call.
 */
#include "tracking/PyramidalFlow.h"

#include <opencv2/video/tracking.hpp>

#include <utility>

namespace Tessivar::Lumivane::Internal
{

void PyramidalFlow::Prepare(NInt32 width, NInt32 height, NInt32 window)
{
	if (prepared_ && window == window_ && width == width_ && height == height_) return;
	Release();
	window_ = window;
	width_ = width;
	height_ = height;
	flags_ = 0;
	current_.create(height, width, CV_8UC1);
	previous_.create(height, width, CV_8UC1);
	prepared_ = true;
}

void PyramidalFlow::Compute(const cv::Mat &image, const std::vector<cv::Point2f> &pointsIn,
	std::vector<cv::Point2f> &pointsOut, std::vector<NByte> &status, std::vector<float> &errors)
{
	CV_Assert(prepared_ && image.type() == CV_8UC1 && image.cols == width_ && image.rows == height_);
	// The swap recycles the older buffer: copyTo overwrites it without a new allocation, since
	// size and type match.
	std::swap(current_, previous_);
	image.copyTo(current_);
	std::swap(currentPyramid_, previousPyramid_);

	const cv::Size window(window_, window_);
	if (!(flags_ & kPyramidReady)) cv::buildOpticalFlowPyramid(previous_, previousPyramid_, window, kLevels);
	cv::buildOpticalFlowPyramid(current_, currentPyramid_, window, kLevels);

	const std::size_t n = pointsIn.size();
	pointsOut.resize(n);
	status.resize(n);
	errors.resize(n);
	// An empty point list skips the flow, but the frame is still stored for the next call.
	if (n > 0)
	{
		// Headers over the caller's arrays, so that OpenCV writes in place.
		cv::Mat next(1, static_cast<int>(n), CV_32FC2, pointsOut.data());
		cv::Mat found(static_cast<int>(n), 1, CV_8UC1, status.data());
		cv::Mat error(static_cast<int>(n), 1, CV_32FC1, errors.data());
		const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kIterations,
			static_cast<double>(0.03f));
		cv::calcOpticalFlowPyrLK(previousPyramid_, currentPyramid_, pointsIn, next, found, error, window, kLevels,
			criteria, 0);
		// Fails if OpenCV reallocated the output, because the results would then miss pointsOut.
		CV_Assert(next.data == reinterpret_cast<uchar *>(pointsOut.data()));
	}
	flags_ |= kPyramidReady;
}

void PyramidalFlow::Release() noexcept
{
	current_.release();
	previous_.release();
	currentPyramid_.clear();
	previousPyramid_.clear();
	// Makes the next Prepare allocate again, even for the same size.
	prepared_ = false;
}

}
