#ifndef OUTLINE_GEOMETRY_HPP_INCLUDED
#define OUTLINE_GEOMETRY_HPP_INCLUDED

// Rectangles of learned outlines and their placement in a test image.

#include <ModelAccess.hpp>
#include <opencv2/core/types.hpp>

namespace Tessivar::Lumivane::Internal
{

// OpenCV's minimum-area rectangle in the angle convention the engine's
// outlines were learned with: the width runs along the side whose direction
// lies in [-90, 0) degrees, so an upright box reports -90 (OpenCV 4.5.1 and
// later report (0, 90]).
cv::RotatedRect MinAreaRectLegacy(const cv::Point2f *arPoints, NInt32 count);

// The outline rectangle of count points: centre and sides of
// MinAreaRectLegacy, angle = (360 - its angle in degrees, less 180 when
// that is at least 180) in radians.  No points: invalid-operation error.
OutlineRect OutlineMinAreaRect(const cv::Point2f *arPoints, NInt32 count);

// Places rect with the similarity that rotates by angle about (centreX,
// centreY), scales by scale and shifts by (shiftX, shiftY), through a
// single-precision matrix as the keypoint matcher's transforms are: the
// centre is mapped, the sides scaled, the angle turned and brought back
// into [0, 2 pi).
void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult);

}

#endif
