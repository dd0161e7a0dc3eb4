/*
 * Checks the estimators that fit a transform to point pairs or to edges near the points. Each
 * Estimate call starts from the matrix it is given, refines it step by step for one kind of
 * transform, and leaves the result in the same matrix, so calls can be chained. The pair tests
 * compare the fit with a known truth or with OpenCV on noisy data, while the oriented tests search
 * along the normals in small drawn edge images where a single step can be worked out by hand.
 */
#include "tracking/FindTransform.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace FindTransformCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

// Handed to each estimator as its tolerance, and used once below as the allowance on a result.
const float kTolerance = 0.05f;

// Despite the name the points are scattered at random over a square from 100 to 100 + spread on
// both axes. The seed fixes them for one standard library, but the distribution may give other
// points with another library.
std::vector<cv::Point2f> Grid(int count, float spread, std::uint32_t seed)
{
	std::mt19937 random(seed);
	std::uniform_real_distribution<float> coordinate(100, 100 + spread);
	std::vector<cv::Point2f> points(count);
	for (cv::Point2f &p : points) p = {coordinate(random), coordinate(random)};
	return points;
}

std::vector<cv::Point2f> Mapped(const TransformMatrix &m, const std::vector<cv::Point2f> &points)
{
	std::vector<cv::Point2f> out(points.size());
	m.MapPoints(points.data(), out.data(), points.size());
	return out;
}

// Copies the nine elements so that they can be compared exactly and printed when they differ.
std::vector<float> Elements(const TransformMatrix &m)
{
	return std::vector<float>(m.m, m.m + 9);
}

// The mean of the points, which must not be empty because the sum is divided by their number.
cv::Point2f Centre(const std::vector<cv::Point2f> &points)
{
	cv::Point2f sum(0, 0);
	for (const cv::Point2f &p : points) sum += p;
	return sum * (1.0f / points.size());
}

// The largest distance between where two matrices put the corners of the
// points' bounding box.
double CornerDisagreement(const cv::Matx33d &a, const TransformMatrix &b, const std::vector<cv::Point2f> &points)
{
	// The corners of the box show an error in turn, scale or perspective at its largest. Mapping
	// them also avoids comparing elements: OpenCV keeps the shift in the last column, while
	// TransformMatrix keeps it in m[6] and m[7].
	const cv::Rect2f box = cv::boundingRect(points);
	double worst = 0;
	for (const cv::Point2f c : {box.tl(), box.br(), cv::Point2f(box.x, box.y + box.height),
			 cv::Point2f(box.x + box.width, box.y)})
	{
		// The third component is divided out, so affine and perspective matrices go through the
		// same code.
		const cv::Vec3d h = a * cv::Vec3d(c.x, c.y, 1);
		const cv::Point2d expected(h[0] / h[2], h[1] / h[2]);
		const cv::Point2f actual = b.Map(c);
		worst = std::max(worst, cv::norm(cv::Point2d(actual.x, actual.y) - expected));
	}
	return worst;
}

// Adds the row 0, 0, 1 to a 2 by 3 matrix. The input must hold doubles, as at<double> does not
// convert.
cv::Matx33d Affine(const cv::Mat &m)
{
	return {m.at<double>(0, 0), m.at<double>(0, 1), m.at<double>(0, 2), m.at<double>(1, 0), m.at<double>(1, 1),
		m.at<double>(1, 2), 0, 0, 1};
}

TEST(FindTransform, IterationLimitOfZeroLeavesTheMatrix)
{
	const std::vector<cv::Point2f> source = Grid(20, 100, 1);
	std::vector<cv::Point2f> target = source;
	for (cv::Point2f &p : target) p += cv::Point2f(5, 5);
	const std::vector<NByte> mask(source.size(), 1);
	TransformMatrix start;
	// A start other than the identity, so that a matrix reset by the call would not pass for an
	// untouched one.
	start.SetSimilarity(0.1f, 3, 4, 1.2f, 1.2f, 1, 2);

	TransformMatrix m = start;
	FindTransformProcrustes(0, kTolerance).Estimate(source, Centre(source), target, mask, TransformAffine(), m);
	EXPECT_EQ(Elements(m), Elements(start));

	cv::Mat edges(300, 300, CV_8UC1, cv::Scalar(0));
	cv::rectangle(edges, {90, 90}, {210, 210}, cv::Scalar(255));
	const std::vector<cv::Point2f> normals(source.size(), {1, 0});
	m = start;
	// Built with a limit of 25, but the last argument of Estimate sets the limit for that call,
	// here 0.
	FindTransformOriented oriented(25, kTolerance);
	oriented.Estimate(source, Centre(source), normals, edges, TransformTranslation(), m, 0);
	EXPECT_EQ(Elements(m), Elements(start));
}

