#ifndef IRIS_CIRCLE_SEARCH_H_INCLUDED
#define IRIS_CIRCLE_SEARCH_H_INCLUDED

// The circular Hough search of the iris extractor: edge pixels vote toward
// the dark side of their gradient, within 5 degrees of it, at half
// resolution and every second radius; votes are weighted by a prior around
// a hinted centre.  The coarse form drops lopsided support and prefers,
// among strong peaks, the circle with the clearly darker interior; the
// refine form drops near-horizontal edges and takes the single peak.

#include "iris/IrisWork.h"

namespace Biometrics
{

// A circle in pixels of the working image; all -1 when none was found.
struct IrisCircle
{
	NInt32 radius;
	NInt32 row;
	NInt32 column;
};

// rawAngle: radians (-pi, pi]; direction: degrees [0, 180).  Hint and
// tolerance -1 mean none.  The refine form clears the edges it drops.
NResult IrisCircleSearch(IrisCircle *pResult, HNImage hGreyImage, HNImage hEdgeImage, const float *rawAngle,
	const float *direction, NInt32 rmin, NInt32 rmax, bool smooth, NInt32 hintColumn, NInt32 hintRow,
	NInt32 tolerance, bool refine) noexcept;

// 3-tap sums along rows, columns and slices inside the hint window.
NResult IrisSmoothAccumulator(NInt32 *volume, NInt32 slices, NInt32 rows, NInt32 columns, NInt32 hintColumn,
	NInt32 hintRow, NInt32 tolerance) noexcept;

// The median grey level (1..256, 0 for too few pixels) of a disc.
NInt32 IrisDiscMedian(const IrisPixels &grey, NInt32 row, NInt32 column, NInt32 radius) noexcept;
// The median rule over a 256-bin histogram of n values.
NInt32 IrisHistogramMedian(const NInt32 *histogram, NInt32 n) noexcept;

}

#endif
