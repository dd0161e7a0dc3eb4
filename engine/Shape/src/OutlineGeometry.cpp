/*
 * Places a rectangle by a similarity transform: the centre goes through the affine map, the sides
 * are multiplied by the scale, and the angles are added and wrapped.
 */
#include <OutlineGeometry.hpp>

#include <NExceptions.hpp>

#include "SimilarityTransform.h"

namespace Tessivar::Lumivane::Internal
{

// The engine's own box placement, over the aggregation's rectangle record.
void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult)
{
	if (!pResult) ThrowArgumentNullException(u"pResult");
	const SimilarityAffine f = ForwardSimilarity(angle, centreX, centreY, scale, shiftX, shiftY);
	// Filling a local first lets pResult point to rect itself.
	OutlineRect placed;
	f.Apply(rect.centreX, rect.centreY, &placed.centreX, &placed.centreY);
	placed.width = scale * rect.width;
	placed.height = scale * rect.height;
	placed.angle = WrapAngle(angle + rect.angle);
	*pResult = placed;
}

}