// Exact pairs: every kind reaches the transform that made them.
TEST(FindTransform, ConvergesOnExactPairs)
{
	const std::vector<cv::Point2f> source = Grid(30, 200, 2);
	const std::vector<NByte> mask(source.size(), 1);
	struct Case
	{
		const char *name;
		std::shared_ptr<Transform> kind;
		TransformMatrix truth;
	};
	TransformMatrix shift, turn, grow, affine, perspective;
	shift.SetSimilarity(0, 0, 0, 1, 1, 7.5f, -4.25f);
	turn.SetSimilarity(0.2f, 0, 0, 1, 1, 0, 0);
	grow.SetSimilarity(0, 0, 0, 1.3f, 1.3f, 0, 0);
	affine.SetSimilarity(-0.15f, 0, 0, 1.1f, 0.85f, 12, 6);
	const float p[8] = {1.05f, 0.05f, 0.0004f, -0.08f, 0.97f, -0.0003f, 10, -5};
	TransformPerspective().ToMatrix3x3(perspective, p, {});
	// Rotation and scale are about the centre, so their truth is built the
	// same way.
	const cv::Point2f centre = Centre(source);
	// A turn about any point other than the centre given to the estimator would contain a shift,
	// which a kind that only rotates or only scales cannot reproduce.
	const float angle = 0.2f, scale = 1.3f;
	turn = {};
	TransformRotation().ToMatrix3x3(turn, &angle, centre);
	grow = {};
	TransformUniformScale().ToMatrix3x3(grow, &scale, centre);
	const std::vector<Case> cases = {{"translation", std::make_shared<TransformTranslation>(), shift},
		{"rotation", std::make_shared<TransformRotation>(), turn},
		{"uniform scale", std::make_shared<TransformUniformScale>(), grow},
		{"affine", std::make_shared<TransformAffine>(), affine},
		{"perspective", std::make_shared<TransformPerspective>(), perspective}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<cv::Point2f> target = Mapped(c.truth, source);
		TransformMatrix m;
		FindTransformProcrustes(50, kTolerance).Estimate(source, centre, target, mask, *c.kind, m);
		// The fit is judged by where the points land, within 0.1 pixel, and not by the matrix
		// elements.
		const std::vector<cv::Point2f> fitted = Mapped(m, source);
		for (size_t i = 0; i < source.size(); ++i) EXPECT_LT(cv::norm(fitted[i] - target[i]), 0.1) << i;
	}
}

TEST(FindTransform, StopsAfterOneStepWhenNothingMoves)
{
	const std::vector<cv::Point2f> source = Grid(10, 50, 3);
	const std::vector<NByte> mask(source.size(), 1);
	TransformMatrix m;
	FindTransformProcrustes estimator(50, kTolerance);
	// Target already reached: one step that moves nothing, then stop.  The
	// running matrix shows the step was taken and nothing changed.
	estimator.Estimate(source, Centre(source), source, mask, TransformAffine(), m);
	EXPECT_EQ(Elements(m), Elements(TransformMatrix()));
	// A mask of zeros gives a singular system; the estimate goes on without
	// moving and without failing.
	const std::vector<NByte> none(source.size(), 0);
	std::vector<cv::Point2f> target = source;
	for (cv::Point2f &p : target) p += cv::Point2f(3, 3);
	estimator.Estimate(source, Centre(source), target, none, TransformAffine(), m);
	// The targets are 3 pixels away, but with no pair counted the shift stays exactly 0 and no
	// division by a vanishing pivot may leave infinities behind.
	EXPECT_TRUE(m.IsFinite());
	EXPECT_EQ(m.m[6], 0.0f);
}

