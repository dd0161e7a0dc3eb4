#ifndef IRIS_BOUNDARIES_H_INCLUDED
#define IRIS_BOUNDARIES_H_INCLUDED

// Localisation of the pupil (inner) and iris (outer) boundaries of an eye
// image for the iris extractor: a coarse pupil search, a precise one on
// the edges of an annulus around it, a fit to the per-angle
// boundary points, then two iris passes on the outward edges around the
// pupil.  Boundaries are written into the iris record as bounding squares.

#include "iris/IrisWork.h"

#include <NERecord.h>

namespace Biometrics
{

struct IrisPoint
{
	NInt32 x, y;
};

// The extraction details, as far as the boundary stages fill them.
struct NEExtractionDetails
{
	NInt32 innerBoundaryAvailable;
	IrisPoint innerBoundaryPoints[32];
	NInt32 outerBoundaryAvailable;
	IrisPoint outerBoundaryPoints[32];
	float innerBoundaryCoverage;
	float outerBoundaryCoverage;
	float outerContourRoughness;
	float innerContourRoughness;
	float contourDifference;
	float radiusRatio;
	float irisPupilContrast;
	float scleraIrisContrast;
	float irisGreyLevel;
	float further[7];
	float outerMeanRadius;
};

// Odd rows (not the last one of an even height) become the rounded mean of
// the rows beside them.  Images below 2 x 2 are refused with -10.
NResult IrisDeinterlace(HNImage hImage) noexcept;

// The hints Circle0..Circle2 the search uses: with deinterlacing the ones
// of 1 or more are halved.
void IrisSegmentHints(const IrisSegmentParameters &parameters, NInt32 hints[3]) noexcept;

// hMask is not used.  No circle found is no failure: the record's boundary
// flags stay 0.
NResult IrisFindBoundaries(HNImage hImage, HNImage hMask, NEExtractionDetails *pDetails, HNERecord hRecord,
	const IrisSegmentParameters *pSegmentParameters) noexcept;

// Edge filters, in place.
void IrisKeepAnnulus(const IrisPixels &image, NInt32 centreColumn, NInt32 centreRow, NInt32 rmin, NInt32 rmax,
	NByte value) noexcept;
void IrisKeepRadialEdges(const IrisPixels &edges, const float *direction, NInt32 centreColumn, NInt32 centreRow,
	float tolerance) noexcept;
void IrisKeepOutwardEdges(const IrisPixels &edges, const float *gx, NInt32 centreColumn) noexcept;

// grid: radii rows x angles columns, zeroed; fails with -10 (unrecorded)
// when rTo - rFrom + 1 is not radii.
NResult IrisPolarEdges(NByte *grid, NInt32 angles, NInt32 radii, const IrisPixels &edges, NInt32 centreColumn,
	NInt32 centreRow, NInt32 rFrom, NInt32 rTo) noexcept;
void IrisBoundaryOffsets(const NByte *grid, NInt32 angles, NInt32 radii, double *px, double *py, NByte *flags,
	NInt32 rFrom, NInt32 *pHits) noexcept;

}

#endif
