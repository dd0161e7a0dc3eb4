#ifndef OUTLINE_GEOMETRY_HPP_INCLUDED
#define OUTLINE_GEOMETRY_HPP_INCLUDED

// The placement of a learned outline's rectangle in a test image.

#include <ModelAccess.hpp>

namespace Tessivar::Lumivane::Internal
{

// Places rect with the similarity that rotates by angle about (centreX,
// centreY), scales by scale and shifts by (shiftX, shiftY), the one box
// placement (the engine's TransformBoxSimilarity too): the centre is mapped through
// the single-precision matrix, the sides scaled, the angle turned and
// brought back into [0, 2 pi).
void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult);

}

#endif
