#include <KitClassTest.h>
#include <OutlineGeometry.hpp>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr double Pi = std::numbers::pi;

// The corners of a width x height box turned by degrees about (cx, cy).
std::vector<cv::Point2f> Box(float cx, float cy, float width, float height, double degrees)
{
	const double a = degrees * Pi / 180.0, c = std::cos(a), s = std::sin(a);
	std::vector<cv::Point2f> corners;
	for (const auto &[u, v] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
	{
		const double x = u * width / 2.0, y = v * height / 2.0;
		corners.emplace_back(static_cast<float>(cx + c * x - s * y), static_cast<float>(cy + s * x + c * y));
	}
	return corners;
}

}

// The outlines were learned with the older angle convention: angles in
// [-90, 0), the width along the side of that direction.
TEST(OutlineGeometryTest, MinAreaRectKeepsTheOlderAngleConvention)
{
	struct Case
	{
		double degrees;
		float width, height, angle;
	} cases[] = {
		{0.0, 10.0f, 20.0f, -90.0f}, // upright 20 x 10: -90, sides swapped
		{30.0, 10.0f, 20.0f, -60.0f},
		{-30.0, 20.0f, 10.0f, -30.0f},
	};
	for (const Case &c : cases)
	{
		const auto corners = Box(100, 80, 20, 10, c.degrees);
		const cv::RotatedRect box = MinAreaRectLegacy(corners.data(), 4);
		EXPECT_NEAR(box.angle, c.angle, 1e-3) << c.degrees;
		EXPECT_NEAR(box.size.width, c.width, 1e-3) << c.degrees;
		EXPECT_NEAR(box.size.height, c.height, 1e-3) << c.degrees;
		EXPECT_NEAR(box.center.x, 100, 1e-3);
		EXPECT_NEAR(box.center.y, 80, 1e-3);
	}

	// The outline's angle: (360 - angle, less 180 when at least 180) in
	// radians; the upright box gives 270 degrees.
	const auto upright = Box(100, 80, 20, 10, 0.0);
	const OutlineRect rect = OutlineMinAreaRect(upright.data(), 4);
	EXPECT_NEAR(rect.angle, 1.5 * Pi, 1e-6);
	EXPECT_NEAR(rect.width, 10, 1e-3);
	const auto turned = Box(0, 0, 20, 10, 30.0);
	EXPECT_NEAR(OutlineMinAreaRect(turned.data(), 4).angle, 240.0 * Pi / 180.0, 1e-5);

	EXPECT_THROW_N(OutlineMinAreaRect(upright.data(), 0), NInvalidOperationException, N_E_INVALID_OPERATION);
}

TEST(OutlineGeometryTest, SimilarityPlacesCentreSidesAndAngle)
{
	const OutlineRect rect{60, 50, 10, 4, 1.5 * Pi + 0.1};
	OutlineRect placed{};
	// A quarter turn about (50, 50), doubled, shifted by (1, 2).
	TransformPointsSimilarity(Pi / 2, 50, 50, 2.0, 1, 2, rect, &placed);
	EXPECT_NEAR(placed.centreX, 101, 1e-4);
	EXPECT_NEAR(placed.centreY, 122, 1e-4);
	EXPECT_EQ(placed.width, 20);
	EXPECT_EQ(placed.height, 8);
	EXPECT_NEAR(placed.angle, 0.1, 1e-12); // past 2 pi, brought back

	TransformPointsSimilarity(-0.5, 0, 0, 1.0, 0, 0, {0, 0, 1, 1, 0.25}, &placed);
	EXPECT_NEAR(placed.angle, 2 * Pi - 0.25, 1e-12);
	EXPECT_THROW_N(TransformPointsSimilarity(0, 0, 0, 1, 0, 0, rect, nullptr), NArgumentNullException,
		N_E_ARGUMENT_NULL);
}
