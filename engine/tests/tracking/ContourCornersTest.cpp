/*
 * Checks how tracking points are chosen from corner responses. FindLocalMaximum looks for a peak
 * around a pixel, SelectSpacedCandidates thins candidates by strength and distance, and
 * SelectCornerPoints is run on a drawn rectangle to cover the way from image to points. Small
 * inputs with known values let the expected results be worked out by hand.
 */
#include "tracking/ContourCorners.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace ContourCornersCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

TEST(FindLocalMaximum, StrictPeakGivesItsOwnResponse)
{
	cv::Mat r(5, 5, CV_32F, cv::Scalar(1));
	r.at<float>(2, 2) = 7;
	float value = 0;
	EXPECT_TRUE(FindLocalMaximum(r, {2, 2}, 0, &value));
	EXPECT_EQ(value, 7);
	// On the image border only the neighbours inside count.
	cv::Mat corner(3, 3, CV_32F, cv::Scalar(0));
	corner.at<float>(0, 0) = 2;
	EXPECT_TRUE(FindLocalMaximum(corner, {0, 0}, 0, &value));
	EXPECT_EQ(value, 2);
}

TEST(FindLocalMaximum, SearchesUpToTheDepth)
{
	cv::Mat r(11, 11, CV_32F, cv::Scalar(1));
	r.at<float>(5, 8) = 9; // three steps right of (5, 5)
	float value = 0;
	// The flat surroundings have to be crossed step by step, so a depth of 2 stops one pixel short
	// of the peak.
	EXPECT_FALSE(FindLocalMaximum(r, {5, 5}, 2, &value));
	EXPECT_TRUE(FindLocalMaximum(r, {5, 5}, 3, &value));
	EXPECT_EQ(value, 9);
}

TEST(FindLocalMaximum, WidePlateauHasNoPeak)
{
	cv::Mat r(15, 15, CV_32F, cv::Scalar(4));
	float value = -1;
	EXPECT_FALSE(FindLocalMaximum(r, {7, 7}, 3, &value));
	// A failed search leaves the output alone.
	EXPECT_EQ(value, -1);
}

TEST(FindLocalMaximum, FirstFoundInNeighbourOrderWins)
{
	cv::Mat r(7, 7, CV_32F, cv::Scalar(0));
	r.at<float>(3, 3) = 1;
	r.at<float>(3, 4) = 9; // (4, 3), the third neighbour
	r.at<float>(3, 2) = 5; // (2, 3), the first neighbour: a peak too, but lower
	float value = 0;
	ASSERT_TRUE(FindLocalMaximum(r, {3, 3}, 1, &value));
	// Getting 5 shows that the search ends at the first peak it meets and does not go on to
	// compare it with the 9.
	EXPECT_EQ(value, 5);
}

// Works on its own copy of the candidates, with a spacing of 10 pixels and at most 50 candidates
// examined. Points passed in out count as already chosen.
std::vector<cv::Point2f> Spaced(std::vector<CornerCandidate> candidates, std::vector<cv::Point2f> out = {})
{
	SelectSpacedCandidates(candidates, out, 10, 50);
	return out;
}

TEST(SelectSpacedCandidates, SpacingTable)
{
	struct Case
	{
		const char *name;
		std::vector<CornerCandidate> candidates;
		std::vector<cv::Point2f> expected;
	};
	// A candidate is response, x, y. (6, 8) lies exactly 10 from the origin, so a distance equal
	// to the spacing is still too close. In the last row the point at 16 is clear of the chosen
	// one at 0 but only 8 from the rejected one.
	const Case cases[] = {
		{"equal responses 5 apart: the second examined yields to the first taken",
			{{5, 0, 0}, {5, 3, 4}}, {{0, 0}}},
		{"10 from a stronger one", {{9, 0, 0}, {4, 6, 8}}, {{0, 0}}},
		{"11 from a stronger one", {{9, 0, 0}, {4, 11, 0}}, {{0, 0}, {11, 0}}},
		{"strongest first", {{1, 50, 50}, {3, 0, 0}, {2, 30, 0}}, {{0, 0}, {30, 0}, {50, 50}}},
		// A rejected candidate still outshines the weaker ones near it.
		{"rejected stronger candidates still count", {{9, 0, 0}, {8, 8, 0}, {7, 16, 0}}, {{0, 0}}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Spaced(c.candidates), c.expected);
	}
}

TEST(SelectSpacedCandidates, PointsAlreadyChosenKeepTheirSpace)
{
	// (20, 20) is about 4.4 from the chosen point and is dropped; the chosen point stays first and
	// is not rounded.
	EXPECT_EQ(Spaced({{9, 20, 20}, {8, 50, 50}}, {{24.4f, 20.6f}}),
		(std::vector<cv::Point2f>{{24.4f, 20.6f}, {50, 50}}));
}

TEST(SelectSpacedCandidates, OnlyTheLimitIsExamined)
{
	std::vector<CornerCandidate> candidates;
	// Responses fall from 100 to 51 at 20 pixels apart, so these 50 are all kept and use up the
	// limit.
	for (int i = 0; i < 50; ++i) candidates.push_back({100.0f - i, 20 * i, 0});
	candidates.push_back({1, 5000, 5000}); // isolated, but the 51st
	const std::vector<cv::Point2f> out = Spaced(candidates);
	EXPECT_EQ(out.size(), 50u);
	for (const cv::Point2f &p : out) EXPECT_NE(p, cv::Point2f(5000, 5000));
}

TEST(SelectCornerPoints, PicksSamplesNearTheCornersOfAShape)
{
	cv::Mat frame(200, 200, CV_8UC1, cv::Scalar(200));
	cv::rectangle(frame, cv::Rect(50, 60, 100, 80), cv::Scalar(30), cv::FILLED);
	std::vector<cv::Point2f> samples;
	for (int x = 50; x < 150; x += 2)
	{
		samples.emplace_back(static_cast<float>(x), 60.0f);
		samples.emplace_back(static_cast<float>(x), 139.0f);
	}
	std::vector<cv::Point2f> out;
	SelectCornerPoints(frame, samples, out, 10, 50);
	// The checks in the loop below would pass on an empty list.
	ASSERT_FALSE(out.empty());
	for (size_t i = 0; i < out.size(); ++i)
	{
		EXPECT_NE(std::find(samples.begin(), samples.end(), out[i]), samples.end()) << out[i];
		for (size_t j = 0; j < i; ++j) EXPECT_GT(cv::norm(out[i] - out[j]), 10.0);
	}
	// The strongest responses of a rectangle are at its corners.
	const cv::Point2f corners[] = {{50, 60}, {149, 60}, {50, 139}, {149, 139}};
	int nearCorner = 0;
	for (const cv::Point2f &p : out)
		for (const cv::Point2f &c : corners)
			if (cv::norm(p - c) <= 6) ++nearCorner;
	// Samples within 6 of one corner are at most 6 apart while chosen points are more than 10
	// apart, so a corner counts once at most and 2 means two different corners.
	EXPECT_GE(nearCorner, 2);
}

}

} // namespace ContourCornersCases
