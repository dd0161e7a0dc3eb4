/*
 * Locates the pupil and the iris in an eye image and stores each as a bounding square in the
 * record, with the share of angles at which an edge was met. The image is cleaned of highlights,
 * stretched and reduced to thin edges; a circle search proposes a circle, and a fit over polar
 * samples of the edges refines it. The pupil comes first because its centre and radius limit which
 * edges and radii are tried for the iris. Edge images are filtered in place, so copies are taken
 * at set points and the order of steps matters.
 */
#include "iris/IrisBoundaries.h"

#include "iris/IrisCircleSearch.h"
#include "iris/IrisEdges.h"
#include "iris/IrisHighlights.h"

#include "features/NERecordData.h"

#include <NGrayscaleImageStatistics.h>
#include <NScoped.hpp>

#include <cmath>

namespace Biometrics
{

namespace
{

// Hysteresis limits for the normalised and thinned gradient magnitudes, so they depend on the
// constants passed to those two steps.
constexpr float extractorLow = 0.12f;
constexpr float extractorHigh = 0.15f;

struct Fit
{
	NInt32 column, row, radius;
	float coverage;
};

// Boundary points per angle from the edges of the ring rFrom..rTo around
// (column, row); the points outside the eyelid sectors give the new centre
// and radius.  draw, when given, gets every such point as 128.
NResult FitBoundary(const IrisPixels &edges, NInt32 column, NInt32 row, NInt32 angles, NInt32 rFrom, NInt32 rTo,
	const IrisPixels *draw, Fit *pFit) noexcept
{
	const NInt32 radii = rTo - rFrom + 1;
	IrisArray<NByte> grid, flags;
	IrisArray<double> px, py;
	N_CHECK(grid.Alloc(static_cast<NSizeType>(radii) * angles));
	N_CHECK(flags.Alloc(static_cast<NSizeType>(angles)));
	N_CHECK(px.Alloc(static_cast<NSizeType>(angles)));
	N_CHECK(py.Alloc(static_cast<NSizeType>(angles)));
	N_CHECK(IrisPolarEdges(grid.Get(), angles, radii, edges, column, row, rFrom, rTo));
	NInt32 hits = 0;
	IrisBoundaryOffsets(grid.Get(), angles, radii, px.Get(), py.Get(), flags.Get(), rFrom, &hits);
	double sumX = 0, sumY = 0;
	NInt32 flagged = 0;
	for (NInt32 i = 0; i < angles; ++i)
	{
		// Angles without an edge take part as well: their points lie on the middle circle of the
		// ring and hold the fit near the starting circle.
		if (!flags[i]) continue;
		px[i] += column;
		py[i] += row;
		const NInt32 x = IrisRound(px[i]), y = IrisRound(py[i]);
		if (draw && draw->Inside(x, y)) draw->At(x, y) = 128;
		sumX += px[i];
		sumY += py[i];
		++flagged;
	}
	Fit fit = {column, row, (rFrom + rTo) / 2, static_cast<float>(hits) / static_cast<float>(angles)};
	if (flagged > 0)
	{
		fit.column = static_cast<NInt32>(sumX / flagged + 0.5);
		fit.row = static_cast<NInt32>(sumY / flagged + 0.5);
		// The radius is the mean distance to the new, rounded centre, so it needs a second pass
		// after the centre is known.
		double distance = 0;
		for (NInt32 i = 0; i < angles; ++i)
			if (flags[i]) distance += std::hypot(px[i] - fit.column, py[i] - fit.row);
		fit.radius = static_cast<NInt32>(distance / flagged + 0.5);
	}
	*pFit = fit;
	return N_OK;
}

// Centre (100, 80) with radius 30 gives a square from (70, 50) with sides of 60; the leading 1
// marks the boundary as present.
void SetBoundary(NEBoundarySquare &boundary, NInt32 column, NInt32 row, NInt32 radius) noexcept
{
	boundary = {1, column - radius, row - radius, 2 * radius, 2 * radius};
}

// The pixels handed back belong to the clone, so the caller must keep the clone alive while using
// them.
NResult Clone(HNImage hImage, NHalfMadeObject &clone, IrisPixels *pPixels) noexcept
{
	N_CHECK(NObjectClone(hImage, clone.Out()));
	return IrisPixelsOf(clone.Get(), pPixels);
}

} // namespace

// Replaces each odd row by the rounded mean of its even neighbours, so 10 and 13 give 12. Working
// in place is fine because only even rows are read. With an even height the last row has no row
// below and stays unchanged.
NResult IrisDeinterlace(HNImage hImage) noexcept
{
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	if (image.width < 2 || image.height < 2) return NSetError(N_E_ARGUMENT, "hImage is too small", "hImage");
	for (NInt32 y = 1; y < image.height - 1; y += 2)
	{
		const NByte *above = image.Row(y - 1), *below = image.Row(y + 1);
		NByte *row = image.Row(y);
		for (NInt32 x = 0; x < image.width; ++x) row[x] = static_cast<NByte>((above[x] + below[x] + 1) / 2);
	}
	return N_OK;
}

// Halves the hints when deinterlacing is on; values below 1 are left as they are, and 101 becomes
// 50.
void IrisSegmentHints(const IrisSegmentParameters &parameters, NInt32 hints[3]) noexcept
{
	hints[0] = parameters.Circle0;
	hints[1] = parameters.Circle1;
	hints[2] = parameters.Circle2;
	if (!parameters.Deinterlace) return;
	for (int i = 0; i < 3; ++i)
		if (hints[i] >= 1) hints[i] /= 2;
}

// Compares squared distances in 64 bits, both limits included. With radii 3 to 5, an offset of (3,
// 4) gives 25 and is kept, while (4, 4) gives 32 and is overwritten.
void IrisKeepAnnulus(const IrisPixels &image, NInt32 centreColumn, NInt32 centreRow, NInt32 rmin, NInt32 rmax,
	NByte value) noexcept
{
	const NInt64 lo = static_cast<NInt64>(rmin) * rmin, hi = static_cast<NInt64>(rmax) * rmax;
	for (NInt32 y = 0; y < image.height; ++y)
	{
		NByte *row = image.Row(y);
		for (NInt32 x = 0; x < image.width; ++x)
		{
			const NInt64 dx = x - centreColumn, dy = y - centreRow, d2 = dx * dx + dy * dy;
			if (d2 < lo || d2 > hi) row[x] = value;
		}
	}
}

void IrisKeepRadialEdges(const IrisPixels &edges, const float *direction, NInt32 centreColumn, NInt32 centreRow,
	float tolerance) noexcept
{
	for (NInt32 y = 0; y < edges.height; ++y)
	{
		NByte *row = edges.Row(y);
		for (NInt32 x = 0; x < edges.width; ++x)
		{
			if (!row[x]) continue;
			// Rows grow downwards, so the row difference is flipped to make angles run
			// counterclockwise. Adding pi to negative ones folds opposite directions together:
			// -135 degrees becomes 45, comparable with an orientation in degrees.
			double a = std::atan2(static_cast<double>(centreRow - y), static_cast<double>(x - centreColumn));
			if (a < 0) a += M_PI;
			const double degrees = a * 180.0 / M_PI;
			// Not wrapped: orientations near 0 and near 180 count as far apart.
			if (std::fabs(degrees - direction[static_cast<NSizeType>(y) * edges.width + x]) > tolerance) row[x] = 0;
		}
	}
}

// Keeps an edge at or right of the centre column only if gx is not negative, and left of it only
// if gx is not positive; a zero gx passes on both sides.
void IrisKeepOutwardEdges(const IrisPixels &edges, const float *gx, NInt32 centreColumn) noexcept
{
	for (NInt32 y = 0; y < edges.height; ++y)
	{
		NByte *row = edges.Row(y);
		for (NInt32 x = 0; x < edges.width; ++x)
		{
			const float g = gx[static_cast<NSizeType>(y) * edges.width + x];
			if (row[x] && ((x >= centreColumn && g < 0) || (x < centreColumn && g > 0))) row[x] = 0;
		}
	}
}

// Unrolls a ring of the edge image into a grid with one row per radius and one column per angle.
// Only set cells are written, so the grid must be zero on entry; samples outside the image are
// left unwritten.
NResult IrisPolarEdges(NByte *grid, NInt32 angles, NInt32 radii, const IrisPixels &edges, NInt32 centreColumn,
	NInt32 centreRow, NInt32 rFrom, NInt32 rTo) noexcept
{
	if (rTo - rFrom + 1 != radii) return N_E_ARGUMENT;
	for (NInt32 r = rFrom; r <= rTo; ++r)
	{
		NByte *gridRow = grid + static_cast<NSizeType>(r - rFrom) * angles;
		for (NInt32 i = 0; i < angles; ++i)
		{
			const double theta = 2 * M_PI * i / angles;
			const NInt32 x = centreColumn + IrisRound(r * std::cos(theta)), y = centreRow + IrisRound(-r * std::sin(theta));
			if (edges.Inside(x, y) && edges.At(x, y)) gridRow[i] = 255;
		}
	}
	return N_OK;
}

// Looks in each column for the edge nearest the middle row n, stepping both ways at once and
// trying the smaller radius first. radii must be odd, since rows up to 2n are read; both rings
// fitted here are of the form 2n + 1.
void IrisBoundaryOffsets(const NByte *grid, NInt32 angles, NInt32 radii, double *px, double *py, NByte *flags,
	NInt32 rFrom, NInt32 *pHits) noexcept
{
	const NInt32 n = radii / 2;
	auto set = [&](NInt32 row, NInt32 i) { return grid[static_cast<NSizeType>(row) * angles + i] != 0; };
	// The run of set cells from row on, down to row 2n.
	auto runFrom = [&](NInt32 row, NInt32 i) {
		NInt32 k = 0;
		while (row + k <= 2 * n && set(row + k, i)) ++k;
		return k;
	};
	NInt32 hits = 0;
	for (NInt32 i = 0; i < angles; ++i)
	{
		NInt32 offset = 0;
		for (NInt32 j = 0; j <= n; ++j)
		{
			if (set(n - j, i))
			{
				offset = -(j + runFrom(n + j, i));
				++hits;
				break;
			}
			if (set(n + j, i))
			{
				// The offset passes the whole run of set cells: with n = 10 and rows 13 and 14
				// set, j is 3, the run is 2 and the offset is 5.
				offset = j + runFrom(n + j, i);
				++hits;
				break;
			}
		}
		const double radius = rFrom + n + offset;
		const double angle = 360.0 * i / angles, theta = angle * M_PI / 180.0;
		px[i] = radius * std::cos(theta);
		py[i] = -radius * std::sin(theta);
		// Angles strictly inside 60 to 120 and 240 to 300 degrees are left out of the fit, yet
		// their edges still count as hits. With 180 angles, 30 is kept and 31 to 59 are dropped.
		flags[i] = (angle > 60 && angle < 120) || (angle > 240 && angle < 300) ? 0 : 1;
	}
	*pHits = hits;
}

NResult IrisFindBoundaries(HNImage hImage, HNImage, NEExtractionDetails *pDetails, HNERecord hRecord,
	const IrisSegmentParameters *pSegmentParameters) noexcept
{
	if (!pDetails) return NSetErrorArgNull("pDetails");
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	N_CHECK_NULL(pSegmentParameters);
	const IrisSegmentParameters &parameters = *pSegmentParameters;
	NERecordData &record = IrisRecordOf(hRecord);
	// Cleared first because a search that finds no circle returns N_OK: callers must look at
	// present, not only at the result. If just the iris search fails, the pupil stays stored.
	record.pupilBoundary.present = 0;
	record.irisBoundary.present = 0;

	IrisPixels input, W, G, E;
	N_CHECK(IrisPixelsOf(hImage, &input));
	NHalfMadeObject w, g, e;
	N_CHECK(Clone(hImage, w, &W));
	N_CHECK(IrisFillHighlightsExtractor(input, W));
	NByte range = 0;
	N_CHECK(NGrayscaleImageFindRange(w.Get(), &range));
	if (range > 0) N_CHECK(NGrayscaleImageStretchInPlace(w.Get()));
	// Taken before w is turned into an edge image, so that g keeps the grey values for the circle
	// searches.
	N_CHECK(Clone(w.Get(), g, &G));

	IrisExtractorGradients gradients;
	N_CHECK(IrisExtractorGradient(w.Get(), gradients));
	N_CHECK(IrisNormalizeMagnitudeGamma(w.Get(), gradients.magnitude.Get(), 1.2f));
	N_CHECK(IrisNonMaximumSuppressionF(w.Get(), gradients.magnitude.Get(), gradients.direction.Get(), 1.3f));
	N_CHECK(IrisHysteresisF(w.Get(), gradients.magnitude.Get(), extractorLow, extractorHigh));
	// The iris needs edges that the pupil steps erase from W, so a full copy is set aside here.
	N_CHECK(Clone(w.Get(), e, &E));
	const float *rawAngle = gradients.rawAngle.Get(), *direction = gradients.direction.Get();

	NInt32 hints[3];
	IrisSegmentHints(parameters, hints);
	IrisCircle pupil;
	N_CHECK(IrisCircleSearch(&pupil, g.Get(), w.Get(), rawAngle, direction, parameters.InnerBoundaryFrom,
		parameters.InnerBoundaryTo, false, hints[2], hints[1], hints[0], false));
	if (pupil.radius < 0) return N_OK;
	if (parameters.PreciseInnerBoundary)
	{
		const float leave = parameters.PibLeavePercent;
		const NInt32 r = pupil.radius;
		// A share of 0.2 and a radius of 40 limit the second search to radii 32 to 48.
		const NInt32 lo = static_cast<NInt32>(0.5f + r * (1 - leave)), hi = static_cast<NInt32>(0.5f + r * (leave + 1));
		IrisKeepAnnulus(W, pupil.column, pupil.row, lo, hi, 0);
		IrisKeepRadialEdges(W, direction, pupil.column, pupil.row, 30);
		N_CHECK(IrisCircleSearch(&pupil, g.Get(), w.Get(), rawAngle, direction, lo, hi, true, pupil.column, pupil.row,
			r / 2, true));
		if (pupil.radius < 0) return N_OK;
	}
	Fit inner;
	// The ring 0 to 2 * radius puts the circle found on the middle row of the grid, where the edge
	// search starts.
	N_CHECK(FitBoundary(W, pupil.column, pupil.row, 180, 0, 2 * pupil.radius, &E, &inner));
	pDetails->innerBoundaryCoverage = inner.coverage;
	SetBoundary(record.pupilBoundary, inner.column, inner.row, inner.radius);

	const NInt32 r = inner.radius;
	// For r = 40 and an upper limit of 150, edges from 48 to 165 pixels from the pupil centre
	// remain, which removes the pupil's own edge.
	IrisKeepAnnulus(E, inner.column, inner.row, static_cast<NInt32>(1.2 * r + 0.5),
		static_cast<NInt32>(1.1 * parameters.OuterBoundaryTo + 0.5), 0);
	IrisKeepRadialEdges(E, direction, inner.column, inner.row, 30);
	IrisKeepOutwardEdges(E, gradients.gx.Get(), inner.column);
	IrisCircle iris;
	{
		NHalfMadeObject pass;
		IrisPixels P;
		// The first search gets its own copy, so the second starts from the filtered edges
		// whatever the search does to its pixels.
		N_CHECK(Clone(e.Get(), pass, &P));
		const NInt32 from = static_cast<NInt32>(1.5 * r + 0.5);
		N_CHECK(IrisCircleSearch(&iris, g.Get(), pass.Get(), rawAngle, direction,
			from > parameters.OuterBoundaryFrom ? from : parameters.OuterBoundaryFrom, parameters.OuterBoundaryTo, true,
			inner.column, inner.row, r / 2, true));
		if (iris.radius < 0) return N_OK;
	}
	NHalfMadeObject pass;
	IrisPixels P;
	N_CHECK(Clone(e.Get(), pass, &P));
	const NInt32 R = iris.radius;
	// The second search is narrowed to a quarter either side of the first radius, so 100 gives 75
	// to 125. The edges are cut round the iris circle just found, but the search is still given
	// the pupil's centre.
	const NInt32 lo = static_cast<NInt32>(0.75 * R + 0.5), hi = static_cast<NInt32>(1.25 * R + 0.5);
	IrisKeepAnnulus(P, iris.column, iris.row, lo, hi, 0);
	N_CHECK(IrisCircleSearch(&iris, g.Get(), pass.Get(), rawAngle, direction, lo, hi, true, inner.column, inner.row,
		r / 3, true));
	if (iris.radius < 0) return N_OK;
	// A radius of 100 gives the ring 50 to 150, again with the found circle in the middle.
	const NInt32 h = iris.radius / 2;
	Fit outer;
	N_CHECK(FitBoundary(P, iris.column, iris.row, 360, iris.radius - h, iris.radius + h, nullptr, &outer));
	pDetails->outerBoundaryCoverage = outer.coverage;
	SetBoundary(record.irisBoundary, outer.column, outer.row, outer.radius);
	return N_OK;
}

}
