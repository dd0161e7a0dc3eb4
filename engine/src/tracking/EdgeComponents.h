#ifndef LV_EDGE_COMPONENTS_H_INCLUDED
#define LV_EDGE_COMPONENTS_H_INCLUDED

// Splits the edge pixels of an 8-bit image into 8-connected components by
// region growth with an explicit stack.  A pixel is pushed once for every
// popped neighbour that still finds it set, so a component's list can hold
// a pixel more than once; the contour tracker samples these lists by index,
// so the repetitions and the depth-first order are kept as they are.

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <array>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

using EdgeComponent = std::vector<cv::Point>;

// The fixed order in which the eight neighbours of a pixel are visited.
struct NeighbourOffset
{
	int dx, dy;
};
inline constexpr std::array<NeighbourOffset, 8> kNeighbourOrder{
	{{-1, 0}, {-1, -1}, {1, 0}, {1, -1}, {0, 1}, {1, 1}, {0, -1}, {-1, 1}}};

// Pushes every neighbour of p inside the image whose value exceeds threshold.
void GrowRegion8(const cv::Mat &image, cv::Point p, std::vector<cv::Point> &stack, int threshold);

// image: 8-bit, one channel; every non-zero pixel is cleared.  Appends one
// component per group, in the order of the groups' first pixels in a
// row-by-row scan.
void LabelEdgeComponents(cv::Mat &image, std::vector<EdgeComponent> &components);

}

#endif
