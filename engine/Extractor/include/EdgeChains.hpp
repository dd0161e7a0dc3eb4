#ifndef EDGE_CHAINS_HPP_INCLUDED
#define EDGE_CHAINS_HPP_INCLUDED

// Chains of 8-connected edge pixels and the key points taken on them:
// corner points at the centres of high-curvature runs and segment points at
// the centres of long smooth segments.  The edge-pair features pair these.

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

struct EdgeChain;

struct ChainSegment
{
	std::int32_t center; // a point index
	std::int32_t length; // in points
};

// A key point on a chain; its position is chain->points[index].
struct ChainPoint
{
	std::int32_t index = 0;
	const EdgeChain *chain = nullptr;
	float value = 0;           // mean curvature of a corner run, or curvature at a segment's centre
	std::int32_t support = 0;  // the run's or segment's length in points
	float scale = 1.0f;
};

// Key points are owned by the caller's lists; a chain only refers to its
// corners.
using ChainPointList = std::vector<std::unique_ptr<ChainPoint>>;

struct EdgeChain
{
	std::vector<cv::Point> points;
	std::vector<float> curvature;
	std::vector<ChainSegment> segments;
	std::vector<ChainPoint *> corners;
	std::int32_t count = 0;
	// −1 for a closed chain, else the index of the last point of the first
	// continuous run.
	std::int32_t breakIndex = -1;
	std::int32_t curvatureStep = -1; // −1 until computed

	void Init(const std::vector<cv::Point> &chainPoints);
	// The mean turning angle at offsets step/2, step and 2·step, weighted
	// 1, 2 and 4.  Does nothing (step stays −1) when step ≥ count.
	void ComputeCurvature(int step);
	void Segment(float jumpThreshold, int hysteresis);
	void FindCorners(float threshold, ChainPointList &cornerList);
	void AddSegmentPoints(int minimumLength, ChainPointList &segmentPoints) const;
};

using EdgeChainList = std::vector<std::unique_ptr<EdgeChain>>;

// Appends the chains of at least minimumLength points of an 8-bit edge map
// (values 0 and 255) to chains.  The map is consumed.
void ExtractChains(cv::Mat &edgeMap, int minimumLength, EdgeChainList &chains);

// 8-neighbours, a point not being its own.
inline bool ChainPointsAdjacent(cv::Point p, cv::Point q) noexcept
{
	const int ax = p.x > q.x ? p.x - q.x : q.x - p.x;
	const int ay = p.y > q.y ? p.y - q.y : q.y - p.y;
	return (ax == 1 && ay == 1) || ax + ay == 1;
}

}

#endif
