/*
 * Feeds frames to the keypoint detector's gradient and descriptor routines. SetFrame must run
 * before Describe, which reads the view and gradient words it left behind.
 */
#include "tracking/TrackingDescriptors.h"

#include <cstdint>

namespace Tessivar::Lumivane::Internal
{

void TrackingDescriptors::SetFrame(const cv::Mat &frame)
{
	CV_Assert(frame.type() == CV_32FC1);
	// A shared header keeps the pixels alive for Describe even when the
	// caller's matrix is reallocated; the view needs continuous rows.
	frame_ = frame.isContinuous() ? frame : frame.clone();
	// view_ starts at size zero, so the first non-empty frame also sets up the detector.
	if (view_.rows != frame_.rows || view_.cols != frame_.cols)
	{
		detector_.SetImageSize(frame_.cols, frame_.rows);
		detector_.binsPerCell = 8;
		detector_.gridSize = 2;
		detector_.cellWeightFactor = 2.0f;
		gradients_.create(frame_.rows, frame_.cols, CV_32SC1);
	}
	rows_.resize(static_cast<std::size_t>(frame_.rows));
	// Refreshed for each frame, since its pixels may lie elsewhere. view_ points into rows_ and
	// frame_, so neither may change between SetFrame calls.
	for (int y = 0; y < frame_.rows; ++y) rows_[static_cast<std::size_t>(y)] = frame_.ptr<float>(y);
	view_.rows = view_.paddedRows = frame_.rows;
	view_.cols = view_.paddedCols = frame_.cols;
	view_.rowPointers = rows_.data();
	view_.block = frame_.ptr<float>();
	detector_.GetGradientTables().Compute(&view_, gradients_.ptr<NUInt32>());
}

void TrackingDescriptors::Describe(float scale, float x, float y, float angle, NByte *out)
{
	detector_.ComputeDescriptor(&view_, gradients_.ptr<NUInt32>(), scale, x, y, angle, out);
}

float MeanSquaredDifference(const NByte *a, const NByte *b, int length) noexcept
{
	const int n = length / 16 * 16;
	// For 32 bytes the sum is at most 32 * 255 * 255 = 2,080,800, well within 32 bits.
	std::int32_t sum = 0;
	for (int i = 0; i < n; ++i)
	{
		const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
		sum += d * d;
	}
	return static_cast<float>(sum) / static_cast<float>(length);
}

}
