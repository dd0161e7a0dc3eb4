/*
 * Derives a bounding box, its centre and a filled mask from an outline. The centre is computed
 * from the box corners, while the mask works on the vertices directly.
 */
#include "tracking/OutlineGeometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace Tessivar::Lumivane::Internal
{

// The corners run around the box, so neighbours in the array share a side.
std::array<cv::Point2f, 4> BoundingBoxCorners(const std::vector<cv::Point2f> &points)
{
	float minX = std::numeric_limits<float>::max(), minY = minX;
	float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
	for (const cv::Point2f &p : points)
	{
		minX = std::min(minX, p.x);
		minY = std::min(minY, p.y);
		maxX = std::max(maxX, p.x);
		maxY = std::max(maxY, p.y);
	}
	return {cv::Point2f(minX, minY), cv::Point2f(minX, maxY), cv::Point2f(maxX, maxY), cv::Point2f(maxX, minY)};
}

// Depends on the extent and not on how densely the points lie: a box from (0, 0) to (10, 4) gives
// (5, 2). It needs at least one point, as the reversed limits of an empty list overflow in the
// sum.
cv::Point2f BoundingBoxCentre(const std::vector<cv::Point2f> &points)
{
	const std::array<cv::Point2f, 4> corners = BoundingBoxCorners(points);
	return (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
}

void FillOutlineMask(const std::vector<cv::Point2f> &vertices, cv::Size size, cv::Mat &mask)
{
	mask.create(size, CV_8UC1);
	// create() keeps an existing buffer of the right size, so old pixels must be cleared.
	mask.setTo(0);
	if (vertices.empty()) return;
	std::vector<cv::Point> polygon;
	polygon.reserve(vertices.size());
	for (const cv::Point2f &v : vertices) polygon.emplace_back(Truncate(v.x), Truncate(v.y));
	const cv::Point *contour = polygon.data();
	const int contourSize = static_cast<int>(polygon.size());
	cv::fillPoly(mask, &contour, &contourSize, 1, cv::Scalar(255), cv::LINE_8, 0);
}

}
