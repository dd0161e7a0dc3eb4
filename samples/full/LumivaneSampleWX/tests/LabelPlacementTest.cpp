/*
 * Runs label placement on tables of rectangles and checks each result twice: against the exact
 * rectangles expected, and against the general rule that labels lie inside the picture and apart.
 * Each table entry becomes a test of its own name. The order within a list matters, since an
 * earlier label keeps its place and a later one yields to it.
 */
#include "LabelPlacement.h"
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace LabelPlacementCases
{

using namespace Tessivar::Samples;

namespace
{

struct PlacementCase
{
	const char *name;
	std::vector<wxRect> wanted;
	std::vector<wxRect> placed;
};

void PrintTo(const PlacementCase &placement, std::ostream *pOut)
{
	*pOut << placement.name;
}

// Labels in a picture of 200 x 100.
const wxRect Picture(0, 0, 200, 100);

// Stacked labels touch without overlapping: 40 + 12 gives 52, then 52 + 12 gives 64. At the foot,
// going down from 86 would end at 110, past the height of 100, so the second label goes up to 86 -
// 12 = 74.
const PlacementCase placementCases[] = {
	{"ApartStayPut", {{10, 10, 40, 12}, {100, 50, 40, 12}}, {{10, 10, 40, 12}, {100, 50, 40, 12}}},
	{"OnOneSpotStackDown", {{80, 40, 40, 12}, {80, 40, 40, 12}, {75, 45, 50, 12}},
		{{80, 40, 40, 12}, {80, 52, 40, 12}, {75, 64, 50, 12}}},
	{"AtTheFootStackUp", {{80, 86, 40, 12}, {80, 86, 40, 12}}, {{80, 86, 40, 12}, {80, 74, 40, 12}}},
	{"OverTheEdgeComeInside", {{-10, -5, 40, 12}, {180, 95, 40, 12}}, {{0, 0, 40, 12}, {160, 88, 40, 12}}},
	{"PastOneOnlyToMeetAnother", {{80, 40, 40, 12}, {80, 52, 40, 12}, {80, 40, 40, 12}},
		{{80, 40, 40, 12}, {80, 52, 40, 12}, {80, 64, 40, 12}}},
};

class LabelPlacementTest : public testing::TestWithParam<PlacementCase>
{
};

// Each label where it wants to be, kept inside the picture, moved clear of
// those placed before it: none overlaps another.
TEST_P(LabelPlacementTest, NoLabelCoversAnother)
{
	const PlacementCase &placement = GetParam();
	const std::vector<wxRect> placed = PlaceLabels(placement.wanted, Picture);
	EXPECT_EQ(placed, placement.placed);
	for (size_t i = 0; i < placed.size(); ++i)
	{
		EXPECT_TRUE(Picture.Contains(placed[i])) << i;
		for (size_t j = 0; j < i; ++j) EXPECT_FALSE(placed[i].Intersects(placed[j])) << i << " and " << j;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelPlacementTest, testing::ValuesIn(placementCases),
	[](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

}

}
