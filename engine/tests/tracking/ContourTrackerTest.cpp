/*
 * Runs the contour tracker on drawn scenes whose true motion is known. The parameterised sequence
 * starts the tracker on frame 0, tracks 19 moved frames with one transform passed along, compares
 * the mapped start outline with the true one, and finally shows a frame without the object. The
 * single tests cover tracking before a start, a frame of another size, a start that finds no
 * edges, the choice of samples, and the measure of change between two transforms.
 */
#include "tracking/ContourTracker.h"

#include "TrackingImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace ContourTrackerCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

// An object with little texture: a dark, irregular hexagon with a light rim
// and two small marks, on a smooth background, moved by a similarity about
// its centre per frame.
struct Motion
{
	// Also becomes the suffix of the test's name, so it has to be unique and made of letters,
	// digits or underscores.
	const char *name;
	// The angle is in radians. Both values grow linearly and do not compound: a scale step of
	// 0.012 gives 1 + 0.012 * 19 = 1.228 in the last frame.
	float anglePerFrame, scalePerFrame;
	cv::Point2f shiftPerFrame;
};

// GoogleTest finds this by its name and argument type, and prints the motion's name in place of
// the raw bytes of the struct.
void PrintTo(const Motion &c, std::ostream *os)
{
	*os << c.name;
}

class ContourTrackerSequence : public ::testing::TestWithParam<Motion>
{
protected:
	static constexpr int kFrames = 20;
	// Fraction bits for cv::fillPoly: coordinates are given in sixteenths of a pixel, so slow
	// motions are not rounded to whole pixels.
	static constexpr int kSubPixel = 4;

	void SetUp() override
	{
		cv::Mat scene;
		// The size has to agree with the 480 by 640 masks in IoU and with the centre (320, 240) in
		// Place.
		cv::resize(TrackingImages::SampleGrey("fruits.jpg"), scene, {640, 480});
		cv::GaussianBlur(scene, background, cv::Size(0, 0), 8);
		// Keep the background well away from the object's grey levels.
		background = background * 0.3 + 140;
	}

	// Takes a point relative to the object's centre, turns and scales it, then adds the centre of
	// frame k. For the translation motion at k = 2 the centre is (328, 235), so (15, -60) lands on
	// (343, 175).
	cv::Point2f Place(cv::Point2f p, int k) const
	{
		const Motion &m = GetParam();
		const float angle = m.anglePerFrame * k, scale = 1 + m.scalePerFrame * k;
		const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
		const cv::Point2f centre = cv::Point2f(320, 240) + m.shiftPerFrame * static_cast<float>(k);
		return {centre.x + c * p.x - s * p.y, centre.y + s * p.x + c * p.y};
	}

	std::vector<cv::Point2f> Placed(const std::vector<cv::Point2f> &shape, int k) const
	{
		std::vector<cv::Point2f> out;
		for (const cv::Point2f &p : shape) out.push_back(Place(p, k));
		return out;
	}

	void Fill(cv::Mat &frame, const std::vector<cv::Point2f> &shape, int k, int value) const
	{
		std::vector<cv::Point> polygon;
		for (const cv::Point2f &p : Placed(shape, k))
			polygon.emplace_back(cvRound(p.x * (1 << kSubPixel)), cvRound(p.y * (1 << kSubPixel)));
		cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(value), cv::LINE_AA, kSubPixel);
	}

	// Draws from the back to the front: the larger light shape first, then the dark body over it,
	// which leaves only a rim of the light one, then the two marks. The clone keeps the background
	// free of the object for the last check of the sequence.
	cv::Mat FrameAt(int k) const
	{
		cv::Mat frame = background.clone();
		Fill(frame, Scaled(1.06f), k, 235);
		Fill(frame, Scaled(1.0f), k, 25);
		Fill(frame, {{-30, -10}, {-18, -10}, {-18, 2}, {-30, 2}}, k, 200);
		Fill(frame, {{15, 12}, {30, 18}, {22, 30}}, k, 170);
		return frame;
	}

	// The corners are relative to the object's centre, so multiplying them grows the shape about
	// that centre.
	static std::vector<cv::Point2f> Scaled(float factor)
	{
		std::vector<cv::Point2f> shape{{-70, -45}, {15, -60}, {75, -15}, {50, 55}, {-25, 60}, {-65, 15}};
		for (cv::Point2f &p : shape) p *= factor;
		return shape;
	}

	// The outline the engine would hand over: a little outside the object.
	std::vector<cv::Point2f> OutlineAt(int k) const { return Placed(Scaled(1.15f), k); }

	// Overlap of two polygons as shared pixels over covered pixels, 1 for the same area and 0 for
	// none in common. At least one polygon must cover a pixel inside the 640 by 480 frame, or the
	// quotient is not a number.
	static double IoU(const std::vector<cv::Point2f> &a, const std::vector<cv::Point2f> &b)
	{
		cv::Mat ma = cv::Mat::zeros(480, 640, CV_8UC1), mb = ma.clone();
		auto fill = [](cv::Mat &m, const std::vector<cv::Point2f> &v) {
			std::vector<cv::Point> p;
			for (const cv::Point2f &q : v) p.emplace_back(cvRound(q.x * 16), cvRound(q.y * 16));
			cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(255), cv::LINE_8, 4);
		};
		fill(ma, a);
		fill(mb, b);
		cv::Mat both, either;
		cv::bitwise_and(ma, mb, both);
		cv::bitwise_or(ma, mb, either);
		return static_cast<double>(cv::countNonZero(both)) / cv::countNonZero(either);
	}

	cv::Mat background;
};

