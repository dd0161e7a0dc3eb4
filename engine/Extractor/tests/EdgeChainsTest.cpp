/*
 * Runs edge chain extraction and analysis on small drawn maps whose pixels can be counted by hand.
 * ExtractChains traces a map into chains and erases what it visits; each chain then gets
 * curvature, segments, corners and segment points. Two tests skip the map and fill a chain
 * directly to reach short chains and exact corner limits.
 */
#include <EdgeChains.hpp>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace EdgeChainsCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

// What the edge-pair features run on every chain.
struct AnalysedChains
{
	EdgeChainList chains;
	ChainPointList corners, segmentPoints;
};

// Passing the map by value copies only the matrix header, so tracing erases the caller's pixels
// too. The order of the calls matters: segments and corners are found from the curvature, and
// segment points from the segments. The points refer back to their chains, which is why all lists
// are returned together.
AnalysedChains Analyse(cv::Mat map)
{
	AnalysedChains result;
	ExtractChains(map, 32, result.chains);
	for (auto &chain : result.chains)
	{
		chain->ComputeCurvature(8);
		chain->Segment(0.175f, 4);
		chain->FindCorners(0.3f, result.corners);
		chain->AddSegmentPoints(16, result.segmentPoints);
	}
	return result;
}

cv::Mat HorizontalLine(int length)
{
	cv::Mat map(20, 80, CV_8U, cv::Scalar(0));
	// cv::line draws both end points, hence the - 1 for exactly length pixels.
	cv::line(map, cv::Point(5, 10), cv::Point(5 + length - 1, 10), cv::Scalar(255));
	return map;
}

TEST(EdgeChainsTest, AStraightLineIsOneOpenChainWithOneSegmentPoint)
{
	AnalysedChains result = Analyse(HorizontalLine(40));
	ASSERT_EQ(result.chains.size(), 1u);
	const EdgeChain &chain = *result.chains[0];
	EXPECT_EQ(chain.count, 40);
	EXPECT_EQ(chain.points.front(), cv::Point(44, 10));
	EXPECT_EQ(chain.points.back(), cv::Point(5, 10));
	// On an open chain the break is the last point before a gap. Here that is the end of the list,
	// because point 39 does not touch point 0.
	EXPECT_EQ(chain.breakIndex, 39);
	for (float c : chain.curvature) EXPECT_EQ(c, 0.0f);
	EXPECT_TRUE(result.corners.empty());
	ASSERT_EQ(chain.segments.size(), 1u);
	// The segment runs over points 0 to 39: its length is the 39 steps between them, and its
	// centre is 39 / 2 cut to 19.
	EXPECT_EQ(chain.segments[0].center, 19);
	EXPECT_EQ(chain.segments[0].length, 39);
	ASSERT_EQ(result.segmentPoints.size(), 1u);
	EXPECT_EQ(result.segmentPoints[0]->index, 19);
	EXPECT_EQ(result.segmentPoints[0]->chain, &chain);
	EXPECT_EQ(result.segmentPoints[0]->scale, 1.0f);
}

TEST(EdgeChainsTest, ShortTracesGiveNoChainButAreConsumed)
{
	// One pixel less than the minimum of 32.
	cv::Mat map = HorizontalLine(31);
	EdgeChainList chains;
	ExtractChains(map, 32, chains);
	EXPECT_TRUE(chains.empty());
	EXPECT_EQ(cv::countNonZero(map), 0);
}

TEST(EdgeChainsTest, ASquareOutlineIsClosedWithACornerAtEachCorner)
{
	cv::Mat map(130, 130, CV_8U, cv::Scalar(0));
	cv::rectangle(map, cv::Point(10, 10), cv::Point(109, 109), cv::Scalar(255));
	AnalysedChains result = Analyse(map);
	ASSERT_EQ(result.chains.size(), 1u);
	const EdgeChain &chain = *result.chains[0];
	// -1 stands for a closed chain, which has no gap.
	EXPECT_EQ(chain.breakIndex, -1);
	// An outline of 100 x 100 has 4 * 99 = 396 pixels.
	EXPECT_EQ(chain.count, 395); // the top-left corner pixel is left out
	ASSERT_EQ(result.corners.size(), 4u);
	const cv::Point expected[] = {{10, 10}, {109, 10}, {109, 109}, {10, 109}};
	for (const cv::Point &corner : expected)
	{
		bool found = false;
		for (const auto &point : result.corners)
		{
			const cv::Point p = chain.points[point->index];
			// Curvature is measured over a step of 8 points, so a corner may lie a few pixels from
			// the drawn one.
			found |= std::abs(p.x - corner.x) <= 3 && std::abs(p.y - corner.y) <= 3;
			EXPECT_GT(point->value, 0.3f);
		}
		EXPECT_TRUE(found) << corner;
	}
	EXPECT_EQ(chain.corners.size(), 4u);
	EXPECT_EQ(result.segmentPoints.size(), 4u);
}

