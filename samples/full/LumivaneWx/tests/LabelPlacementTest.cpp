#include <LabelPlacement.h>
#include <gtest/gtest.h>
#include <algorithm>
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
	// The widths of each label's shorter forms, and the form each is drawn
	// in; none and the whole forms unless a case says otherwise.
	std::vector<std::vector<int>> shorter = {};
	std::vector<size_t> forms = {};
};

std::vector<wxRect> RectsOf(const std::vector<PlacedLabel> &placed)
{
	std::vector<wxRect> rects;
	for (const PlacedLabel &label : placed) rects.push_back(label.rect);
	return rects;
}

std::vector<size_t> FormsOf(const std::vector<PlacedLabel> &placed)
{
	std::vector<size_t> forms;
	for (const PlacedLabel &label : placed) forms.push_back(label.form);
	return forms;
}

ShorterLabelWidths From(const std::vector<std::vector<int>> &shorter)
{
	return [&shorter](size_t label) { return label < shorter.size() ? shorter[label] : std::vector<int>{}; };
}

// Eight labels of the size "box1 (637982)" takes, all wanting the middle of
// a picture of 160 x 90: neither two side by side nor eight one above
// another fit whole.  Their shorter forms: the name alone, then cut.
const wxRect Crowded(32, 38, 96, 14);
const std::vector<int> CrowdedShorter{31, 26, 20, 14};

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
	// A picture of a label's size has room for one: the other, which has no
	// shorter form, is not drawn.
	{"NoRoomTheSecondIsNotDrawn", wxRect(5, 5, 40, 12), {{0, 0, 40, 12}, {9, 9, 40, 12}}, {{5, 5, 40, 12}, {}}},
	// The picture need not start at the origin.
	{"BoundsAway", wxRect(100, 100, 100, 30), {{90, 110, 40, 12}, {90, 110, 40, 12}},
		{{100, 110, 40, 12}, {140, 110, 40, 12}}},
	// Labels stacked about one spot would leave room on either side that
	// fits none: the crowd goes into columns about the spot, half a label's
	// height apart.
	{"ACrowdInColumns", wxRect(0, 0, 100, 36),
		{{30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 40, 12}, {30, 12, 30, 12}},
		{{6, 0, 40, 12}, {6, 12, 40, 12}, {6, 24, 40, 12}, {52, 0, 40, 12}, {57, 12, 30, 12}}},
	// No room whole: in two columns, each label in its longest form that a
	// column of half the picture (less the gap) holds, the block about
	// where they want to be.
	{"NoRoomWholeNamesInColumns", wxRect(0, 0, 160, 90), std::vector<wxRect>(8, Crowded),
		{{46, 17, 31, 14}, {46, 31, 31, 14}, {46, 45, 31, 14}, {46, 59, 31, 14}, {84, 17, 31, 14}, {84, 31, 31, 14},
			{84, 45, 31, 14}, {84, 59, 31, 14}},
		std::vector<std::vector<int>>(8, CrowdedShorter), std::vector<size_t>(8, 1)},
	// One wider than the picture takes its longest form that is not.
	{"WiderThanThePictureShortens", Picture, {{-30, 40, 260, 12}}, {{0, 40, 150, 12}}, {{210, 150, 40}}, {2}},
	// Two rows of two columns hold four whole; a fifth would need columns
	// too narrow for any of them, and is not drawn.
	{"PastWhatThePictureHoldsNotDrawn", wxRect(0, 0, 100, 24), std::vector<wxRect>(5, {30, 6, 40, 12}),
		{{7, 0, 40, 12}, {7, 12, 40, 12}, {53, 0, 40, 12}, {53, 12, 40, 12}, {}}},
};

