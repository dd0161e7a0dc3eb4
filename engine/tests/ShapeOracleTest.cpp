// Shape geometry checked against references of our own and OpenCV itself:
// the point-in-polygon distance against cv::pointPolygonTest and an exact
// double-precision distance; the minimum-area rectangle against a
// brute-force rotating-calipers search reported in the angle convention the
// engine's outlines were made with (width along the side whose direction
// lies in [-90, 0) degrees).

#include <KitClassTest.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <random>

#include "EngineTestSupport.h"
#include "shapes/LVShape.h"
#include "shapes/MinAreaRect.h"

namespace ShapeOracleCases
{

using namespace Tessivar::Lumivane::Internal;
using EngineTest::Handle;
using EngineTest::MakeShape;

namespace
{

constexpr double pi = std::numbers::pi;

// Star-shaped, hence simple, polygons about a random centre.
std::vector<NPointD> RandomPolygon(std::mt19937 &random, int count)
{
	std::uniform_real_distribution<double> radius(20.0, 120.0), centre(150.0, 350.0), jitter(0.0, 1.0);
	const double cx = centre(random), cy = centre(random);
	std::vector<double> angles(static_cast<size_t>(count));
	for (double &angle : angles) angle = jitter(random) * 2 * pi;
	std::sort(angles.begin(), angles.end());
	std::vector<NPointD> points;
	for (double angle : angles)
	{
		const double r = radius(random);
		// Whole quarters keep the float conversion exact.
		points.push_back({std::round((cx + r * std::cos(angle)) * 4) / 4, std::round((cy + r * std::sin(angle)) * 4) / 4});
	}
	return points;
}

double SegmentDistance(const NPointD &p, const NPointD &a, const NPointD &b)
{
	const double dx = b.X - a.X, dy = b.Y - a.Y, length2 = dx * dx + dy * dy;
	double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0;
	t = std::clamp(t, 0.0, 1.0);
	return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Signed distance to the outline, positive inside (even-odd rule).
double ReferenceDistance(const std::vector<NPointD> &polygon, const NPointD &p)
{
	double nearest = INFINITY;
	bool inside = false;
	for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
	{
		const NPointD &a = polygon[j], &b = polygon[i];
		nearest = std::min(nearest, SegmentDistance(p, a, b));
		if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X) inside = !inside;
	}
	return inside ? nearest : -nearest;
}

struct Box
{
	double cx, cy, width, height, angleDegrees;
	// Whether a box in another direction has nearly the same area (every
	// edge of an acute triangle gives the same one): then only the area
	// decides.
	bool tied;
};

double Cross(const NPointD &o, const NPointD &a, const NPointD &b)
{
	return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

std::vector<NPointD> ConvexHull(std::vector<NPointD> points)
{
	std::sort(points.begin(), points.end(), [](auto &a, auto &b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
	std::vector<NPointD> hull(2 * points.size());
	size_t k = 0;
	for (size_t i = 0; i < points.size(); ++i)
	{
		while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
		hull[k++] = points[i];
	}
	for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
	{
		while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
		hull[k++] = points[i - 1];
	}
	hull.resize(k - 1);
	return hull;
}

// Tries the direction of every hull edge and keeps the smallest box; the
// width is the extent along the side whose angle lies in [-90, 0).
Box BruteForceMinAreaRect(const std::vector<NPointD> &points)
{
	const std::vector<NPointD> hull = ConvexHull(points);
	Box best{};
	double bestArea = INFINITY;
	std::vector<std::pair<double, double>> areaByAngle;
	for (size_t i = 0; i < hull.size(); ++i)
	{
		const NPointD &a = hull[i], &b = hull[(i + 1) % hull.size()];
		double angle = std::atan2(b.Y - a.Y, b.X - a.X);
		// The same line, pointing into [-90, 0) or [0, 90) degrees.
		while (angle < -pi / 2) angle += pi;
		while (angle >= pi / 2) angle -= pi;
		if (angle >= 0) angle -= pi / 2;
		const double ux = std::cos(angle), uy = std::sin(angle);
		double minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
		for (const NPointD &p : hull)
		{
			const double u = p.X * ux + p.Y * uy, v = -p.X * uy + p.Y * ux;
			minU = std::min(minU, u), maxU = std::max(maxU, u);
			minV = std::min(minV, v), maxV = std::max(maxV, v);
		}
		const double area = (maxU - minU) * (maxV - minV);
		areaByAngle.emplace_back(area, angle);
		if (area < bestArea)
		{
			bestArea = area;
			const double mu = (minU + maxU) / 2, mv = (minV + maxV) / 2;
			best = {mu * ux - mv * uy, mu * uy + mv * ux, maxU - minU, maxV - minV, angle * 180 / pi, false};
		}
	}
	for (const auto &[area, angle] : areaByAngle)
		if (std::fabs(angle - best.angleDegrees * pi / 180) > 1e-6 && area < bestArea * (1 + 1e-3)) best.tied = true;
	return best;
}

}

TEST(ShapeOracleTest, PointDistanceAgreesWithOpenCVAndAnExactDistance)
{
	std::mt19937 random(20261214);
	std::uniform_real_distribution<double> coordinate(0.0, 500.0);
	for (int polygon = 0; polygon < 40; ++polygon)
	{
		const std::vector<NPointD> points = RandomPolygon(random, 3 + polygon % 9);
		Handle shape(MakeShape(points));
		std::vector<cv::Point2f> contour;
		for (const NPointD &p : points) contour.emplace_back(static_cast<float>(p.X), static_cast<float>(p.Y));
		for (int query = 0; query < 25; ++query)
		{
			const NPointD p{std::round(coordinate(random) * 2) / 2, std::round(coordinate(random) * 2) / 2};
			for (NBool measure : {NFalse, NTrue})
			{
				double distance = NAN;
				ASSERT_EQ(LVShapeGetPointDistance(shape, &p, measure, &distance), N_OK);
				const double expected = cv::pointPolygonTest(contour, cv::Point2f(float(p.X), float(p.Y)), measure);
				EXPECT_EQ(distance, expected) << p;
				const double exact = ReferenceDistance(points, p);
				if (measure)
				{
					EXPECT_NEAR(distance, exact, 1e-3) << p;
				}
				else if (std::fabs(exact) > 1e-9)
				{
					EXPECT_EQ(distance, exact > 0 ? 1.0 : -1.0) << p;
				}
			}
		}
	}
}

TEST(ShapeOracleTest, MinAreaRectMatchesABruteForceSearchInTheOldConvention)
{
	std::mt19937 random(1214);
	int untied = 0;
	for (int polygon = 0; polygon < 60; ++polygon)
	{
		const std::vector<NPointD> points = RandomPolygon(random, 3 + polygon % 12);
		std::unique_ptr<LVShape> shape(new LVShape());
		for (const NPointD &p : points) shape->AddPoint(&p);
		const cv::RotatedRect box = MinAreaRectLegacy(shape->ToPointMatrix());
		const Box expected = BruteForceMinAreaRect(points);
		SCOPED_TRACE(polygon);
		EXPECT_NEAR(box.size.width * box.size.height, expected.width * expected.height,
			1e-4 * expected.width * expected.height);
		EXPECT_GE(box.angle, -90.0f);
		EXPECT_LT(box.angle, 0.0f);
		// The record turns that angle into 360 - a, less 180 once, in radians.
		const MinAreaRect rect = shape->GetMinAreaRect();
		float degrees = 360.0f - box.angle;
		if (degrees >= 180.0f) degrees -= 180.0f;
		EXPECT_EQ(rect.angle, double(degrees) * pi / 180);
		EXPECT_EQ(rect.width, box.size.width);
		EXPECT_EQ(rect.centerX, box.center.x);

		if (expected.tied) continue;
		++untied;
		EXPECT_NEAR(box.center.x, expected.cx, 1e-2);
		EXPECT_NEAR(box.center.y, expected.cy, 1e-2);
		EXPECT_NEAR(box.size.width, expected.width, 1e-2);
		EXPECT_NEAR(box.size.height, expected.height, 1e-2);
		EXPECT_NEAR(box.angle, expected.angleDegrees, 1e-3);
	}
	EXPECT_GE(untied, 30);
}

TEST(ShapeOracleTest, MinAreaRectPinsTheOldAngleConvention)
{
	// OpenCV reports an upright box with angle 90 (since 4.5.1); the
	// engine's outlines were made with -90 and the same sides.
	const std::vector<cv::Point2f> upright = {{0, 0}, {10, 0}, {10, 4}, {0, 4}};
	const cv::RotatedRect current = cv::minAreaRect(upright);
	const cv::RotatedRect legacy = ToLegacyAngleConvention(current);
	EXPECT_EQ(legacy.angle, -90.0f);
	EXPECT_EQ(legacy.size, current.size);
	EXPECT_EQ(legacy.size, cv::Size2f(4, 10));

	// A box turned by 30 degrees: the side at -60 degrees is the width.
	const cv::RotatedRect turned = ToLegacyAngleConvention(cv::RotatedRect({0, 0}, {10, 4}, 30));
	EXPECT_EQ(turned.angle, -60.0f);
	EXPECT_EQ(turned.size, cv::Size2f(4, 10));
	// Degenerate outlines come out in the same convention.
	EXPECT_EQ(ToLegacyAngleConvention(cv::RotatedRect({0, 0}, {5, 0}, -135)).angle, -45.0f);
	EXPECT_EQ(ToLegacyAngleConvention(cv::RotatedRect({0, 0}, {0, 0}, 0)).angle, -90.0f);

	std::unique_ptr<LVShape> shape(new LVShape());
	for (const cv::Point2f &p : upright)
	{
		const NPointD point{p.x, p.y};
		shape->AddPoint(&point);
	}
	const MinAreaRect rect = shape->GetMinAreaRect();
	EXPECT_EQ(rect.centerX, 5);
	EXPECT_EQ(rect.centerY, 2);
	EXPECT_EQ(rect.width, 4);
	EXPECT_EQ(rect.height, 10);
	EXPECT_EQ(rect.angle, 270 * pi / 180);

	std::unique_ptr<LVShape> empty(new LVShape());
	EXPECT_THROW_N((void)empty->GetMinAreaRect(), Tessivar::NInvalidOperationException, N_E_INVALID_OPERATION);
}

TEST(ShapeOracleTest, OutlinesOfOneOrTwoPoints)
{
	// A point or a segment: nothing is inside, the distance is to the points.
	Handle dot(MakeShape({{3, 4}}));
	Handle segment(MakeShape({{0, 0}, {6, 8}}));
	const struct
	{
		HLVShape hShape;
		NPointD query;
		double measured, sign;
	} cases[] = {
		{dot, {3, 4}, 0, 0},
		{dot, {0, 0}, -5, -1},
		{segment, {3, 4}, 0, 0},
		{segment, {6, 0}, -4.8, -1},
		{segment, {12, 16}, -10, -1},
	};
	for (const auto &c : cases)
	{
		double distance = NAN;
		EXPECT_EQ(LVShapeGetPointDistance(c.hShape, &c.query, NTrue, &distance), N_OK);
		EXPECT_NEAR(distance, c.measured, 1e-5) << c.query;
		EXPECT_EQ(LVShapeGetPointDistance(c.hShape, &c.query, NFalse, &distance), N_OK);
		EXPECT_EQ(distance, c.sign) << c.query;
	}

	// Their rectangles have no area and follow the same angle convention.
	auto *pSegment = static_cast<LVShape *>(Tessivar::Internal::NNativeObject::FromHandle(segment));
	const MinAreaRect rect = pSegment->GetMinAreaRect();
	EXPECT_EQ(rect.centerX, 3);
	EXPECT_EQ(rect.centerY, 4);
	EXPECT_EQ(rect.width * rect.height, 0);
	EXPECT_NEAR(rect.width + rect.height, 10, 1e-5);
	auto *pDot = static_cast<LVShape *>(Tessivar::Internal::NNativeObject::FromHandle(dot));
	const MinAreaRect point = pDot->GetMinAreaRect();
	EXPECT_EQ(point.centerX, 3);
	EXPECT_EQ(point.width, 0);
	EXPECT_EQ(point.angle, 270 * pi / 180);
}

} // namespace ShapeOracleCases