TEST(EdgeChainsTest, BranchesAreFollowedAndShortOnesDropped)
{
	// A T: a long bar, a long stem, and a six-pixel spur under the bar.
	cv::Mat map(100, 100, CV_8U, cv::Scalar(0));
	cv::line(map, cv::Point(10, 20), cv::Point(89, 20), cv::Scalar(255));
	cv::line(map, cv::Point(50, 21), cv::Point(50, 80), cv::Scalar(255));
	cv::line(map, cv::Point(70, 21), cv::Point(70, 26), cv::Scalar(255));
	EdgeChainList chains;
	ExtractChains(map, 32, chains);
	ASSERT_EQ(chains.size(), 1u);
	const EdgeChain &chain = *chains[0];
	// Traced from the bar's right end; the spur is cleared but left out,
	// and the stem, traced last, is rotated to the front.
	EXPECT_EQ(chain.count, 80 + 60);
	EXPECT_EQ(chain.points.front(), cv::Point(50, 21));
	EXPECT_EQ(chain.points[60], cv::Point(89, 20));
	EXPECT_EQ(chain.points.back(), cv::Point(10, 20));
	// The stem fills points 0 to 59 and the bar starts at 60 with a jump from (50, 80) to (89,
	// 20). Code that walks the chain must not treat those two points as neighbours.
	EXPECT_EQ(chain.breakIndex, 59);
	EXPECT_EQ(cv::countNonZero(map), 0);
}

TEST(EdgeChainsTest, BranchyMapsDoNotExhaustTheStack)
{
	// A comb with thousands of teeth, each a branch of the spine.
	cv::Mat map(40, 3000, CV_8U, cv::Scalar(0));
	cv::line(map, cv::Point(0, 5), cv::Point(2999, 5), cv::Scalar(255));
	// Each tooth has 25 pixels, and the gaps of two columns keep neighbouring teeth apart.
	for (int c = 2; c < 2998; c += 3) cv::line(map, cv::Point(c, 6), cv::Point(c, 30), cv::Scalar(255));
	EdgeChainList chains;
	ExtractChains(map, 32, chains);
	EXPECT_FALSE(chains.empty());
	EXPECT_EQ(cv::countNonZero(map), 0);
}

TEST(EdgeChainsTest, ChainsShorterThanTheStepHaveNoCurvatureOrKeyPoints)
{
	EdgeChain chain;
	chain.Init({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
	EXPECT_EQ(chain.breakIndex, 3);
	// Four points cannot hold a step of 8. The curvature stays empty with its step at -1, and the
	// later calls must then add nothing instead of indexing into it.
	chain.ComputeCurvature(8);
	EXPECT_EQ(chain.curvatureStep, -1);
	EXPECT_TRUE(chain.curvature.empty());
	ChainPointList corners, segmentPoints;
	chain.Segment(0.175f, 4);
	chain.FindCorners(0.3f, corners);
	chain.AddSegmentPoints(16, segmentPoints);
	EXPECT_TRUE(chain.segments.empty());
	EXPECT_TRUE(corners.empty());
	EXPECT_TRUE(segmentPoints.empty());
	// A step longer than half the chain wraps instead of reading outside.
	EdgeChain ring;
	std::vector<cv::Point> points;
	for (int i = 0; i < 10; i++) points.emplace_back(i, 0);
	ring.Init(points);
	ring.ComputeCurvature(8);
	EXPECT_EQ(ring.curvature.size(), 10u);
}

TEST(EdgeChainsTest, CornerRunsMustBeLongerThanHalfTheStep)
{
	// With a step of 8 the limit is 4: a run of 4 gives no corner and a run of 5 gives one.
	const struct
	{
		int runLength;
		size_t corners;
	} cases[] = {{4, 0}, {5, 1}};
	for (const auto &c : cases)
	{
		EdgeChain chain;
		std::vector<cv::Point> points;
		for (int i = 0; i < 60; i++) points.emplace_back(i, 0);
		chain.Init(points);
		// Step and curvature are set by hand instead of calling ComputeCurvature, so the run has
		// exactly the wanted length.
		chain.curvatureStep = 8;
		chain.curvature.assign(60, 0.0f);
		// A run from 20, closed by a later high point 10 further on.
		for (int i = 20; i < 20 + c.runLength; i++) chain.curvature[i] = 0.5f;
		chain.curvature[20 + c.runLength + 10] = 0.5f;
		ChainPointList corners;
		chain.FindCorners(0.3f, corners);
		// The closing point joins no run.
		ASSERT_EQ(corners.size(), c.corners) << c.runLength;
		// The corner is the middle of its run: points 20 to 24 give 22.
		if (c.corners) { EXPECT_EQ(corners[0]->index, (20 + 20 + c.runLength - 1) / 2); }
	}
}

}

} // namespace EdgeChainsCases
