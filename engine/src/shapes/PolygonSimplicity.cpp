/*
 * Tests a closed polygon for repeated vertices and for edges that touch or cross. IsSimplePolygon
 * first compares nearby vertices, then hands pairs of non-neighbouring edges to
 * SegmentIntersection. That asks LineIntersection how the unbounded lines lie and narrows the
 * answer to the segments.
 */
#include "shapes/PolygonSimplicity.h"

#include <algorithm>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

bool Coincide(const NPointD &p, const NPointD &q) noexcept
{
	return std::fabs(p.X - q.X) < geometryEpsilon && std::fabs(p.Y - q.Y) < geometryEpsilon;
}

bool Within(NDouble value, NDouble end1, NDouble end2) noexcept
{
	return value >= std::min(end1, end2) && value <= std::max(end1, end2);
}

}

LineRelation LineIntersection(const NPointD &a1, const NPointD &a2, const NPointD &b1, const NPointD &b2,
	NPointD *pCrossing) noexcept
{
	const NDouble x1 = a1.X, y1 = a1.Y, x2 = a2.X, y2 = a2.Y;
	const NDouble x3 = b1.X, y3 = b1.Y, x4 = b2.X, y4 = b2.Y;
	// Near zero when the lines are parallel. For (0, 0)-(2, 2) and (0, 2)-(2, 0), d, nx and ny are
	// all -8, so the crossing is (1, 1).
	const NDouble d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
	const NDouble nx = (x1 * y2 - y1 * x2) * (x3 - x4) - (x1 - x2) * (x3 * y4 - y3 * x4);
	const NDouble ny = (x1 * y2 - y1 * x2) * (y3 - y4) - (y1 - y2) * (x3 * y4 - y3 * x4);
	if (std::fabs(d) >= geometryEpsilon)
	{
		*pCrossing = {nx / d, ny / d};
		return LineRelation::Crossing;
	}
	if (std::fabs(nx) < geometryEpsilon && std::fabs(ny) < geometryEpsilon) return LineRelation::Coinciding;
	return LineRelation::Parallel;
}

SegmentRelation SegmentIntersection(const NPointD &a1, const NPointD &a2, const NPointD &b1, const NPointD &b2) noexcept
{
	NPointD crossing{};
	switch (LineIntersection(a1, a2, b1, b2, &crossing))
	{
	case LineRelation::Parallel:
		return SegmentRelation::ParallelApart;
	case LineRelation::Crossing:
		// The ends count as inside, so segments that just touch are a crossing.
		if (!Within(crossing.X, a1.X, a2.X) || !Within(crossing.Y, a1.Y, a2.Y) || !Within(crossing.X, b1.X, b2.X) ||
			!Within(crossing.Y, b1.Y, b2.Y))
			return SegmentRelation::CrossingOutside;
		return SegmentRelation::Crossing;
	case LineRelation::Coinciding:
		break;
	}
	// Project on the axis along which a extends further.
	const bool alongY = std::fabs(a1.X - a2.X) <= std::fabs(a1.Y - a2.Y);
	const NDouble a1v = alongY ? a1.Y : a1.X, a2v = alongY ? a2.Y : a2.X;
	const NDouble b1v = alongY ? b1.Y : b1.X, b2v = alongY ? b2.Y : b2.X;
	// Strict comparisons: spans 0 to 2 and 2 to 5 share an end and overlap, 0 to 2 and 3 to 5 are
	// apart.
	if (std::max(a1v, a2v) < std::min(b1v, b2v) || std::max(b1v, b2v) < std::min(a1v, a2v))
		return SegmentRelation::CollinearApart;
	return SegmentRelation::CollinearOverlap;
}

bool IsSimplePolygon(const NPointD *p, size_t n) noexcept
{
	if (n <= 2) return false;
	if (Coincide(p[n - 1], p[0])) return false;
	for (size_t i = 1; i < n; ++i)
		if (Coincide(p[i - 1], p[i])) return false;
	// Points two apart must differ too, or the outline runs out and straight back along one edge;
	// these are the two pairs that wrap round the end.
	if (Coincide(p[0], p[n - 2]) || Coincide(p[1], p[n - 1])) return false;
	for (size_t i = 0; i + 2 < n; ++i)
		if (Coincide(p[i], p[i + 2])) return false;
	// Edge i runs from p[i - 1] to p[i]; edge 0 is the closing edge, which is
	// never tested against its neighbour, edge n - 1.
	auto edgeStart = [&](size_t i) -> const NPointD & { return p[i == 0 ? n - 1 : i - 1]; };
	for (size_t i = 0; i + 2 < n; ++i)
	{
		// Neighbouring edges share a vertex and would count as crossing, so j starts at i + 2 and
		// edge 0 stops before n - 1. Four points leave the pairs (0, 2) and (1, 3).
		const size_t lastJ = i == 0 ? n - 2 : n - 1;
		for (size_t j = i + 2; j <= lastJ; ++j)
		{
			const SegmentRelation relation = SegmentIntersection(edgeStart(i), p[i], edgeStart(j), p[j]);
			if (relation == SegmentRelation::Crossing || relation == SegmentRelation::CollinearOverlap) return false;
		}
	}
	return true;
}

}
