#ifndef IRIS_UNWRAP_H_INCLUDED
#define IRIS_UNWRAP_H_INCLUDED

// The iris ring mapped onto a rectangle of W angular by H radial cells (row
// 0 next to the pupil) with a mask of the cells that hold no usable iris
// (255).  Circles: rays through the pupil centre; contours: every pixel of
// the ring splatted into its neighbouring cells, with grey-level statistics
// of pupil, iris and sclera on the way.

#include "iris/IrisContour.h"

#include "features/NERecordData.h"

namespace Biometrics
{

// W must be even (-10): every ray fills two opposite columns.  A vertical
// ray (W / 2 odd) fails with -1.  hMask may be NULL.
NResult IrisUnwrapCircles(HNImage hImage, HNImage hMask, const NEBoundarySquare &pupil, const NEBoundarySquare &iris, NInt32 W,
	NInt32 H, NByte *pImage, NByte *pMask) noexcept;

// hMask and the three statistics may be NULL; pMaskedCount gets the number
// of masked cells.
NResult IrisUnwrapContours(HNImage hImage, HNImage hStatsImage, HNImage hMask, const IrisContourModel &model, NInt32 W,
	NInt32 H, NByte *pImage, NByte *pMask, NInt32 *pIrisPupilContrast, NInt32 *pScleraIrisContrast,
	NInt32 *pIrisLevels, NInt32 *pMaskedCount) noexcept;

// The first bin at which the cumulative count reaches half the total.
NInt32 IrisHistogramMedian(const NInt32 *histogram) noexcept;

}

#endif