class LabelPlacementTest : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(LabelPlacementTest, EachLabelWhereTheCaseSays)
{
	const PlacementCase &placement = GetParam();
	const std::vector<PlacedLabel> placed = PlaceLabels(placement.wanted, placement.picture, From(placement.shorter));
	EXPECT_EQ(RectsOf(placed), placement.placed);
	EXPECT_EQ(FormsOf(placed),
		placement.forms.empty() ? std::vector<size_t>(placement.wanted.size(), 0) : placement.forms);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelPlacementTest, testing::ValuesIn(placementCases),
	[](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

// Measuring a label's shorter forms costs the programs text extents: they
// are asked for only when the labels do not fit whole, once a label.
TEST(LabelPlacementForms, AskedOnlyWhenTheLabelsDoNotFitWholeAndOnceALabel)
{
	std::vector<size_t> asked;
	const ShorterLabelWidths shorter = [&asked](size_t label) {
		asked.push_back(label);
		return CrowdedShorter;
	};
	PlaceLabels({Crowded, Crowded}, wxRect(0, 0, 160, 90), shorter);
	EXPECT_TRUE(asked.empty());
	PlaceLabels(std::vector<wxRect>(8, Crowded), wxRect(0, 0, 160, 90), shorter);
	EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Models found on a picture: how many, how large their labels, where each
// wants its label (all on the object's centre, or a step apart), the
// picture, and whether the labels have the shorter forms CrowdedShorter.
struct SceneCase
{
	int models;
	wxSize label;
	wxPoint centre;
	wxPoint step;
	wxSize picture;
	bool shorter = false;
};

void PrintTo(const SceneCase &scene, std::ostream *pOut)
{
	*pOut << scene.models << " labels of " << scene.label.x << " x " << scene.label.y << " from (" << scene.centre.x
		  << ", " << scene.centre.y << ") on " << scene.picture.x << " x " << scene.picture.y
		  << (scene.shorter ? " with shorter forms" : "");
}

// The middle, the corners and past them, and a diagonal of objects close
// together.
void AddScenes(std::vector<SceneCase> &cases, int models, wxSize label, wxSize picture, bool shorter)
{
	const int w = picture.x, h = picture.y;
	for (const wxPoint &centre : {wxPoint(w / 2, h / 2), wxPoint(0, 0), wxPoint(w - 1, h - 1), wxPoint(w + 40, -30)})
		cases.push_back({models, label, centre, wxPoint(0, 0), picture, shorter});
	cases.push_back({models, label, wxPoint(w / 4, h / 4), wxPoint(5, 3), picture, shorter});
}

std::vector<SceneCase> SceneCases()
{
	std::vector<SceneCase> cases;
	// Pictures with room for every label whole.
	const struct
	{
		wxSize picture;
		wxSize label;
	} pictures[] = {{{160, 90}, {62, 14}}, {{320, 240}, {70, 14}}, {{1920, 1080}, {90, 15}}};
	for (const auto &picture : pictures)
		for (int models : {2, 3, 8}) AddScenes(cases, models, picture.label, picture.picture, false);
	// Without room for them whole (160 x 90 holds 42 in their shortest
	// form); and past the most placed.
	for (int models : {8, 12, 42}) AddScenes(cases, models, Crowded.GetSize(), wxSize(160, 90), true);
	AddScenes(cases, 100, Crowded.GetSize(), wxSize(1920, 1080), true);
	return cases;
}

class SceneTest : public testing::TestWithParam<SceneCase>
{
};

// Every label up to the most placed drawn, whole where the picture has
// room for them all, each inside the picture, none over another; those
// past the most placed are not drawn.
TEST_P(SceneTest, EveryLabelUpToTheMostPlacedInsideThePictureAndApart)
{
	const SceneCase &scene = GetParam();
	const wxRect picture(wxPoint(0, 0), scene.picture);
	std::vector<wxRect> wanted;
	for (int i = 0; i < scene.models; ++i)
	{
		const wxPoint centre = scene.centre + wxPoint(scene.step.x * i, scene.step.y * i);
		wanted.emplace_back(centre.x - scene.label.x / 2, centre.y - scene.label.y / 2, scene.label.x, scene.label.y);
	}
	const std::vector<std::vector<int>> shorter(scene.shorter ? wanted.size() : 0, CrowdedShorter);
	const std::vector<PlacedLabel> placed = PlaceLabels(wanted, picture, From(shorter));
	ASSERT_EQ(placed.size(), wanted.size());
	for (size_t i = 0; i < placed.size(); ++i)
	{
		const wxRect &rect = placed[i].rect;
		if (i >= MaxPlacedLabels)
		{
			EXPECT_TRUE(rect.IsEmpty()) << i;
			continue;
		}
		const size_t form = placed[i].form;
		ASSERT_LE(form, shorter.empty() ? 0 : CrowdedShorter.size()) << i;
		EXPECT_EQ(rect.GetSize(), wxSize(form == 0 ? scene.label.x : CrowdedShorter[form - 1], scene.label.y)) << i;
		EXPECT_TRUE(picture.Contains(rect)) << i << " at " << rect.x << ", " << rect.y;
		for (size_t j = 0; j < i; ++j) EXPECT_FALSE(rect.Intersects(placed[j].rect)) << i << " over " << j;
	}
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, testing::ValuesIn(SceneCases()));

}

}
