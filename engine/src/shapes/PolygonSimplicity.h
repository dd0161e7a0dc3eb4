#ifndef LV_POLYGON_SIMPLICITY_H_INCLUDED
#define LV_POLYGON_SIMPLICITY_H_INCLUDED

// Whether a closed outline is a simple polygon.  The tests are exact in
// their order and tolerance, because stored outlines were judged by them.

#include <LVTypes.h>
#include <cstddef>

namespace Tessivar::Lumivane::Internal
{

// Two values closer than this count as equal.
inline constexpr NDouble geometryEpsilon = 2.220446049250313e-16;

enum class LineRelation
{
	Crossing = 0,
	Parallel = 1,
	Coinciding = 2,
};

enum class SegmentRelation
{
	ParallelApart = 0,     // parallel lines, never meeting
	CrossingOutside = 1,   // the lines cross outside one of the segments
	Crossing = 2,          // the segments meet in a point
	CollinearApart = 3,    // on one line, without overlap
	CollinearOverlap = 4,  // on one line, overlapping or touching
};

// The lines through a1-a2 and b1-b2; *pCrossing receives their crossing
// point when they cross.
LineRelation LineIntersection(const NPointD &a1, const NPointD &a2, const NPointD &b1, const NPointD &b2,
	NPointD *pCrossing) noexcept;

// Segment a1-a2 against segment b1-b2 (ranges include their ends).
SegmentRelation SegmentIntersection(const NPointD &a1, const NPointD &a2, const NPointD &b1, const NPointD &b2) noexcept;

// More than two points, no coinciding neighbours, no spike that goes out and
// straight back, and no two non-adjacent edges that meet or touch.
bool IsSimplePolygon(const NPointD *arPoints, size_t count) noexcept;

}

#endif
