/*
 * Checks each outline twice, once through IsSimplePolygon on the raw points and once through
 * LVShapeIsValid on a shape built from the same points, so both paths must agree on one verdict. A
 * second table pins how two segments relate, and the last checks treat the same kind of input as
 * unbounded lines.
 */
#include "EngineTestSupport.h"
#include "shapes/PolygonSimplicity.h"

namespace ShapeValidityCases
{

using namespace Tessivar::Lumivane::Internal;

TEST(ShapeValidityTest, Outlines)
{
	// 1e-16 is smaller than 2^-52 (about 2.2e-16), so the last point of the case that uses it
	// counts as equal to the first one, (0, 0).
	const double tiny = 1e-16;
	const struct
	{
		const char *name;
		std::vector<NPointD> points;
		bool valid;
	} cases[] = {
		{"triangle", {{0, 0}, {4, 0}, {0, 3}}, true},
		// With three points no pair of edges is tested.
		{"collinear triangle", {{0, 0}, {1, 1}, {2, 2}}, true},
		{"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
		{"concave arrow", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, true},
		{"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
		{"vertex on a non-adjacent edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, false},
		{"vertex touching the closing edge", {{0, 0}, {10, 0}, {0, 5}, {5, 5}, {0, 10}}, false},
		{"collinear overlapping edges", {{0, 0}, {10, 0}, {10, 5}, {4, 0}, {2, 0}, {0, 5}}, false},
		{"no points", {}, false},
		{"two points", {{0, 0}, {1, 1}}, false},
		{"repeated neighbour", {{0, 0}, {4, 0}, {4, 0}, {0, 3}}, false},
		{"first equals last", {{0, 0}, {4, 0}, {0, 3}, {0, 0}}, false},
		// Differences below 2^-52 count as none.
		{"closing neighbours closer than epsilon", {{0, 0}, {4, 0}, {0, 3}, {tiny, tiny}}, false},
		{"spike out and back", {{0, 0}, {4, 0}, {8, 0}, {4, 0}, {0, 3}}, false},
		{"spike across the start", {{0, 0}, {4, 4}, {8, 0}, {4, -4}, {0, 0.5}, {4, 4}}, false},
		{"pentagon", {{0, 0}, {4, -1}, {6, 3}, {3, 6}, {-1, 3}}, true},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(IsSimplePolygon(c.points.data(), c.points.size()), c.valid) << c.name;
		EngineTest::Handle shape(EngineTest::MakeShape(c.points));
		// Starts at a value that is neither NTrue nor NFalse, so a call that wrote nothing would
		// fail the comparison below.
		NBool isValid = -1;
		EXPECT_EQ(LVShapeIsValid(shape, &isValid), N_OK);
		EXPECT_EQ(isValid, c.valid ? NTrue : NFalse) << c.name;
	}
}

TEST(ShapeValidityTest, SegmentRelations)
{
	const struct
	{
		NPointD a1, a2, b1, b2;
		// CrossingOutside means the lines meet but the segments do not: in the third case the
		// lines meet at (5, 0), while the second segment starts at y = 1.
		SegmentRelation expected;
	} cases[] = {
		{{0, 0}, {10, 10}, {0, 10}, {10, 0}, SegmentRelation::Crossing},
		{{0, 0}, {10, 0}, {5, 0}, {5, 5}, SegmentRelation::Crossing},  // touching at an end counts
		{{0, 0}, {10, 0}, {5, 1}, {5, 5}, SegmentRelation::CrossingOutside},
		{{0, 0}, {10, 0}, {0, 1}, {10, 1}, SegmentRelation::ParallelApart},
		{{0, 0}, {10, 0}, {11, 0}, {20, 0}, SegmentRelation::CollinearApart},
		{{0, 0}, {10, 0}, {10, 0}, {20, 0}, SegmentRelation::CollinearOverlap},
		{{0, 0}, {0, 10}, {0, 5}, {0, 20}, SegmentRelation::CollinearOverlap},
		{{0, 0}, {0, 10}, {0, 11}, {0, 20}, SegmentRelation::CollinearApart},
	};
	for (const auto &c : cases)
		EXPECT_EQ(SegmentIntersection(c.a1, c.a2, c.b1, c.b2), c.expected) << c.a1 << c.a2 << c.b1 << c.b2;

	NPointD crossing{};
	EXPECT_EQ(LineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, &crossing), LineRelation::Crossing);
	EXPECT_EQ(crossing, (NPointD{5, 5}));
	// As segments these two lie apart, but the lines through them are both y = x, hence
	// Coinciding.
	EXPECT_EQ(LineIntersection({0, 0}, {1, 1}, {2, 2}, {3, 3}, &crossing), LineRelation::Coinciding);
	// y = x and y = x + 1 have the same slope and no common point.
	EXPECT_EQ(LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2}, &crossing), LineRelation::Parallel);
}

} // namespace ShapeValidityCases
