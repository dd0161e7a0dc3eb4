// The engine's geometry helpers checked against OpenCV itself where it
// offers the same computation: the perspective estimate against
// cv::findHomography (plain least squares) on exact correspondences, the
// outline mask against cv::fillPoly, the warp against cv::warpAffine.
// Similarity matrices are checked by composing them with their inverses.

#include <KitClassTest.h>
#include <NImage.h>
#include <NPixelFormat.h>
#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "EngineTestSupport.h"
#include "geometry/Homography.h"
#include "geometry/ImageHelpers.h"
#include "geometry/Similarity.h"
#include "media/ImageMedia.h"

namespace GeometryHelpersCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using EngineTest::Handle;

namespace
{

constexpr double pi = std::numbers::pi;

// The caller owns the shape. The points are taken by value and moved in, so a caller's own vector
// stays usable.
std::unique_ptr<LVShape> NewShape(std::vector<NPointD> points, double heading = LVShape::InitialHeading)
{
	auto shape = std::make_unique<LVShape>();
	shape->Assign(std::move(points), heading);
	return shape;
}

// The matrix is a view into the image and must not outlive it. Writes through it change the image,
// which the warp test uses to paint its input.
cv::Mat View(HNImage hImage)
{
	cv::Mat header;
	NImageToCvMat(hImage, &header);
	return header;
}

// Reads the 2 x 3 float elements but calculates in double, with no perspective division. Results
// can thus be compared more tightly than float arithmetic would allow.
cv::Point2d Apply(const cv::Mat &m, cv::Point2d p)
{
	return {m.at<float>(0, 0) * p.x + m.at<float>(0, 1) * p.y + m.at<float>(0, 2),
		m.at<float>(1, 0) * p.x + m.at<float>(1, 1) * p.y + m.at<float>(1, 2)};
}

TEST(GeometryHelpers, CenterSquareRectKeepsTheLargestCentredSquare)
{
	// The side is the shorter edge, 40, and the spare 60 columns are split evenly: x = 10 + 30 =
	// 40.
	EXPECT_EQ(CenterSquareRect(10, 20, 100, 40), cv::Rect(40, 20, 40, 40));
	// An odd remainder is rounded down: 101 - 40 = 61 leaves 30 above, so y = 20 + 30 = 50.
	EXPECT_EQ(CenterSquareRect(10, 20, 40, 101), cv::Rect(10, 50, 40, 40));
	EXPECT_EQ(CenterSquareRect(3, 4, 25, 25), cv::Rect(3, 4, 25, 25));
}

TEST(GeometryHelpers, SimilarityMapsAboutItsCentreAndItsInverseUndoesIt)
{
	cv::Mat m;
	// Arguments are angle, centre, scale and shift. Without turn or scaling the centre has no
	// effect, and only the shift (3, 4) remains.
	SimilarityMatrix(&m, 0.0, 7.0, 9.0, 1.0, 3.0, 4.0);
	EXPECT_EQ(Apply(m, {1.5, -2.0}), cv::Point2d(4.5, 2.0));
	// Scaling does not hold the centre in place: (5, 5) goes to (10, 10), as if scaled from the
	// origin.
	SimilarityMatrix(&m, 0.0, 5.0, 5.0, 2.0, 0.0, 0.0);
	EXPECT_EQ(Apply(m, {5.0, 5.0}), cv::Point2d(10.0, 10.0));
	// The offset (1, 0) from the centre turns into (0, 1), giving (1, 2). A tolerance is needed
	// because the cosine of the rounded pi / 2 is not exactly 0.
	SimilarityMatrix(&m, pi / 2, 1.0, 1.0, 1.0, 0.0, 0.0);
	const cv::Point2d turned = Apply(m, {2.0, 1.0});
	EXPECT_NEAR(turned.x, 1.0, 1e-6);
	EXPECT_NEAR(turned.y, 2.0, 1e-6);

	// Columns are angle, centre x and y, scale, shift x and y. They include a negative angle, a
	// half turn and an angle close to a full turn.
	const double cases[][6] = {{0.3, 120.0, 80.0, 1.7, -15.0, 22.0}, {-2.5, 0.0, 0.0, 0.4, 300.0, 5.0},
		{pi, 320.0, 240.0, 1.0, 0.0, 0.0}, {5.9, 12.5, 700.0, 3.0, -80.0, -60.0}};
	for (const auto &c : cases)
	{
		cv::Mat forward, inverse;
		SimilarityMatrix(&forward, c[0], c[1], c[2], c[3], c[4], c[5]);
		InverseSimilarityMatrix(&inverse, c[0], c[1], c[2], c[3], c[4], c[5]);
		ASSERT_EQ(forward.type(), CV_32F);
		ASSERT_EQ(inverse.size(), cv::Size(3, 2));
		cv::Mat f3 = cv::Mat::eye(3, 3, CV_64F), i3 = cv::Mat::eye(3, 3, CV_64F);
		// The identity supplies the missing bottom row. The row range already has the right size
		// and type, so convertTo writes into f3 instead of allocating a new matrix.
		forward.convertTo(f3.rowRange(0, 2), CV_64F);
		inverse.convertTo(i3.rowRange(0, 2), CV_64F);
		const cv::Mat product = i3 * f3;
		// Single precision over coordinates of several hundred pixels.
		EXPECT_LE(cv::norm(product - cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 1e-4) << "angle " << c[0];
	}
}

TEST(GeometryHelpers, SimilarityTurnsBoxesAndOutlinesWithinOneTurn)
{
	// The angle is chosen so that adding 0.2 passes a full turn: 6.4 has to come back as about
	// 0.117.
	const MinAreaRect box{10.0, 20.0, 30.0, 40.0, 6.2};
	const MinAreaRect placed = TransformBoxSimilarity(0.2, 0.0, 0.0, 2.0, 1.0, 1.0, box);
	EXPECT_NEAR(placed.angle, 6.4 - 2 * pi, 1e-12);
	EXPECT_DOUBLE_EQ(placed.width, 60.0);
	EXPECT_DOUBLE_EQ(placed.height, 80.0);
	cv::Mat m;
	SimilarityMatrix(&m, 0.2, 0.0, 0.0, 2.0, 1.0, 1.0);
	// The box centre must move as a point under the float matrix does. Float rounding at these
	// sizes is far coarser than 1e-9, so the agreement depends on both sides using the same
	// single-precision elements.
	const cv::Point2d centre = Apply(m, {10.0, 20.0});
	EXPECT_NEAR(placed.centerX, centre.x, 1e-9);
	EXPECT_NEAR(placed.centerY, centre.y, 1e-9);

	auto outline = NewShape({{0, 0}, {10, 0}, {10, 10}}, 0.05);
	// The wrap in the other direction: 0.05 - 0.1 is negative and must come back as a full turn
	// less 0.05.
	TransformShapeSimilarity(-0.1, 5.0, 5.0, 1.0, 0.0, 0.0, outline.get());
	double heading = 0;
	outline->GetHeading(&heading);
	EXPECT_NEAR(heading, 2 * pi - 0.05, 1e-12);
	SimilarityMatrix(&m, -0.1, 5.0, 5.0, 1.0, 0.0, 0.0);
	NPointD moved{};
	outline->GetPoint(1, &moved);
	EXPECT_NEAR(moved.X, Apply(m, {10.0, 0.0}).x, 1e-9);
	EXPECT_NEAR(moved.Y, Apply(m, {10.0, 0.0}).y, 1e-9);
}

TEST(GeometryHelpers, MeanAndSampleDeviation)
{
	const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
	double mean = 0, deviation = 0;
	MeanAndDeviation(values, 8, &mean, &deviation);
	EXPECT_DOUBLE_EQ(mean, 5.0);
	// The squared differences from 5 add up to 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32, and the
	// divisor is n - 1 = 7, not 8.
	EXPECT_NEAR(deviation, std::sqrt(32.0 / 7.0), 1e-12);
}

// In a pair, testIndex selects a from-point and modelIndex a to-point; the two arrays are not in
// the same order.
struct Correspondences
{
	std::vector<float> fromX, fromY, toX, toY;
	std::vector<MatchedPair> pairs;
};

// Exact images of random points under h, paired in shuffled order so that
// the indices matter.
Correspondences MapExactly(const cv::Matx33d &h, int count, unsigned seed)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<double> coordinate(0.0, 400.0);
	Correspondences c;
	std::vector<int> order(static_cast<size_t>(count));
	// The order is a plain reversal: with 25 points, 0 is paired with 24 and 12 with itself. An
	// estimator that ignored the indices would match nearly all points wrongly.
	for (int i = 0; i < count; i++) order[size_t(i)] = count - 1 - i;
	for (int i = 0; i < count; i++)
	{
		const float x = static_cast<float>(coordinate(random)), y = static_cast<float>(coordinate(random));
		c.fromX.push_back(x);
		c.fromY.push_back(y);
	}
	c.toX.resize(size_t(count));
	c.toY.resize(size_t(count));
	for (int i = 0; i < count; i++)
	{
		// The image is calculated from the coordinates after their rounding to float, the same
		// values the estimator receives, so only the rounding of the result is left as error.
		const cv::Vec3d p = h * cv::Vec3d(c.fromX[size_t(i)], c.fromY[size_t(i)], 1.0);
		const int j = order[size_t(i)];
		c.toX[size_t(j)] = static_cast<float>(p[0] / p[2]);
		c.toY[size_t(j)] = static_cast<float>(p[1] / p[2]);
		c.pairs.push_back({i, j});
	}
	return c;
}

TEST(GeometryHelpers, HomographyAgreesWithOpenCvOnExactData)
{
	// The perspective terms are small enough to keep the divisor positive over the whole 0 to 400
	// range: it lies between 0.96 and 1.08 for the first matrix and between 0.8 and 1.12 for the
	// second. The last one is a pure shift.
	const cv::Matx33d truths[] = {
		{1.1, 0.2, 15.0, -0.15, 0.9, 40.0, 2e-4, -1e-4, 1.0},
		{0.7, -0.4, 200.0, 0.35, 0.8, -30.0, -5e-4, 3e-4, 1.0},
		{1.0, 0.0, 3.0, 0.0, 1.0, -7.0, 0.0, 0.0, 1.0},
	};
	unsigned seed = 1;
	for (const cv::Matx33d &truth : truths)
	{
		const Correspondences c = MapExactly(truth, 25, seed++);
		cv::Mat estimate;
		ASSERT_TRUE(EstimateHomographyFromArrays(&estimate, c.fromX.data(), c.fromY.data(), c.toX.data(),
			c.toY.data(), c.pairs.data(), static_cast<NInt32>(c.pairs.size())));
		ASSERT_EQ(estimate.type(), CV_32F);
		// Homographies are defined only up to a factor, so comparing elements makes sense only
		// once both have the same last element.
		EXPECT_EQ(estimate.at<float>(2, 2), 1.0f);
		std::vector<cv::Point2f> source, target;
		// OpenCV expects matching points at equal positions, so the pairs are resolved into two
		// parallel lists.
		for (const MatchedPair &p : c.pairs)
		{
			source.emplace_back(c.fromX[size_t(p.testIndex)], c.fromY[size_t(p.testIndex)]);
			target.emplace_back(c.toX[size_t(p.modelIndex)], c.toY[size_t(p.modelIndex)]);
		}
		const cv::Mat oracle = cv::findHomography(source, target, 0);
		ASSERT_FALSE(oracle.empty());
		cv::Mat ours;
		estimate.convertTo(ours, CV_64F);
		// The tolerance is relative for elements above 1 and absolute below: an element of 200 may
		// differ by 0.02, one of 2e-4 by 1e-4. The small perspective terms are therefore tested
		// mainly by the placement check that follows.
		for (int i = 0; i < 9; i++)
			EXPECT_NEAR(ours.at<double>(i / 3, i % 3), oracle.at<double>(i / 3, i % 3),
				1e-4 * std::max(1.0, std::fabs(oracle.at<double>(i / 3, i % 3))))
				<< "element " << i;
		// Both place every point where it belongs.
		std::vector<cv::Point2f> placed;
		cv::perspectiveTransform(source, placed, estimate);
		for (size_t i = 0; i < placed.size(); i++) EXPECT_LE(cv::norm(placed[i] - target[i]), 0.01);
	}
}

TEST(GeometryHelpers, HomographyWithoutSpreadLeavesThePlacementToTheSimilarity)
{
	const float x[] = {10, 20, 30, 40}, y[] = {5, 5, 5, 5}, spread[] = {1, 9, 4, 16};
	const MatchedPair pairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
	// Starts as all zeros so that the count after the three refused calls shows whether any of
	// them wrote to it.
	cv::Mat estimate = cv::Mat::zeros(3, 3, CV_32F);
	// All from-points on one row, and all to-points the same point.
	EXPECT_FALSE(EstimateHomographyFromArrays(&estimate, x, y, x, spread, pairs, 4));
	// y is passed for both target coordinates, so every to-point is (5, 5).
	EXPECT_FALSE(EstimateHomographyFromArrays(&estimate, x, spread, y, y, pairs, 4));
	// One pair cannot determine a homography, which takes at least four.
	EXPECT_FALSE(EstimateHomographyFromArrays(&estimate, x, spread, x, spread, pairs, 1));
	EXPECT_EQ(cv::countNonZero(estimate), 0);
	// A pure translation of four points comes back as that translation.
	const float tx[] = {13, 23, 33, 43}, ty[] = {-6, 2, -3, 9};
	// The targets are the from-points moved by (3, -7); for example, (20, 9) goes to (23, 2). Four
	// pairs are the minimum for the eight unknowns.
	ASSERT_TRUE(EstimateHomographyFromArrays(&estimate, x, spread, tx, ty, pairs, 4));
	const cv::Matx33f translation(1, 0, 3, 0, 1, -7, 0, 0, 1);
	EXPECT_LE(cv::norm(estimate, cv::Mat(translation), cv::NORM_INF), 1e-4);
	EXPECT_EQ(estimate.at<float>(2, 2), 1.0f);
}

TEST(GeometryHelpers, TemplateIndicesAreChecked)
{
	FtrTemplateNMSF set;
	set.Allocate(4, 128);
	for (int i = 0; i < 4; i++)
	{
		// The points (0, 0), (10, 1), (20, 4) and (30, 9) lie on a parabola, so no three share a
		// line and four are enough for the estimate.
		set.x[i] = float(10 * i);
		set.y[i] = float(i * i);
	}
	// Index 4 is one past the last of the four points, the smallest value that has to be refused.
	const MatchedPair inside[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, outside[] = {{0, 0}, {1, 4}};
	cv::Mat estimate;
	EXPECT_TRUE(EstimateHomography(&estimate, set, set, inside, 4));
	EXPECT_LE(cv::norm(estimate, cv::Mat::eye(3, 3, CV_32F), cv::NORM_INF), 1e-4);
	EXPECT_THROW_N(EstimateHomography(&estimate, set, set, outside, 2), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
	// The ellipse fit makes the same check on the same pairs, even though two points would be too
	// few for it anyway.
	EXPECT_THROW_N(FitEllipseToPairs(set, outside, 2), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(GeometryHelpers, EllipseThroughTheModelSidePoints)
{
	std::vector<float> x, y;
	std::vector<MatchedPair> pairs;
	for (int i = 0; i < 36; i++)
	{
		// Steps of 10 degrees, so 36 points go once round the ellipse.
		const double t = i * pi / 18;
		// The ellipse's axes 80 and 30, turned by 30 degrees about (100, 50).
		const double ex = 40 * std::cos(t), ey = 15 * std::sin(t);
		x.push_back(float(100 + ex * std::cos(pi / 6) - ey * std::sin(pi / 6)));
		y.push_back(float(50 + ex * std::sin(pi / 6) + ey * std::cos(pi / 6)));
		// Only the model side is used by the fit; the -1 would be an invalid index if the test
		// side were read.
		pairs.push_back({-1, i});
	}
	const cv::RotatedRect box = FitEllipseToPairsFromArrays(x.data(), y.data(), pairs.data(), 36);
	EXPECT_NEAR(box.center.x, 100, 0.01);
	EXPECT_NEAR(box.center.y, 50, 0.01);
	// The fit may report either axis as the width, so the longer and the shorter are compared
	// instead.
	EXPECT_NEAR(std::max(box.size.width, box.size.height), 80, 0.05);
	EXPECT_NEAR(std::min(box.size.width, box.size.height), 30, 0.05);
	// OpenCV needs at least five points to fit an ellipse, and its own exception comes through
	// unchanged.
	EXPECT_THROW(FitEllipseToPairsFromArrays(x.data(), y.data(), pairs.data(), 4), cv::Exception);
}

TEST(GeometryHelpers, PerspectiveOutlineMapping)
{
	auto outline = NewShape({{10, 10}, {50, 12}, {40, 60}}, 0.0);
	// The identity leaves both heading and points exact, so these checks need no tolerance.
	ASSERT_TRUE(TransformShapePerspective(cv::Mat::eye(3, 3, CV_32F), outline.get()));
	double heading = -1;
	outline->GetHeading(&heading);
	EXPECT_EQ(heading, 0.0);
	NPointD point{};
	outline->GetPoint(1, &point);
	EXPECT_EQ(point.X, 50.0);
	EXPECT_EQ(point.Y, 12.0);

	// A quarter turn: the heading turns with the points.
	const cv::Matx33f turn(0, -1, 100, 1, 0, 0, 0, 0, 1);
	// The matrix takes (x, y) to (100 - y, x), so (50, 12) becomes (88, 50). The outline keeps
	// this position for the checks that follow.
	ASSERT_TRUE(TransformShapePerspective(cv::Mat(turn), outline.get()));
	outline->GetHeading(&heading);
	EXPECT_NEAR(heading, pi / 2, 1e-6);
	outline->GetPoint(1, &point);
	EXPECT_NEAR(point.X, 88.0, 1e-4);
	EXPECT_NEAR(point.Y, 50.0, 1e-4);

	// A point on the vanishing line (x = 88): the outline stays as it was.
	const cv::Matx33f vanishing(1, 0, 0, 0, 1, 0, -0.125f, 0, 11);
	// The divisor is 11 - 0.125 x, which is 0 at x = 88, where point 1 now lies. One such point is
	// enough to refuse the whole outline.
	ASSERT_FALSE(TransformShapePerspective(cv::Mat(vanishing), outline.get()));
	outline->GetPoint(1, &point);
	EXPECT_NEAR(point.X, 88.0, 1e-4);
	// A NaN in the shift makes the mapped x useless while the divisor stays 1, so testing the
	// divisor alone would not catch it.
	const cv::Matx33d notFinite(1, 0, NAN, 0, 1, 0, 0, 0, 1);
	EXPECT_FALSE(TransformShapePerspective(cv::Mat(notFinite), outline.get()));
	outline->GetPoint(1, &point);
	EXPECT_NEAR(point.X, 88.0, 1e-4);
}

TEST(GeometryHelpers, OutlineMaskMatchesOpenCvPolygonFill)
{
	Handle image;
	ASSERT_GE(NImageCreate(npfRgb, 37, 29, 0, 0, reinterpret_cast<HNImage *>(image.out())), 0);
	// Half scale puts the corners at 5 and 10. The fill includes its border, so the square covers
	// 6 x 6 = 36 pixels and not 25.
	auto square = NewShape({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
	Handle mask(ShapeToMask(static_cast<HNImage>(image.get()), *square, 0.5));
	NPixelFormat pixelFormat = 0;
	ASSERT_GE(NImageGetPixelFormat(static_cast<HNImage>(mask.get()), &pixelFormat), 0);
	EXPECT_EQ(pixelFormat, npfGrayscale);
	const cv::Mat pixels = View(static_cast<HNImage>(mask.get()));
	EXPECT_EQ(pixels.size(), cv::Size(37, 29));
	EXPECT_EQ(cv::countNonZero(pixels), 36);
	// Together with the total above, 36 hits inside this rectangle show that the fill is exactly
	// there and has the value 255.
	EXPECT_EQ(cv::countNonZero(pixels(cv::Rect(5, 5, 6, 6)) == 255), 36);

	// A jagged outline at scale 1.37 against OpenCV's fill of the rounded points.
	std::mt19937 random(7);
	std::uniform_real_distribution<double> r(5.0, 14.0);
	std::vector<NPointD> points;
	std::vector<cv::Point> rounded;
	for (int i = 0; i < 11; i++)
	{
		// The radius varies from corner to corner, which makes the outline concave in places.
		// Large radii can also reach past the image edge once scaled.
		const double t = i * 2 * pi / 11, radius = r(random);
		points.push_back({13 + radius * std::cos(t), 10.5 + radius * std::sin(t)});
		// Scaling comes before rounding; rounding first would move corners by up to most of a
		// pixel.
		rounded.emplace_back(int(std::lround(1.37 * points.back().X)), int(std::lround(1.37 * points.back().Y)));
	}
	auto jagged = NewShape(points);
	Handle drawn(ShapeToMask(static_cast<HNImage>(image.get()), *jagged, 1.37));
	cv::Mat oracle = cv::Mat::zeros(29, 37, CV_8U);
	cv::fillPoly(oracle, std::vector<std::vector<cv::Point>>{rounded}, 255, cv::LINE_8, 0);
	const cv::Mat ours = View(static_cast<HNImage>(drawn.get()));
	EXPECT_EQ(cv::countNonZero(ours != oracle), 0);
	EXPECT_EQ(cv::countNonZero(ours), cv::countNonZero(oracle));
	// Guards against two empty masks, which would agree as well.
	EXPECT_GT(cv::countNonZero(ours), 100);
}

TEST(GeometryHelpers, WarpToGrayMovesTheGreyImage)
{
	Handle image;
	ASSERT_GE(NImageCreate(npfRgb, 40, 30, 0, 0, reinterpret_cast<HNImage *>(image.out())), 0);
	cv::Mat rgb = View(static_cast<HNImage>(image.get()));
	// The factors keep the ramps within a byte: 39 * 6 = 234 and 29 * 8 = 232. The two directions
	// have different slopes, so a mix-up of x and y would show.
	for (int y = 0; y < 30; y++)
		for (int x = 0; x < 40; x++) rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 6), uchar(y * 8), uchar(100));
	Handle gray;
	// The reference grey image is made by the library's own conversion, because OpenCV's could
	// round differently and the comparison allows no difference.
	ASSERT_GE(NImageCreateFromImage(npfGrayscale, 0, static_cast<HNImage>(image.get()), 0,
		reinterpret_cast<HNImage *>(gray.out())), 0);
	cv::Mat affine;
	SimilarityMatrix(&affine, 0.3, 20.0, 15.0, 1.2, 2.0, -3.0);
	Handle warped(WarpToGray(static_cast<HNImage>(image.get()), affine));
	cv::Mat oracle;
	// Fixes what the helper must match: linear interpolation, an output of the source's size, and
	// 0 where the source has no pixel.
	cv::warpAffine(View(static_cast<HNImage>(gray.get())), oracle, affine, cv::Size(40, 30), cv::INTER_LINEAR,
		cv::BORDER_CONSTANT, 0);
	const cv::Mat ours = View(static_cast<HNImage>(warped.get()));
	EXPECT_EQ(ours.type(), CV_8U);
	EXPECT_EQ(cv::countNonZero(ours != oracle), 0);
	// The third channel is 100 throughout, so the zeros come from outside the source and show that
	// the image really moved.
	EXPECT_GT(cv::countNonZero(ours == 0), 0);
}

}

} // namespace GeometryHelpersCases
