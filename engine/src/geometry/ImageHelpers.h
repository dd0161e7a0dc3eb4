#ifndef LV_GEOMETRY_IMAGE_HELPERS_H_INCLUDED
#define LV_GEOMETRY_IMAGE_HELPERS_H_INCLUDED

// New 8-bit grayscale images the engine makes from an image: a mask drawn
// from an outline, and a warped copy.  The caller owns the image returned
// and frees it with NObjectFree.

#include <NImage.h>
#include <opencv2/core/mat.hpp>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

// The image's size, 255 inside the outline scaled by scale (each point
// rounded half away from zero), 0 elsewhere; 8-connected edges, no
// sub-pixel shift.
HNImage ShapeToMask(HNImage hImage, const LVShape &outline, double scale);

// The image in grey, warped by the 2 x 3 matrix (source to destination,
// bilinear, 0 where the source lies outside).
HNImage WarpToGray(HNImage hImage, const cv::Mat &affine);

}

#endif
