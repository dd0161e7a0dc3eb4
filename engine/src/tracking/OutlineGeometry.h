#ifndef LV_OUTLINE_GEOMETRY_H_INCLUDED
#define LV_OUTLINE_GEOMETRY_H_INCLUDED

// Small pieces of outline geometry that both trackers use.

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <array>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

// Truncation toward zero that saturates far outside any image (and takes
// NaN to the lower bound) instead of overflowing.
inline NInt32 Truncate(float value) noexcept
{
	constexpr float kBound = 1073741824.0f; // 2^30
	if (!(value > -kBound)) return -(1 << 30);
	if (value > kBound) return 1 << 30;
	return static_cast<NInt32>(value);
}

// (min x, min y), (min x, max y), (max x, max y), (max x, min y).
std::array<cv::Point2f, 4> BoundingBoxCorners(const std::vector<cv::Point2f> &points);

// The mean of the four corners of the points' bounding box.
cv::Point2f BoundingBoxCentre(const std::vector<cv::Point2f> &points);

// mask becomes 8-bit of the given size: 255 inside the polygon through the
// vertices truncated to whole pixels, 0 elsewhere.
void FillOutlineMask(const std::vector<cv::Point2f> &vertices, cv::Size size, cv::Mat &mask);

}

#endif
