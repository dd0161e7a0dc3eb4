#ifndef OUTLINE_GEOMETRY_HPP_INCLUDED
#define OUTLINE_GEOMETRY_HPP_INCLUDED

// The placement of a learned outline's rectangle in a test image.

#include <ModelAccess.hpp>

namespace Tessivar::Lumivane::Internal
{

// Places rect with the similarity that rotates by angle about (centreX,
// centreY), scales by scale and shifts by (shiftX, shiftY), through a
// single-precision matrix as the keypoint matcher's transforms are: the
// centre is mapped, the sides scaled, the angle turned and brought back
// into [0, 2 pi).
void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult);

}

#endif