// Similarity (rotation, scale, translation) from noisy pairs, next to OpenCV's
// estimateAffinePartial2D; the affine and perspective kinds next to
// findHomography's least squares.
TEST(FindTransform, AgreesWithOpenCvOnNoisyPairs)
{
	const std::vector<cv::Point2f> source = Grid(80, 300, 4);
	const cv::Point2f centre = Centre(source);
	// One generator feeds the noise of all three comparisons in turn, so an extra draw in an
	// earlier part changes the data of the later ones.
	std::mt19937 random(9);
	std::normal_distribution<float> noise(0, 0.7f);
	const std::vector<NByte> mask(source.size(), 1);

	TransformMatrix truth;
	truth.SetSimilarity(0.12f, centre.x, centre.y, 1.15f, 1.15f, 14, -9);
	std::vector<cv::Point2f> target = Mapped(truth, source);
	for (cv::Point2f &p : target) p += cv::Point2f(noise(random), noise(random));

	TransformMatrix similarity;
	FindTransformProcrustes estimator(50, kTolerance);
	const TransformTranslation translation;
	const TransformRotation rotation;
	const TransformUniformScale scale;
	// Each kind changes one part of the motion, and the shared matrix carries the result into the
	// next call. Repeating the round lets the shift be corrected after the turn and scale have
	// changed, and the other way round.
	for (int pass = 0; pass < 3; ++pass)
		for (const Transform *kind : std::initializer_list<const Transform *>{&translation, &rotation, &scale})
			estimator.Estimate(source, centre, target, mask, *kind, similarity);
	std::vector<uchar> inliers;
	const cv::Mat partial = cv::estimateAffinePartial2D(source, target, inliers, cv::LMEDS);
	ASSERT_FALSE(partial.empty());
	// Both estimates see the same noise, so they are compared with each other and not with the
	// truth, which neither can reach exactly.
	EXPECT_LT(CornerDisagreement(Affine(partial), similarity, source), 0.5);

	// A general affine motion: our affine kind against the least-squares
	// homography, which for affine data is affine too.
	TransformMatrix affineTruth;
	const float a[6] = {1.1f, 0.08f, -0.12f, 0.93f, 20, 7};
	TransformAffine().ToMatrix3x3(affineTruth, a, {});
	target = Mapped(affineTruth, source);
	for (cv::Point2f &p : target) p += cv::Point2f(noise(random), noise(random));
	TransformMatrix affine;
	estimator.Estimate(source, centre, target, mask, TransformAffine(), affine);
	// LMEDS is the least-median method of OpenCV, which resists outliers; with only mild noise it
	// should end close to a fit of all pairs.
	const cv::Mat affineOracle = cv::estimateAffine2D(source, target, inliers, cv::LMEDS);
	EXPECT_LT(CornerDisagreement(Affine(affineOracle), affine, source), 0.5);

	const float p[8] = {1.05f, 0.05f, 0.0003f, -0.08f, 0.97f, -0.0002f, 10, -5};
	TransformMatrix perspectiveTruth;
	TransformPerspective().ToMatrix3x3(perspectiveTruth, p, {});
	target = Mapped(perspectiveTruth, source);
	for (cv::Point2f &q : target) q += cv::Point2f(noise(random), noise(random));
	TransformMatrix perspective;
	estimator.Estimate(source, centre, target, mask, TransformPerspective(), perspective);
	// Method 0 is a plain least-squares fit over all the pairs, without outlier rejection.
	const cv::Mat homography = cv::findHomography(source, target, 0);
	ASSERT_FALSE(homography.empty());
	EXPECT_LT(CornerDisagreement(cv::Matx33d(homography), perspective, source), 0.5);
}

TEST(FindTransform, WeightOneAddsNoPull)
{
	std::vector<cv::Point2f> source = Grid(10, 100, 5);
	std::vector<cv::Point2f> target = source;
	for (cv::Point2f &p : target) p += cv::Point2f(5, 0);
	target[3] += cv::Point2f(100, 100); // an outlier
	std::vector<float> weights(source.size(), 0.0f);
	// A weight here takes influence away: 0 counts in full and 1 not at all.
	weights[3] = 1.0f;
	const std::vector<NByte> mask(source.size(), 1);
	TransformMatrix m;
	FindTransformWeightedProcrustes(25, kTolerance)
		.Estimate(source, Centre(source), target, weights, mask, TransformTranslation(), m);
	// The outlier is shifted by (105, 100). Counted like the others it would pull the mean shift
	// to (9 * 5 + 105) / 10 = 15 in x and to 10 in y.
	EXPECT_NEAR(m.m[6], 5, kTolerance);
	EXPECT_NEAR(m.m[7], 0, kTolerance);
}

class OrientedEdges : public ::testing::Test
{
protected:
	cv::Mat edges{200, 200, CV_8UC1, cv::Scalar(0)};
	std::vector<cv::Point2f> column; // points on x = 100, normals along x
	std::vector<cv::Point2f> normals;

	void SetUp() override
	{
		// Ten points, from y = 80 to y = 116.
		for (int y = 80; y < 120; y += 4) column.emplace_back(100, y);
		normals.assign(column.size(), {1, 0});
	}
};

