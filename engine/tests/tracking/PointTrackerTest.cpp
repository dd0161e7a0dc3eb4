/*
 * Tests a point tracker, from the choice of its search region to whole image sequences. Most
 * sequences paste a textured box into a blurred background at a known pose, start the tracker with
 * an outline and a frame, and pass later frames to Track. Track returns a score and updates a
 * transform that leads from the start frame to the current one, so the caller hands the same
 * transform back in on the next call. A score below 0.5 counts as lost.
 */
#include "tracking/OutlineGeometry.h"
#include "tracking/PointTracker.h"

#include "TrackingImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace PointTrackerCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

TEST(PointTracker, SearchRegion)
{
	struct Case
	{
		const char *name;
		std::vector<cv::Point2f> points;
		cv::Rect expected;
	};
	// The region is the bounding box doubled about its centre, at least 32 wide and high. Points
	// from 600 to 630 give x = 615 - 30 = 585 and a width of 60, cut to 54 so that it ends at 639.
	// Raising the size does not move the corner: the first box doubles to 20, starts at 95 and
	// grows to 32 from there.
	const std::vector<Case> cases = {
		{"small box grows to 32", {{100, 100}, {110, 110}}, {95, 95, 32, 32}},
		{"twice the box", {{100, 100}, {200, 150}}, {50, 75, 200, 100}},
		{"kept 2 from the top left", {{1, 0}, {40, 30}}, {2, 2, 78, 60}},
		{"cut at the right edge", {{600, 100}, {630, 110}}, {585, 95, 54, 32}},
		{"past the right edge: empty", {{700, 100}, {710, 110}}, {}},
		{"past the bottom edge: empty", {{100, 600}, {120, 620}}, {}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const cv::Rect r = PointTracker::SearchRegion(c.points, 640, 480);
		EXPECT_EQ(r, c.expected);
		if (!r.empty())
		{
			EXPECT_LE(r.x + r.width, 639);
			EXPECT_LE(r.y + r.height, 479);
		}
	}
	// The corners run top left, bottom left, bottom right, top right, from the smallest and
	// largest x and y: here -1 to 5 and 3 to 9.
	const auto corners = BoundingBoxCorners({{5, 7}, {-1, 3}, {2, 9}});
	EXPECT_EQ(corners[0], cv::Point2f(-1, 3));
	EXPECT_EQ(corners[1], cv::Point2f(-1, 9));
	EXPECT_EQ(corners[2], cv::Point2f(5, 9));
	EXPECT_EQ(corners[3], cv::Point2f(5, 3));
}

// A textured box moving over a smooth background by known similarities.
class PointTrackerSequence : public ::testing::Test
{
protected:
	static constexpr int kFrames = 30;

	void SetUp() override
	{
		patch = TrackingImages::SampleGrey("box.png");
		cv::Mat scene;
		cv::resize(TrackingImages::SampleGrey("fruits.jpg"), scene, {640, 480});
		// The blur takes the fine texture out of the background, so that strong corners come from
		// the pasted box.
		cv::GaussianBlur(scene, background, cv::Size(0, 0), 6);
	}

	float Angle(int k) const { return 0.01f * k; }
	float Scale(int k) const { return 1.0f + 0.005f * k; }
	// With the angle and scale above, frame 29 shows the box turned by 0.29 radians, 1.145 times
	// as large and centred at (387, 206.5).
	cv::Point2f Centre(int k) const { return {300.0f + 3 * k, 250.0f - 1.5f * k}; }
	cv::Mat FrameAt(int k) const { return TrackingImages::Frame(background, patch, Angle(k), Scale(k), Centre(k)); }
	// The true corners of the box in frame k, through the same mapping that draws it. The last
	// pixel is at cols - 1 and rows - 1, so the outline runs through the centres of the border
	// pixels.
	std::vector<cv::Point2f> OutlineAt(int k) const
	{
		const float w = static_cast<float>(patch.cols - 1), h = static_cast<float>(patch.rows - 1);
		std::vector<cv::Point2f> outline;
		for (const cv::Point2f c : {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)})
			outline.push_back(TrackingImages::PatchToFrame(c, patch, Angle(k), Scale(k), Centre(k)));
		return outline;
	}

	cv::Mat patch, background;
};

