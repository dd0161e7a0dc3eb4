#include <LabelPlacement.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace LabelPlacementCases
{

using namespace Tessivar::Samples;

namespace
{

struct PlacementCase
{
	const char *name;
	wxRect picture;
	std::vector<wxRect> wanted;
	std::vector<wxRect> placed;
};

void PrintTo(const PlacementCase &placement, std::ostream *pOut)
{
	*pOut << placement.name;
}

// Labels in a picture of 200 x 100, unless a case says otherwise.
const wxRect Picture(0, 0, 200, 100);

const PlacementCase placementCases[] = {
	{"ApartStayPut", Picture, {{10, 10, 40, 12}, {100, 50, 40, 12}}, {{10, 10, 40, 12}, {100, 50, 40, 12}}},
	{"OnOneSpotTheNearestFreePlaceDownFirst", Picture, {{80, 40, 40, 12}, {80, 40, 40, 12}, {75, 45, 50, 12}},
		{{80, 40, 40, 12}, {80, 52, 40, 12}, {75, 28, 50, 12}}},
	{"AtTheFootStackUp", Picture, {{80, 86, 40, 12}, {80, 86, 40, 12}}, {{80, 86, 40, 12}, {80, 74, 40, 12}}},
	{"OverTheEdgeComeInside", Picture, {{-10, -5, 40, 12}, {180, 95, 40, 12}}, {{0, 0, 40, 12}, {160, 88, 40, 12}}},
	{"PastOneToTheNearestSideOfAnother", Picture, {{80, 40, 40, 12}, {80, 52, 40, 12}, {80, 40, 40, 12}},
		{{80, 40, 40, 12}, {80, 52, 40, 12}, {80, 28, 40, 12}}},
	// Neither below nor above: beside, right first.
	{"AColumnFullGoesSideways", wxRect(0, 0, 200, 30), {{80, 9, 40, 12}, {80, 9, 40, 12}, {80, 9, 40, 12}},
		{{80, 9, 40, 12}, {120, 9, 40, 12}, {40, 9, 40, 12}}},
	// A label wider than the picture starts at its left edge, and one
	// taller at its top, wherever it wanted to be.
	{"WiderThanThePictureAtItsLeftEdge", Picture, {{-30, 40, 260, 12}, {50, 40, 260, 12}},
		{{0, 40, 260, 12}, {0, 52, 260, 12}}},
	{"TallerThanThePictureAtItsTop", wxRect(10, 20, 200, 8), {{40, 25, 40, 12}}, {{40, 20, 40, 12}}},
	// A picture of a label's size has room for one: the others share it.
	{"NoRoomShareIt", wxRect(5, 5, 40, 12), {{0, 0, 40, 12}, {9, 9, 40, 12}}, {{5, 5, 40, 12}, {5, 5, 40, 12}}},
	// The picture need not start at the origin.
	{"BoundsAway", wxRect(100, 100, 100, 30), {{90, 110, 40, 12}, {90, 110, 40, 12}},
		{{100, 110, 40, 12}, {140, 110, 40, 12}}},
	// Labels stacked about one spot would leave room on either side that
	// fits none: the crowd goes into columns about the spot.
	{"ACrowdInColumns", wxRect(0, 0, 100, 36),
		{{30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 30, 12}},
		{{9, 0, 40, 12}, {9, 12, 40, 12}, {9, 24, 40, 12}, {49, 0, 40, 12}, {54, 12, 30, 12}}},
};

class LabelPlacementTest : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(LabelPlacementTest, EachLabelWhereTheCaseSays)
{
	const PlacementCase &placement = GetParam();
	EXPECT_EQ(PlaceLabels(placement.wanted, placement.picture), placement.placed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelPlacementTest, testing::ValuesIn(placementCases),
	[](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

// Models found on a picture: how many, how large their labels, where each
// wants its label (all on the object's centre, or a step apart), and the
// picture.
struct SceneCase
{
	int models;
	wxSize label;
	wxPoint centre;
	wxPoint step;
	wxSize picture;
};

void PrintTo(const SceneCase &scene, std::ostream *pOut)
{
	*pOut << scene.models << " labels of " << scene.label.x << " x " << scene.label.y << " from (" << scene.centre.x
		  << ", " << scene.centre.y << ") on " << scene.picture.x << " x " << scene.picture.y;
}

std::vector<SceneCase> SceneCases()
{
	std::vector<SceneCase> cases;
	const struct
	{
		wxSize picture;
		wxSize label;
	} pictures[] = {{{160, 90}, {62, 14}}, {{320, 240}, {70, 14}}, {{1920, 1080}, {90, 15}}};
	for (const auto &picture : pictures)
		for (int models : {2, 3, 8})
		{
			const int w = picture.picture.x, h = picture.picture.y;
			// The middle, the corners and past them, and a diagonal of
			// objects close together.
			for (const wxPoint &centre : {wxPoint(w / 2, h / 2), wxPoint(0, 0), wxPoint(w - 1, h - 1), wxPoint(w + 40, -30)})
				cases.push_back({models, picture.label, centre, wxPoint(0, 0), picture.picture});
			cases.push_back({models, picture.label, wxPoint(w / 4, h / 4), wxPoint(5, 3), picture.picture});
		}
	return cases;
}

class SceneTest : public testing::TestWithParam<SceneCase>
{
};

// Every label inside the picture, none over another: the picture has room
// for them all.
TEST_P(SceneTest, InsideThePictureAndApart)
{
	const SceneCase &scene = GetParam();
	const wxRect picture(wxPoint(0, 0), scene.picture);
	std::vector<wxRect> wanted;
	for (int i = 0; i < scene.models; ++i)
	{
		const wxPoint centre = scene.centre + wxPoint(scene.step.x * i, scene.step.y * i);
		wanted.emplace_back(centre.x - scene.label.x / 2, centre.y - scene.label.y / 2, scene.label.x, scene.label.y);
	}
	const std::vector<wxRect> placed = PlaceLabels(wanted, picture);
	ASSERT_EQ(placed.size(), wanted.size());
	for (size_t i = 0; i < placed.size(); ++i)
	{
		EXPECT_EQ(placed[i].GetSize(), scene.label);
		EXPECT_TRUE(picture.Contains(placed[i])) << i << " at " << placed[i].x << ", " << placed[i].y;
		for (size_t j = 0; j < i; ++j)
			EXPECT_FALSE(placed[i].Intersects(placed[j])) << i << " over " << j;
	}
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, testing::ValuesIn(SceneCases()));

}

}
