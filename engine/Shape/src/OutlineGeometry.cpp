#include <OutlineGeometry.hpp>

#include <NExceptions.hpp>

#include "geometry/Similarity.h"

namespace Tessivar::Lumivane::Internal
{

// The engine's own box placement, over the aggregation's rectangle record.
void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult)
{
	if (!pResult) ThrowArgumentNullException(u"pResult");
	const MinAreaRect placed = TransformBoxSimilarity(angle, centreX, centreY, scale, shiftX, shiftY,
		{rect.centreX, rect.centreY, rect.width, rect.height, rect.angle});
	*pResult = {placed.centerX, placed.centerY, placed.width, placed.height, placed.angle};
}

}