TEST_F(PointTrackerSequence, FollowsTheBoxAndLosesItWhenItIsGone)
{
	PointTracker tracker;
	const std::vector<cv::Point2f> start = OutlineAt(0);
	tracker.Initialize(start, FrameAt(0));
	ASSERT_GT(tracker.PointCount(), 5);
	TransformMatrix transform;
	double worstError = 0, lowestScore = 1;
	for (int k = 1; k < kFrames; ++k)
	{
		SCOPED_TRACE(k);
		const float score = tracker.Track(FrameAt(k), transform);
		EXPECT_GE(score, 0.5f);
		lowestScore = std::min<double>(lowestScore, score);
		const std::vector<cv::Point2f> truth = OutlineAt(k);
		for (size_t i = 0; i < start.size(); ++i)
		{
			// The outline of frame 0 is mapped, not that of the frame before: the transform
			// accumulates over the sequence, and so would any drift.
			const double error = cv::norm(transform.Map(start[i]) - truth[i]);
			EXPECT_LT(error, 2.0);
			worstError = std::max(worstError, error);
		}
	}
	// The bare background has the right size but no box, so the score must drop although the
	// transform was good until now.
	const float gone = tracker.Track(background, transform);
	EXPECT_LT(gone, 0.5f);
	RecordProperty("points", tracker.PointCount());
	RecordProperty("worst corner error", std::to_string(worstError));
	RecordProperty("lowest score", std::to_string(lowestScore));
	RecordProperty("score without the box", std::to_string(gone));
}

TEST_F(PointTrackerSequence, SameSeedSameTrack)
{
	TransformMatrix first, second;
	for (TransformMatrix *transform : {&first, &second})
	{
		PointTracker tracker;
		// The seed is set before Initialize, so both runs go through start and tracking with the
		// same random sequence.
		tracker.SeedShuffle(42);
		tracker.Initialize(OutlineAt(0), FrameAt(0));
		for (int k = 1; k < 6; ++k) tracker.Track(FrameAt(k), *transform);
	}
	// The floats are compared exactly, since the same seed and frames have to repeat the same
	// arithmetic.
	EXPECT_EQ(std::vector<float>(first.m, first.m + 9), std::vector<float>(second.m, second.m + 9));
}

TEST_F(PointTrackerSequence, OtherSizeOrNoPointsScoresZeroAndLeavesTheTransform)
{
	PointTracker tracker;
	TransformMatrix transform;
	// Any transform other than the identity will do; a tracker that reset it on failure would then
	// be noticed.
	transform.SetSimilarity(0.1f, 1, 2, 1.1f, 1.1f, 3, 4);
	const TransformMatrix before = transform;
	const auto unchanged = [&] {
		return std::vector<float>(transform.m, transform.m + 9) == std::vector<float>(before.m, before.m + 9);
	};
	EXPECT_EQ(tracker.Track(FrameAt(0), transform), 0.0f); // never started
	tracker.Initialize(OutlineAt(0), FrameAt(0));
	cv::Mat smaller;
	cv::resize(FrameAt(1), smaller, {320, 240});
	EXPECT_EQ(tracker.Track(smaller, transform), 0.0f);
	EXPECT_TRUE(unchanged());
	// An outline over flat grey holds no corner.
	const cv::Mat flat = TrackingImages::Frame(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)), patch, 0, 1, {320, 240});
	// Starting again must drop the points of the earlier start; otherwise the count would stay
	// above 0.
	tracker.Initialize({{10, 10}, {60, 10}, {60, 60}, {10, 60}}, flat);
	EXPECT_EQ(tracker.PointCount(), 0);
	EXPECT_EQ(tracker.Track(FrameAt(1), transform), 0.0f);
	EXPECT_TRUE(unchanged());
	// Two vertices enclose nothing.
	tracker.Initialize({{100, 100}, {400, 300}}, FrameAt(0));
	EXPECT_EQ(tracker.PointCount(), 0);
}

// The box leaves the frame over the right edge: the points drift towards and
// past it, and the tracker reports the loss instead of failing.
TEST_F(PointTrackerSequence, ObjectLeavingTheFrameIsLost)
{
	PointTracker tracker;
	tracker.Initialize(OutlineAt(0), FrameAt(0));
	TransformMatrix transform;
	float score = 1;
	bool lost = false;
	// Carry on past the loss, as a caller that ignores the score would.
	for (int k = 1; k <= 30; ++k)
	{
		// The centre moves 20 pixels per frame: it reaches the right edge at 640 in frame 17 and
		// ends at 900 in frame 30.
		const cv::Mat frame = TrackingImages::Frame(background, patch, 0, 1, {300.0f + 20 * k, 250.0f});
		score = tracker.Track(frame, transform);
		EXPECT_TRUE(transform.IsFinite());
		lost = lost || score < 0.5f;
	}
	EXPECT_TRUE(lost);
	// The last score is checked as well, so that a loss in the middle followed by a false recovery
	// does not pass.
	EXPECT_LT(score, 0.5f);
}

TEST_F(PointTrackerSequence, TransformThatIsNotANumberIsLostAndKept)
{
	PointTracker tracker;
	tracker.Initialize(OutlineAt(0), FrameAt(0));
	TransformMatrix transform;
	transform.m[0] = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(tracker.Track(FrameAt(1), transform), 0.0f);
	// NaN is unequal to itself, so isnan is needed here. The entry must still be NaN: the tracker
	// reports the loss and does not repair the caller's transform.
	EXPECT_TRUE(std::isnan(transform.m[0]));
	EXPECT_EQ(transform.m[4], 1.0f);
}