TEST_P(ContourTrackerSequence, FollowsTheOutlineAndLosesItWhenItIsGone)
{
	ContourTracker tracker;
	const std::vector<cv::Point2f> start = OutlineAt(0);
	tracker.Initialize(start, FrameAt(0));
	ASSERT_TRUE(tracker.IsInitialised());
	ASSERT_GT(tracker.SampleCount(), 10);
	TransformMatrix transform;
	double lowestIoU = 1, lowestScore = 1;
	for (int k = 1; k < kFrames; ++k)
	{
		SCOPED_TRACE(k);
		// The same matrix goes in again each frame and maps the outline of frame 0, not of the
		// frame before. In the translation run it has to reach a shift of (76, -47.5) by frame 19.
		const float score = tracker.Track(FrameAt(k), transform);
		std::vector<cv::Point2f> tracked(start.size());
		transform.MapPoints(start.data(), tracked.data(), start.size());
		const double iou = IoU(tracked, OutlineAt(k));
		// Expectations that do not stop the test let the loop finish, so the lowest values
		// recorded below cover the whole sequence.
		EXPECT_GE(score, 0.5f);
		EXPECT_GE(iou, 0.8);
		lowestIoU = std::min(lowestIoU, iou);
		lowestScore = std::min<double>(lowestScore, score);
	}
	// The tracker still holds its samples here, but no object is left to match, so the score has
	// to fall under the 0.5 that the tracked frames reach.
	const float gone = tracker.Track(background, transform);
	EXPECT_LT(gone, 0.5f);
	RecordProperty("samples", tracker.SampleCount());
	RecordProperty("feature points", static_cast<int>(tracker.FeaturePoints().size()));
	RecordProperty("lowest IoU", std::to_string(lowestIoU));
	RecordProperty("lowest score", std::to_string(lowestScore));
	RecordProperty("score without the object", std::to_string(gone));
}

INSTANTIATE_TEST_SUITE_P(Motions, ContourTrackerSequence,
	::testing::Values(Motion{"rotation", 0.03f, 0, {0, 0}}, Motion{"scale", 0, 0.012f, {0, 0}},
		Motion{"shrink", 0, -0.01f, {0, 0}}, Motion{"translation", 0, 0, {4, -2.5f}},
		Motion{"all", 0.015f, 0.006f, {2.5f, 1.5f}}),
	[](const ::testing::TestParamInfo<Motion> &info) { return std::string(info.param.name); });

TEST(ContourTracker, RefusesUntilStartedAndFramesOfAnotherSize)
{
	cv::Mat frame(120, 160, CV_8UC1, cv::Scalar(180));
	cv::rectangle(frame, cv::Rect(40, 30, 80, 60), cv::Scalar(20), cv::FILLED);
	const std::vector<cv::Point2f> outline{{30, 20}, {130, 20}, {130, 100}, {30, 100}};
	ContourTracker tracker;
	TransformMatrix transform;
	// A value that differs from a fresh matrix, so a reset of the transform would be noticed as
	// well as a changed estimate.
	transform.m[6] = 3;
	const TransformMatrix before = transform;
	EXPECT_EQ(tracker.Track(frame, transform), 0.0f);
	tracker.Initialize(outline, frame);
	ASSERT_TRUE(tracker.IsInitialised());
	// One row more than the frame the tracker was started on is enough for a refusal.
	cv::Mat other(121, 160, CV_8UC1, cv::Scalar(180));
	EXPECT_EQ(tracker.Track(other, transform), 0.0f);
	EXPECT_EQ(std::vector<float>(transform.m, transform.m + 9), std::vector<float>(before.m, before.m + 9));
}

