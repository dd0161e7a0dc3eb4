/*
 * Checks two parts of point tracking on small grey images: an optical flow that keeps the previous
 * frame's pyramid between calls, and a corner detector that gathers candidates and then thins them
 * out by distance. The flow has to be prepared for a frame size and window first, and it needs an
 * earlier frame before a comparison means anything. For the detector, Detect leaves its maximum,
 * response and candidates in the object, and Select turns them into points and scores.
 */
#include "tracking/FeaturePointDetector.h"
#include "tracking/PyramidalFlow.h"

#include "TrackingImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace FlowAndCornersCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

cv::Mat Textured()
{
	cv::Mat image;
	cv::resize(TrackingImages::SampleGrey("graf1.png"), image, {320, 240}, 0, 0, cv::INTER_AREA);
	return image;
}

TEST(PyramidalFlow, PreparingKeepsOrRenewsTheStoredFrame)
{
	PyramidalFlow flow;
	flow.Prepare(320, 240, 10);
	const cv::Mat image = Textured();
	std::vector<cv::Point2f> in = {{100, 100}}, out;
	std::vector<NByte> status;
	std::vector<float> errors;
	flow.Compute(image, in, out, status, errors);
	EXPECT_EQ(flow.Flags(), PyramidalFlow::kPyramidReady);
	// The same size and window keep the stored pyramid. The window of 17 further down makes it
	// useless, so the flag has to fall back to 0.
	flow.Prepare(320, 240, 10);
	EXPECT_EQ(flow.Flags(), PyramidalFlow::kPyramidReady);
	flow.Prepare(320, 240, 17);
	EXPECT_EQ(flow.Flags(), 0);
	EXPECT_EQ(flow.Window(), 17);
}

TEST(PyramidalFlow, SameFrameTwiceFindsThePointsInPlace)
{
	PyramidalFlow flow;
	flow.Prepare(320, 240, 10);
	const cv::Mat image = Textured();
	std::vector<cv::Point2f> in, out;
	// Four rows of six points, at least 40 pixels from the border, so the search windows stay
	// inside the image.
	for (int y = 40; y < 200; y += 40)
		for (int x = 40; x < 280; x += 40) in.emplace_back(x, y);
	std::vector<NByte> status;
	std::vector<float> errors;
	flow.Compute(image, in, out, status, errors);
	// The first call supplies the stored frame; this one compares the image with itself, so the
	// points must not move.
	flow.Compute(image, in, out, status, errors);
	ASSERT_EQ(out.size(), in.size());
	for (size_t i = 0; i < in.size(); ++i)
	{
		EXPECT_EQ(status[i], 1) << in[i];
		EXPECT_LT(cv::norm(out[i] - in[i]), 0.01) << in[i];
	}
	// An empty point list is no error.
	in.clear();
	flow.Compute(image, in, out, status, errors);
	EXPECT_TRUE(out.empty());
}

// The window is the full window size, 3 levels above the frame, 20
// iterations, epsilon 0.03: exactly OpenCV's call with those settings.
TEST(PyramidalFlow, FollowsAShiftLikeOpenCvWithTheFullWindow)
{
	const cv::Mat first = Textured();
	cv::Mat second;
	// Without WARP_INVERSE_MAP the matrix maps source to destination: the content at (100, 100)
	// goes to (103.5, 97.75). Reflection fills the uncovered strips with texture instead of a
	// black edge.
	cv::warpAffine(first, second, cv::Matx23f(1, 0, 3.5f, 0, 1, -2.25f), first.size(), cv::INTER_LINEAR,
		cv::BORDER_REFLECT);
	std::vector<cv::Point2f> in, out, expected;
	for (int y = 40; y < 200; y += 20)
		for (int x = 40; x < 280; x += 20) in.emplace_back(x, y);
	PyramidalFlow flow;
	flow.Prepare(320, 240, 10);
	std::vector<NByte> status, expectedStatus;
	std::vector<float> errors, expectedErrors;
	flow.Compute(first, in, out, status, errors);
	flow.Compute(second, in, out, status, errors);

	// The epsilon is widened from 0.03f because the double 0.03 is a slightly different number.
	cv::calcOpticalFlowPyrLK(first, second, in, expected, expectedStatus, expectedErrors, cv::Size(10, 10), 3,
		cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, static_cast<double>(0.03f)));
	int found = 0;
	for (size_t i = 0; i < in.size(); ++i)
	{
		EXPECT_EQ(status[i], expectedStatus[i]);
		EXPECT_LT(cv::norm(out[i] - expected[i]), 1e-3) << in[i];
		if (status[i] && cv::norm(out[i] - in[i] - cv::Point2f(3.5f, -2.25f)) < 0.2) ++found;
	}
	// With 12 by 8 = 96 points the integer division gives 76, so at least 77 must land within 0.2
	// pixels of the true shift.
	EXPECT_GT(found, static_cast<int>(in.size() * 8 / 10));
}

