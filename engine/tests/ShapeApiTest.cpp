/*
 * Exercises shapes through the C handle API: point editing, argument checks, locking by ownership,
 * geometry and the type object. A test typically builds a shape with MakeShape, holds it in a
 * Handle, changes it through LVShape calls and reads it back with PointsOf or a getter. Failure
 * tests check the result code and usually the last-error record, and several also check that
 * outputs and points kept their old values. That record outlives a single call, so the fixture
 * clears it after each test.
 */
#include <cmath>
#include <functional>
#include <NNativeObject.hpp>
#include <numbers>

#include "EngineTestSupport.h"

namespace ShapeApiCases
{

using EngineTest::Handle;
using EngineTest::MakeShape;
using EngineTest::PointsOf;

namespace
{

constexpr double pi = std::numbers::pi;
// Side 10 and center (5, 5); the lock, rotation and distance tests take their expected numbers
// from it.
const std::vector<NPointD> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

class ShapeApiTest : public ::testing::Test
{
protected:
	void TearDown() override { NErrorClear(); }
};

}

TEST_F(ShapeApiTest, ANewShapeIsEmptyUnlockedAndInvalid)
{
	Handle shape(MakeShape({}));
	// Starts at neither boolean value, so the first NFalse below must have been written by the
	// call.
	NBool value = -1;
	EXPECT_EQ(LVShapeIsLocked(shape, &value), N_OK);
	EXPECT_EQ(value, NFalse);
	EXPECT_EQ(LVShapeIsValid(shape, &value), N_OK);
	EXPECT_EQ(value, NFalse);
	NInt32 count = -1;
	EXPECT_EQ(LVShapeGetPointCount(shape, &count), N_OK);
	EXPECT_EQ(count, 0);
	double heading = 0;
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	// This is 3 pi / 2, the heading a shape has until one is set.
	EXPECT_EQ(heading, 4.71238898038469);
	NPointD center{-1, -1};
	EXPECT_EQ(LVShapeGetCenter(shape, &center), N_OK);
	EXPECT_EQ(center, (NPointD{0, 0}));
	EXPECT_EQ(LVShapeGetPoints(shape, nullptr, 0), 0);

	NPointD point{1, 1};
	double distance = 3;
	// With no points there is no outline to measure to, so the call fails and distance keeps its
	// 3.
	EXPECT_EQ(LVShapeGetPointDistance(shape, &point, NFalse, &distance), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, nullptr, nullptr);
	EXPECT_EQ(distance, 3);
}

TEST_F(ShapeApiTest, EditingPoints)
{
	Handle shape(MakeShape({{1, 1}, {3, 3}}));
	const NPointD inserted{2, 2}, replaced{5, 5};
	// Inserting at 1 puts the new point before the old (3, 3), which moves to index 2 and is the
	// one removed below.
	EXPECT_EQ(LVShapeInsertPoint(shape, 1, &inserted), N_OK);
	EXPECT_EQ(PointsOf(shape), (std::vector<NPointD>{{1, 1}, {2, 2}, {3, 3}}));
	EXPECT_EQ(LVShapeSetPoint(shape, 0, &replaced), N_OK);
	EXPECT_EQ(LVShapeRemovePointAt(shape, 2), N_OK);
	EXPECT_EQ(PointsOf(shape), (std::vector<NPointD>{{5, 5}, {2, 2}}));
	NPointD point{};
	EXPECT_EQ(LVShapeGetPoint(shape, 1, &point), N_OK);
	EXPECT_EQ(point, (NPointD{2, 2}));
	EXPECT_EQ(LVShapeSetHeading(shape, 1.25), N_OK);
	// Clearing drops the points only: the heading stays 1.25 and does not return to 3 pi / 2.
	EXPECT_EQ(LVShapeClear(shape), N_OK);
	EXPECT_EQ(LVShapeGetPoints(shape, nullptr, 0), 0);
	double heading = 0;
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_EQ(heading, 1.25);
}

TEST_F(ShapeApiTest, IndexAndLengthFailuresLeaveEverythingAsItWas)
{
	Handle shape(MakeShape({{1, 1}, {2, 2}}));
	const NPointD point{9, 9};
	NPointD out{-7, -7};
	// With two points the valid indices are 0 and 1, for inserting as well. Index 2, one past the
	// end, is refused, so appending has to go through LVShapeAddPoint.
	const std::vector<std::function<NResult()>> outOfRange = {
		[&] { return LVShapeInsertPoint(shape, 2, &point); },
		[&] { return LVShapeInsertPoint(shape, -1, &point); },
		[&] { return LVShapeSetPoint(shape, 2, &point); },
		[&] { return LVShapeRemovePointAt(shape, 2); },
		[&] { return LVShapeRemovePointAt(shape, -1); },
		[&] { return LVShapeGetPoint(shape, 5, &out); },
	};
	for (const auto &call : outOfRange)
	{
		EXPECT_EQ(call(), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
	}
	EXPECT_EQ(out, (NPointD{-7, -7}));
	EXPECT_EQ(PointsOf(shape), (std::vector<NPointD>{{1, 1}, {2, 2}}));

	// Room for one point when the shape has two: the call fails as a whole and does not copy even
	// the first.
	NPointD one[1] = {{-7, -7}};
	EXPECT_EQ(LVShapeGetPoints(shape, one, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "valueLength is insufficient", "valueLength");
	EXPECT_EQ(one[0], (NPointD{-7, -7}));
}

TEST_F(ShapeApiTest, ArgumentCheckOrder)
{
	// The shape is left empty on purpose. Index 0 is then out of range and a distance cannot be
	// computed, yet the cases below expect the null pointer to be reported, so that check must
	// come before those two.
	Handle shape(MakeShape({}));
	struct Case
	{
		const char *name;
		std::function<NResult()> call;
		// Serves twice: as the parameter name in the error record and as the start of its message,
		// for example "hShape is NULL".
		const char *param;
	};
	const Case cases[] = {
		// Pointers the function checks itself come before the handle.
		{"IsValid", [] { return LVShapeIsValid(nullptr, nullptr); }, "pIsValid"},
		{"IsLocked", [] { return LVShapeIsLocked(nullptr, nullptr); }, "pValue"},
		{"Create", [] { return LVShapeCreate(nullptr); }, "phShape"},
		// Pointers passed on are checked by the shape, after the handle.
		{"GetPointCount", [] { return LVShapeGetPointCount(nullptr, nullptr); }, "hShape"},
		{"GetPoint", [] { return LVShapeGetPoint(nullptr, 0, nullptr); }, "hShape"},
		{"Translate", [] { return LVShapeTranslate(nullptr, nullptr); }, "hShape"},
		{"GetPointCount", [&] { return LVShapeGetPointCount(shape, nullptr); }, "pCount"},
		{"GetPoint", [&] { return LVShapeGetPoint(shape, 0, nullptr); }, "pPoint"},
		{"SetPoint", [&] { return LVShapeSetPoint(shape, 0, nullptr); }, "pPoint"},
		{"AddPoint", [&] { return LVShapeAddPoint(shape, nullptr); }, "pPoint"},
		{"InsertPoint", [&] { return LVShapeInsertPoint(shape, 0, nullptr); }, "pPoint"},
		{"GetHeading", [&] { return LVShapeGetHeading(shape, nullptr); }, "pHeading"},
		{"GetCenter", [&] { return LVShapeGetCenter(shape, nullptr); }, "pCenter"},
		{"GetPointDistance", [&] { return LVShapeGetPointDistance(shape, nullptr, 0, nullptr); }, "pPoint"},
		{"Translate", [&] { return LVShapeTranslate(shape, nullptr); }, "pOffset"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.call(), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, (std::string(c.param) + " is NULL").c_str(), c.param);
	}
	const NPointD point{1, 2};
	// Only a valid point lets the call get as far as pDistance, as the table's case with both
	// pointers null reports pPoint.
	EXPECT_EQ(LVShapeGetPointDistance(shape, &point, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pDistance is NULL", "pDistance");
}

TEST_F(ShapeApiTest, AHandleOfAnotherTypeIsRefused)
{
	NBool value = -1;
	// A live object of the wrong type, unlike a null handle, gives N_E_ARGUMENT and leaves value
	// alone.
	EXPECT_EQ(LVShapeIsValid(NCoreModuleOf(), &value), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hShape type is not the one that is expected", "hShape");
	EXPECT_EQ(value, -1);
	EXPECT_EQ(LVShapeClear(LVShapeTypeOf()), N_E_ARGUMENT);
}

TEST_F(ShapeApiTest, AnOwnedShapeIsLocked)
{
	Handle owner(MakeShape({}));
	// Kept as a bare handle because the owner takes over its release; the test frees it by hand
	// only after the disown at the end.
	HLVShape hShape = MakeShape(square);
	ASSERT_EQ(NObjectOwn(owner, hShape), N_OK);
	// The owner frees it; freeing it directly does nothing.
	EXPECT_FALSE(NObjectFree(hShape));

	NBool locked = NFalse;
	EXPECT_EQ(LVShapeIsLocked(hShape, &locked), N_OK);
	EXPECT_EQ(locked, NTrue);
	const NPointD point{1, 1};
	const std::vector<std::function<NResult()>> changes = {
		[&] { return LVShapeClear(hShape); },
		[&] { return LVShapeSetPoint(hShape, 0, &point); },
		[&] { return LVShapeAddPoint(hShape, &point); },
		[&] { return LVShapeInsertPoint(hShape, 0, &point); },
		// The lock is tested before the index.
		[&] { return LVShapeInsertPoint(hShape, 99, &point); },
		[&] { return LVShapeRemovePointAt(hShape, 0); },
		[&] { return LVShapeSetHeading(hShape, 1.0); },
		[&] { return LVShapeRotate(hShape, 1.0); },
		[&] { return LVShapeTranslate(hShape, &point); },
		[&] { return LVShapeScale(hShape, 2.0); },
	};
	for (const auto &change : changes)
	{
		EXPECT_EQ(change(), N_E_INVALID_OPERATION);
		EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Shape is locked", nullptr);
	}
	// None of the refused calls may have changed the shape before failing.
	EXPECT_EQ(PointsOf(hShape), square);
	double heading = 0;
	EXPECT_EQ(LVShapeGetHeading(hShape, &heading), N_OK);
	EXPECT_EQ(heading, 3 * pi / 2);

	// Its clone is a shape of its own.
	Handle clone;
	ASSERT_EQ(NObjectClone(hShape, clone.out()), N_OK);
	EXPECT_EQ(LVShapeIsLocked(clone, &locked), N_OK);
	EXPECT_EQ(locked, NFalse);
	EXPECT_EQ(PointsOf(clone), square);
	// Adding to the clone succeeds and the original keeps its 4 points, so the two share neither
	// the lock nor the point storage.
	EXPECT_EQ(LVShapeAddPoint(clone, &point), N_OK);
	EXPECT_EQ(PointsOf(hShape).size(), 4u);

	// Disowning lifts the lock and hands the release back to the caller, so Clear now works and
	// NObjectFree returns true.
	NObjectDisown(owner, hShape);
	EXPECT_EQ(LVShapeClear(hShape), N_OK);
	EXPECT_TRUE(NObjectFree(hShape));
}

TEST_F(ShapeApiTest, RotationTurnsAboutTheCenterAndWrapsTheHeading)
{
	Handle shape(MakeShape({}));
	double heading = 0;
	EXPECT_EQ(LVShapeRotate(shape, 1.0), N_OK);
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_EQ(heading, 3 * pi / 2) << "an empty shape keeps its heading";

	const NPointD offset{5, 5};
	for (const NPointD &point : square) EXPECT_EQ(LVShapeAddPoint(shape, &point), N_OK);
	// Moves the center from (5, 5) to (10, 10), so a turn about the origin would give different
	// points from those expected below.
	EXPECT_EQ(LVShapeTranslate(shape, &offset), N_OK);
	EXPECT_EQ(LVShapeSetHeading(shape, 0.0), N_OK);
	// 0 - 0.5 is negative, so the heading wraps up to 2 pi - 0.5.
	EXPECT_EQ(LVShapeRotate(shape, -0.5), N_OK);
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_EQ(heading, 2 * pi - 0.5);
	// The heading passes a full turn and wraps down to pi / 2, with a little rounding. For the
	// points the two rotations add up to a quarter turn, which takes an offset (dx, dy) from the
	// center to (-dy, dx): corner (5, 5) has offset (-5, -5), which becomes (5, -5), giving (15,
	// 5).
	EXPECT_EQ(LVShapeRotate(shape, 0.5 + pi / 2), N_OK);
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_NEAR(heading, pi / 2, 1e-15);
	// A quarter turn of the square about its center (10, 10).
	const std::vector<NPointD> expected = {{15, 5}, {15, 15}, {5, 15}, {5, 5}};
	const std::vector<NPointD> rotated = PointsOf(shape);
	ASSERT_EQ(rotated.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i)
	{
		EXPECT_NEAR(rotated[i].X, expected[i].X, 1e-12);
		EXPECT_NEAR(rotated[i].Y, expected[i].Y, 1e-12);
	}

	EXPECT_EQ(LVShapeSetHeading(shape, 7.0), N_OK);
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_EQ(heading, 7.0) << "setting does not wrap";
	// Even a zero rotation normalizes the heading, here from 7.0 to about 0.717. This needs a
	// shape with points, as an empty one ignores the rotation.
	EXPECT_EQ(LVShapeRotate(shape, 0.0), N_OK);
	EXPECT_EQ(LVShapeGetHeading(shape, &heading), N_OK);
	EXPECT_EQ(heading, 7.0 - 2 * pi);
}

TEST_F(ShapeApiTest, TranslateAndScale)
{
	Handle shape(MakeShape({{1, 2}, {3, 4}, {5, 0}}));
	const NPointD offset{-1, 0.5};
	EXPECT_EQ(LVShapeTranslate(shape, &offset), N_OK);
	EXPECT_EQ(PointsOf(shape), (std::vector<NPointD>{{0, 2.5}, {2, 4.5}, {4, 0.5}}));
	NPointD center{};
	EXPECT_EQ(LVShapeGetCenter(shape, &center), N_OK);
	// The mean of the moved points, (0 + 2 + 4) / 3 and (2.5 + 4.5 + 0.5) / 3, which is also the
	// middle of their bounds.
	EXPECT_EQ(center, (NPointD{2, 2.5}));
	// About the origin, so the center moves.
	EXPECT_EQ(LVShapeScale(shape, 2.0), N_OK);
	EXPECT_EQ(LVShapeGetCenter(shape, &center), N_OK);
	EXPECT_EQ(center, (NPointD{4, 5}));
}

TEST_F(ShapeApiTest, PointDistanceOfASquare)
{
	Handle shape(MakeShape(square));
	// With measure set the result is the distance to the nearest edge, positive inside and
	// negative outside: (12, 5) lies 2 beyond the edge x = 10 and gives -2. Without it only the
	// side is reported, as 1, 0 on the edge, or -1.
	const struct
	{
		NPointD point;
		NBool measure;
		double expected;
	} cases[] = {
		{{5, 5}, NTrue, 5}, {{5, 5}, NFalse, 1}, {{12, 5}, NTrue, -2}, {{12, 5}, NFalse, -1},
		{{10, 5}, NFalse, 0}, {{10, 5}, NTrue, 0}, {{1, 5}, NTrue, 1},
	};
	for (const auto &c : cases)
	{
		// No case expects 99, so a result the call failed to write would show up.
		double distance = 99;
		EXPECT_EQ(LVShapeGetPointDistance(shape, &c.point, c.measure, &distance), N_OK);
		EXPECT_EQ(distance, c.expected) << c.point << " measure " << c.measure;
	}
}

TEST_F(ShapeApiTest, TheShapeType)
{
	HNType hType = LVShapeTypeOf();
	ASSERT_NE(hType, nullptr);
	EXPECT_EQ(LVShapeTypeOf(), hType);
	NWChar name[32] = {};
	EXPECT_GT(NTypeGetNameW(hType, name, 32), 0);
	EXPECT_EQ(std::u16string(name), u"LVShape");
	NBool value = NFalse;
	EXPECT_EQ(NTypeIsCloneable(hType, &value), N_OK);
	EXPECT_EQ(value, NTrue);
	EXPECT_EQ(NTypeIsAbstract(hType, &value), N_OK);
	EXPECT_EQ(value, NFalse);
	EXPECT_EQ(NTypeIsSubclassOf(hType, NNativeObjectTypeOf(), &value), N_OK);
	EXPECT_EQ(value, NTrue);

	// Shapes are made by the handle API, not by the core's create.
	HNObject hObject = nullptr;
	// Refused although the type is cloneable and not abstract, so those two flags do not imply
	// that the core can create an instance.
	EXPECT_EQ(NObjectCreate(hType, &hObject), N_E_INVALID_OPERATION);
	EXPECT_EQ(hObject, nullptr);

	Handle shape(MakeShape({{1, 2}, {3, 5}}));
	EXPECT_EQ(LVShapeSetHeading(shape, 0.5), N_OK);
	Handle clone;
	ASSERT_EQ(NObjectClone(shape, clone.out()), N_OK);
	EXPECT_EQ(PointsOf(clone), PointsOf(shape));
	double heading = 0;
	EXPECT_EQ(LVShapeGetHeading(clone, &heading), N_OK);
	EXPECT_EQ(heading, 0.5);
}

} // namespace ShapeApiCases
