#ifndef LV_MIN_AREA_RECT_H_INCLUDED
#define LV_MIN_AREA_RECT_H_INCLUDED

// The minimum-area rotated rectangle in the angle convention the engine's
// outlines were made with: the width runs along the side whose direction
// lies in [-90, 0) degrees, so an upright box reports -90.  OpenCV 4.5.1
// and later report (0, 90] instead; this is the one place that converts.

#include <opencv2/core/types.hpp>

namespace cv
{
class Mat;
}

namespace Tessivar::Lumivane::Internal
{

// Brings any rectangle description into that convention: the same
// rectangle, with the width along the side whose angle is in [-90, 0).
cv::RotatedRect ToLegacyAngleConvention(const cv::RotatedRect &rect) noexcept;

// OpenCV's rotating calipers over a 1 x N two-channel float matrix, in the
// convention above.
cv::RotatedRect MinAreaRectLegacy(const cv::Mat &points);

}

#endif
