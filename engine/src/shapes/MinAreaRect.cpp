#include "shapes/MinAreaRect.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <utility>

namespace Tessivar::Lumivane::Internal
{

cv::RotatedRect ToLegacyAngleConvention(const cv::RotatedRect &rect) noexcept
{
	cv::RotatedRect result = rect;
	// The side's direction matters, not where along the line it points.
	float angle = std::fmod(result.angle, 180.0f);
	if (angle < -90.0f) angle += 180.0f;
	if (angle >= 90.0f) angle -= 180.0f;
	if (angle >= 0.0f)
	{
		// The other side has the angle in [-90, 0): it becomes the width.
		angle -= 90.0f;
		std::swap(result.size.width, result.size.height);
	}
	result.angle = angle;
	return result;
}

cv::RotatedRect MinAreaRectLegacy(const cv::Mat &points)
{
	return ToLegacyAngleConvention(cv::minAreaRect(points));
}

}