TEST_F(OrientedEdges, PlusSideWinsAtEqualDistanceAndStartIsNotTested)
{
	// Edges 3 pixels to either side and one right under the points.
	edges.col(103).setTo(255);
	// The three columns lead to three different results: a hit at +3 gives 1.5, one at -3 gives
	// -1.5, and a hit on the start pixel gives 0.
	edges.col(97).setTo(255);
	edges.col(100).setTo(255);
	FindTransformOriented estimator(25, kTolerance);
	TransformMatrix m;
	estimator.Estimate(column, {100, 100}, normals, edges, TransformTranslation(), m, 1);
	// Every point hits +3; one halved step moves the points by 1.5.
	EXPECT_NEAR(m.m[6], 1.5f, 1e-4);
	EXPECT_NEAR(m.m[7], 0.0f, 1e-4);
}

TEST_F(OrientedEdges, AlignsWithAnEdgeAndMeasuresTheDistance)
{
	edges.col(104).setTo(255);
	FindTransformOriented estimator(25, kTolerance);
	// One step covers only half of the distance found, 2 of the 4 pixels at first, so the
	// alignment needs several of its 25 steps.
	TransformMatrix m;
	estimator.Estimate(column, {100, 100}, normals, edges, TransformTranslation(), m, 25);
	// Within half a pixel the edge lies under the start pixel, which the
	// search never tests: that is as close as the alignment gets.
	EXPECT_NEAR(m.m[6], 4.0f, 0.5);
	EXPECT_NEAR(m.m[7], 0.0f, 1e-4);
	m = {};
	// A fresh matrix and a limit of 0 put the estimator back at the untouched points without a
	// step. The mean distance is then the full 4 pixels from x = 100 to x = 104, not what was left
	// after the alignment.
	estimator.Estimate(column, {100, 100}, normals, edges, TransformTranslation(), m, 0);
	EXPECT_FLOAT_EQ(estimator.MeanEdgeDistance(column, normals, edges), 4.0f);
}

// Four points find edges at 2, 2, 6 and 10 pixels (mean 5): only
// floor(4 * 0.6) = 2 points nearest the mean pull, the one at 6 and one at 2,
// so a halved translation step moves 0.5 * (6 + 2) / 2 = 2, not 2.5.
TEST(FindTransformOriented, OnlyTheSixtyPercentNearestTheMeanPull)
{
	cv::Mat edges(200, 200, CV_8UC1, cv::Scalar(0));
	const std::vector<cv::Point2f> points = {{100, 80}, {100, 90}, {100, 100}, {100, 110}};
	const std::vector<cv::Point2f> normals(points.size(), {1, 0});
	const int offsets[] = {2, 2, 6, 10};
	// Each point gets a single edge pixel in its own row. The normals run along x, so no point can
	// find the edge of another.
	for (size_t i = 0; i < points.size(); ++i)
		edges.at<uchar>(static_cast<int>(points[i].y), 100 + offsets[i]) = 255;
	FindTransformOriented estimator(25, kTolerance);
	TransformMatrix m;
	estimator.Estimate(points, {100, 95}, normals, edges, TransformTranslation(), m, 1);
	// The distances from the mean of 5 are 3, 3, 1 and 5, so the point at 10 is dropped first. The
	// narrow tolerance tells the right pair from others: 2 and 2 would move 1, and 6 and 10 would
	// move 4.
	EXPECT_NEAR(m.m[6], 2.0f, 1e-5);
	EXPECT_NEAR(m.m[7], 0.0f, 1e-5);
}

TEST_F(OrientedEdges, NoEdgeWithinReachLeavesTheMatrixAndGivesTheReach)
{
	FindTransformOriented estimator(25, kTolerance);
	TransformMatrix m;
	estimator.Estimate(column, {100, 100}, normals, edges, TransformAffine(), m, 25);
	EXPECT_TRUE(m.IsFinite());
	// Without a hit there is nothing to fit, and even the affine kind with its many unknowns must
	// return the matrix exactly as it came.
	EXPECT_EQ(Elements(m), Elements(TransformMatrix()));
	// A point that finds no edge counts with the full reach, so when none finds one the mean is
	// the reach itself. A caller therefore gets a large distance, not a zero that would look like
	// a perfect fit.
	EXPECT_EQ(estimator.MeanEdgeDistance(column, normals, edges),
		static_cast<float>(FindTransformOriented::kMeanDistanceReach));
}

}

} // namespace FindTransformCases