// A finite but absurd incoming scale only makes the descriptor windows and
// the corner neighbourhood as large as the frame.
TEST_F(PointTrackerSequence, AbsurdScaleStaysBounded)
{
	PointTracker tracker;
	tracker.Initialize(OutlineAt(0), FrameAt(0));
	TransformMatrix transform;
	transform.SetSimilarity(0, 320, 240, 1e8f, 1e8f, 0, 0);
	const float score = tracker.Track(FrameAt(1), transform);
	// No particular score is expected from such a start; the call has to return one in range and
	// leave a finite transform.
	EXPECT_GE(score, 0.0f);
	EXPECT_LE(score, 1.0f);
	EXPECT_TRUE(transform.IsFinite());
}

// Round dots on black, one corner point each, moved by an affine map with
// shear: how many points are valid decides which transform kinds the fit
// may use.
class PointTrackerRegimes : public ::testing::TestWithParam<int>
{
protected:
	// The shift of 4 makes OpenCV read centre and radius in sixteenths of a pixel. A centre at
	// 250.5 is passed as 4008 and the radius of 6 as 96, so dots can move by fractions of a pixel.
	static cv::Mat Dots(const std::vector<cv::Point2f> &centres)
	{
		cv::Mat image(480, 640, CV_8UC1, cv::Scalar(0));
		for (const cv::Point2f &c : centres)
			cv::circle(image, cv::Point(cvRound(c.x * 16), cvRound(c.y * 16)), 6 * 16, cv::Scalar(255), cv::FILLED,
				cv::LINE_AA, 4);
		return image;
	}
};

TEST_P(PointTrackerRegimes, FitKindFollowsThePointCount)
{
	const int count = GetParam();
	std::vector<cv::Point2f> dots;
	const std::vector<cv::Point2f> layout = {{250, 200}, {390, 210}, {320, 300}, {260, 290}, {380, 280}, {320, 180},
		{300, 240}};
	dots.assign(layout.begin(), layout.begin() + count);
	// Shear and stretch, small enough for the flow to follow.
	const cv::Matx23f motion(1.03f, 0.04f, 2.0f - 0.03f * 320, 0.0f, 0.98f, 1.5f);
	std::vector<cv::Point2f> moved;
	// Taken together, x becomes 1.03x + 0.04y + 2 and y becomes 0.98y + 6.3: the dot at (250, 200)
	// goes to (267.5, 202.3).
	for (const cv::Point2f &d : dots)
		moved.emplace_back(motion(0, 0) * d.x + motion(0, 1) * d.y + motion(0, 2) + 0.03f * 320,
			motion(1, 0) * d.x + motion(1, 1) * d.y + motion(1, 2) + 0.02f * 240);

	PointTracker tracker;
	// The outline encloses the whole layout, so the number of dots decides the number of points.
	tracker.Initialize({{200, 150}, {440, 150}, {440, 340}, {200, 340}}, Dots(dots));
	ASSERT_EQ(tracker.PointCount(), count);
	TransformMatrix transform;
	const float score = tracker.Track(Dots(moved), transform);
	EXPECT_FLOAT_EQ(score, 1.0f);
	// The matrix is stored column by column: m[0], m[3] and m[6] make up the x row. The shear of
	// 0.04 therefore belongs in m[3].
	const float *m = transform.m;
	if (count <= 2)
	{
		// Translation only: the linear part stays the identity.
		EXPECT_EQ(m[0], 1.0f);
		EXPECT_EQ(m[1], 0.0f);
		EXPECT_EQ(m[3], 0.0f);
		EXPECT_EQ(m[4], 1.0f);
	}
	else if (count <= 4)
	{
		// Rotation, scale and translation: a similarity, no shear.
		EXPECT_NEAR(m[0], m[4], 1e-5);
		EXPECT_NEAR(m[1], -m[3], 1e-5);
		// Rules out a plain translation, which would also meet the two checks above.
		EXPECT_NE(m[0], 1.0f);
	}
	else
	{
		// The random fit is affine and finds the shear.
		EXPECT_NEAR(m[3], 0.04f, 0.01);
		EXPECT_NEAR(m[0], 1.03f, 0.01);
		EXPECT_NEAR(m[4], 0.98f, 0.01);
	}
	// A translation or a similarity cannot reproduce the shear, so up to four dots may be off by
	// nearly 4 pixels; the affine fit has to come within 1.
	for (size_t i = 0; i < dots.size(); ++i) EXPECT_LT(cv::norm(transform.Map(dots[i]) - moved[i]), count <= 4 ? 4.0 : 1.0);
}

// The counts lie on both sides of the two switches, between 2 and 3 and between 4 and 5.
INSTANTIATE_TEST_SUITE_P(PointCounts, PointTrackerRegimes, ::testing::Values(1, 2, 3, 4, 5, 7));

}

} // namespace PointTrackerCases