// The filled rectangles end one pixel before x + width and y + height: the first covers columns 30
// to 69 and rows 30 to 59. Hence the corners at 69 and 59 expected below.
cv::Mat Squares()
{
	cv::Mat image(120, 160, CV_8UC1, cv::Scalar(0));
	cv::rectangle(image, cv::Rect(30, 30, 40, 30), cv::Scalar(255), cv::FILLED);
	cv::rectangle(image, cv::Rect(100, 70, 30, 30), cv::Scalar(160), cv::FILLED);
	return image;
}

TEST(FeaturePointDetector, FindsTheCornersStrongestFirst)
{
	FeaturePointDetector detector;
	const cv::Mat image = Squares();
	detector.Detect(image, 5, 0.01f, cv::Rect(0, 0, image.cols, image.rows), cv::Mat());
	EXPECT_GT(detector.Maximum(), 0);
	std::vector<cv::Point2f> points;
	std::vector<float> scores;
	detector.Select(points, scores, 500, 5);
	ASSERT_EQ(points.size(), 8u);
	// Ascending order seen from the back means strongest first from the front; equal scores are
	// allowed.
	EXPECT_TRUE(std::is_sorted(scores.rbegin(), scores.rend()));
	const std::vector<cv::Point2f> corners = {{30, 30}, {69, 30}, {30, 59}, {69, 59}, {100, 70}, {129, 70},
		{100, 99}, {129, 99}};
	for (const cv::Point2f &corner : corners)
	{
		double nearest = 1e9;
		for (const cv::Point2f &p : points) nearest = std::min(nearest, cv::norm(p - corner));
		EXPECT_LT(nearest, 2.0) << corner;
	}
	// The mask keeps the second square out.
	cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(0));
	mask(cv::Rect(0, 0, 90, 120)).setTo(255);
	detector.Detect(image, 5, 0.01f, cv::Rect(0, 0, image.cols, image.rows), mask);
	detector.Select(points, scores, 500, 5);
	EXPECT_EQ(points.size(), 4u);
	for (const cv::Point2f &p : points) EXPECT_LT(p.x, 90);
}

TEST(FeaturePointDetector, NothingOnFlatGreyOrWithoutReference)
{
	FeaturePointDetector detector;
	const cv::Mat flat(60, 80, CV_8UC1, cv::Scalar(128));
	detector.Detect(flat, 5, 0.01f, cv::Rect(0, 0, 80, 60), cv::Mat());
	EXPECT_EQ(detector.Maximum(), 0);
	EXPECT_TRUE(detector.Candidates().empty());
	// The 0 is the reference value. With it, even an image with clear corners gives no candidates.
	detector.DetectWithReference(Squares(), 5, 0.01f, 0, cv::Rect(0, 0, 160, 120), cv::Mat());
	EXPECT_TRUE(detector.Candidates().empty());
}

TEST(FeaturePointDetector, BorderOfTheRegionCountsForTheMaximumOnly)
{
	FeaturePointDetector detector;
	const cv::Mat image = Squares();
	// A region whose left column runs through the first square's left corners.
	const cv::Rect region(30, 10, 60, 80);
	detector.Detect(image, 5, 0.01f, region, cv::Mat());
	const float full = detector.Response().at<float>(30, 30);
	EXPECT_GE(detector.Maximum(), full);
	for (const FeaturePointDetector::Candidate &c : detector.Candidates())
	{
		// The inner columns of the region run from 31 to 88; the bounds 30.5 and 88.5 leave half a
		// pixel around them. The corner in column 30 therefore raises the maximum without becoming
		// a candidate.
		EXPECT_GE(c.x, region.x + 0.5f);
		EXPECT_LE(c.x, region.x + region.width - 1.5f);
	}
}

TEST(FeaturePointDetector, SelectionCountsRejectedCandidatesToo)
{
	using Candidate = FeaturePointDetector::Candidate;
	std::vector<cv::Point2f> points;
	std::vector<float> scores;
	// B is 3 from A and rejected; C is 4 from B and 6 from A: rejected by B.
	const std::vector<Candidate> chain = {{9, 10, 10}, {8, 13, 10}, {7, 16, 10}, {6, 30, 10}};
	// A candidate is written as score, x, y. Compared with accepted points alone, C would pass at
	// 6 from A, so this result pins down that rejected ones count too. D is 14 from C and stays.
	FeaturePointDetector::SelectSpread(chain, points, scores, 500, 5);
	EXPECT_EQ(points, (std::vector<cv::Point2f>{{10, 10}, {30, 10}}));
	EXPECT_EQ(scores, (std::vector<float>{9, 6}));
	// A limit of 0 must also clear the two points left from the call before.
	FeaturePointDetector::SelectSpread(chain, points, scores, 0, 5);
	EXPECT_TRUE(points.empty());
	FeaturePointDetector::SelectSpread(chain, points, scores, 1, 5);
	EXPECT_EQ(points.size(), 1u);
}

}

} // namespace FlowAndCornersCases