TEST(ContourTracker, OutlineWithoutEdgesLeavesItUnstarted)
{
	cv::Mat frame(120, 160, CV_8UC1, cv::Scalar(180));
	cv::rectangle(frame, cv::Rect(40, 30, 80, 60), cv::Scalar(20), cv::FILLED);
	const std::vector<cv::Point2f> outline{{30, 20}, {130, 20}, {130, 100}, {30, 100}};
	ContourTracker tracker;
	tracker.Initialize(outline, frame);
	ASSERT_TRUE(tracker.IsInitialised());
	// A start on a blank frame finds nothing, and an earlier start does not
	// linger on.
	tracker.Initialize(outline, cv::Mat(120, 160, CV_8UC1, cv::Scalar(180)));
	EXPECT_FALSE(tracker.IsInitialised());
	EXPECT_EQ(tracker.SampleCount(), 0);
	EXPECT_TRUE(tracker.Samples().empty());
	EXPECT_TRUE(tracker.FeaturePoints().empty());
	TransformMatrix transform;
	EXPECT_EQ(tracker.Track(frame, transform), 0.0f);
}

TEST(ContourTracker, SamplesTheStrongestPiecesWithUnitNormals)
{
	// Three separate outlines, one of much higher contrast: with fewer than
	// four pieces only the strongest is sampled, every 8th point.
	cv::Mat frame(200, 300, CV_8UC1, cv::Scalar(128));
	// Against the grey of 128 the three squares differ by 128, 72 and 68, so the first is clearly
	// the strongest.
	cv::rectangle(frame, cv::Rect(20, 20, 60, 60), cv::Scalar(0), cv::FILLED);
	cv::rectangle(frame, cv::Rect(120, 20, 60, 60), cv::Scalar(200), cv::FILLED);
	cv::rectangle(frame, cv::Rect(220, 20, 60, 60), cv::Scalar(60), cv::FILLED);
	ContourTracker tracker;
	tracker.Initialize({{5, 5}, {295, 5}, {295, 195}, {5, 195}}, frame);
	ASSERT_TRUE(tracker.IsInitialised());
	ASSERT_GT(tracker.SampleCount(), 10);
	for (const cv::Point2f &p : tracker.Samples())
	{
		// The square covers pixels 20 to 79; the limits leave 3 pixels for where the edge is found
		// and shut out the squares starting at 120 and 220.
		EXPECT_GE(p.x, 17);
		EXPECT_LE(p.x, 82);
	}
	for (const cv::Point2f &n : tracker.Normals()) EXPECT_NEAR(cv::norm(n), 1.0, 1e-5);
	const cv::Point2f centre = tracker.Centre();
	// The middle of pixels 20 to 79 is (20 + 79) / 2 = 49.5.
	EXPECT_NEAR(centre.x, 49.5, 2);
	EXPECT_NEAR(centre.y, 49.5, 2);
}

TEST(MotionChange, MeasuresShiftTurnAndScaleAboutTheCentre)
{
	TransformMatrix a, b;
	const cv::Point2f c(50, 40);
	// The turn and scale are about c, the point the shift is measured at, so they add nothing to
	// dx and dy.
	b.SetSimilarity(0.2f, c.x, c.y, 1.1f, 1.1f, 3, -4);
	const MotionChange m = MotionChange::Measure(a, b, c);
	EXPECT_NEAR(m.dx, 3, 1e-4);
	EXPECT_NEAR(m.dy, -4, 1e-4);
	EXPECT_NEAR(m.angleChange, 0.2, 1e-5);
	EXPECT_NEAR(m.xScaleRatio, 1.1, 1e-5);
	EXPECT_NEAR(m.yScaleRatio, 1.1, 1e-5);
	// Shrinking folds to the same ratio as growing; turning past 2 pi takes
	// the shorter way.
	b.SetSimilarity(-0.1f, c.x, c.y, 0.9f, 0.8f, 0, 0);
	const MotionChange back = MotionChange::Measure(a, b, c);
	EXPECT_NEAR(back.angleChange, 0.1, 1e-5);
	// A scale of 0.9 is mirrored about 1 to 1.1 and 0.8 to 1.2. The inverse, 1 / 0.9 = 1.111,
	// would miss the tolerance. The sign of the angle is dropped too.
	EXPECT_NEAR(back.xScaleRatio, 1.1, 1e-5);
	EXPECT_NEAR(back.yScaleRatio, 1.2, 1e-5);
}

}

} // namespace ContourTrackerCases
