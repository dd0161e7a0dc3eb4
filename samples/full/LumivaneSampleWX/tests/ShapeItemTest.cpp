/*
 * Exercises ShapeItem alone, without an engine or a database: outlines are built through
 * FromPoints, edited, and then checked by their points and by the learning, removal and edited
 * flags. An edit that would spoil the outline must leave both points and flags as they were. The
 * last test draws the item into a bitmap and counts coloured columns to tell a dotted outline from
 * a solid one.
 */
#include "SampleGlobals.h"
#include "ShapeItem.h"
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <memory>
#include <vector>

namespace ShapeItemCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;

namespace
{

const std::vector<wxPoint> square = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};

std::unique_ptr<ShapeItem> NewItem(const std::vector<wxPoint> &points, bool needsLearning)
{
	Lumivane::wxLVShape *pShape = ShapeItem::FromPoints(points);
	EXPECT_TRUE(pShape);
	return std::make_unique<ShapeItem>(0.0, needsLearning, pShape);
}

std::vector<wxPoint> PointsOf(ShapeItem &item)
{
	return item.GetIntegerPoints();
}

// How many columns of the top edge, between the corner squares, show the
// inactive colour.
int CoveredColumns(ShapeItem &item)
{
	wxBitmap bitmap(160, 160, 24);
	{
		wxMemoryDC dc(bitmap);
		dc.SetBackground(*wxBLACK_BRUSH);
		dc.Clear();
		item.Draw(dc, false);
	}
	const wxImage image = bitmap.ConvertToImage();
	const wxColour colour = InactiveShapeColor();
	int covered = 0;
	// The edge runs from x = 20 to 120; keeping 10 pixels off each end leaves 81 columns clear of
	// the corner squares.
	for (int x = 30; x <= 110; ++x)
		for (int y = 18; y <= 22; ++y)
			if (image.GetRed(x, y) > colour.Red() / 2 && image.GetGreen(x, y) > colour.Green() / 2 &&
				image.GetBlue(x, y) < 128)
			{
				++covered;
				break;
			}
	return covered;
}

TEST(ShapeItemTest, ATriangleKeepsItsThreePoints)
{
	const std::vector<wxPoint> triangle = {{10, 10}, {60, 10}, {30, 50}};
	auto item = NewItem(triangle, true);
	item->RemovePoint(1);
	EXPECT_EQ(PointsOf(*item), triangle);
	EXPECT_FALSE(item->IsEdited());
}

TEST(ShapeItemTest, ASelfCrossingMoveIsUndone)
{
	auto item = NewItem(square, false);
	// The arguments are offsets: the corner would go from (20, 20) to (140, 70), and its edge back
	// to (20, 120) would cross the right side.
	item->MovePoint(0, 120, 50);
	EXPECT_EQ(PointsOf(*item), square);
	EXPECT_FALSE(item->NeedsLearning());
	EXPECT_FALSE(item->NeedsRemoval());
	EXPECT_FALSE(item->IsEdited());
	item->InsertPoint(1, 70, 140);
	EXPECT_EQ(PointsOf(*item), square);
	item->MovePoint(0, 5, 5);
	EXPECT_EQ(PointsOf(*item)[0], wxPoint(25, 25));
	EXPECT_TRUE(item->IsEdited());
}

TEST(ShapeItemTest, TranslatingALearnedItemFlagsItForRelearning)
{
	struct Case
	{
		bool needsLearning, needsRemovalAfter;
	};
	// Only an item already learned has an older version in the model to remove.
	for (const Case c : {Case{false, true}, Case{true, false}})
	{
		auto item = NewItem(square, c.needsLearning);
		item->Translate(10, 5);
		EXPECT_EQ(PointsOf(*item)[0], wxPoint(30, 25));
		EXPECT_TRUE(item->NeedsLearning());
		EXPECT_EQ(item->NeedsRemoval(), c.needsRemovalAfter);
		EXPECT_TRUE(item->IsEdited());
	}
}

TEST(ShapeItemTest, FromPointsRefusesInvalidOutlines)
{
	EXPECT_EQ(ShapeItem::FromPoints({{0, 0}, {10, 10}}), nullptr);
	// The first and third edges cross at (5, 5).
	EXPECT_EQ(ShapeItem::FromPoints({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), nullptr);
}

TEST(ShapeItemTest, OutlineIsDottedBeforeAnEditAndSolidAfter)
{
	auto item = NewItem(square, true);
	const int dotted = CoveredColumns(*item);
	EXPECT_GT(dotted, 0);
	EXPECT_LT(dotted, 81 * 3 / 4);
	// A zero move still counts as an edit, so only the line style changes.
	item->Translate(0, 0);
	EXPECT_EQ(CoveredColumns(*item), 81);
}

}

} // namespace ShapeItemCases
