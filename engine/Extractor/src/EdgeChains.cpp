/*
 * Turns an 8-bit edge map into ordered point chains and describes each chain by its curvature,
 * segments and corners. ExtractChains walks from a 255 pixel to an end, traces back from there
 * while clearing pixels, and stores the points in an EdgeChain. ComputeCurvature has to run before
 * Segment and FindCorners, which do nothing without its values, and AddSegmentPoints turns the
 * result of Segment into points. The chain is treated as a ring unless breakIndex marks a gap.
 */
#include <EdgeChains.hpp>

#include <algorithm>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr float kPiF = 3.14159265358979323846f;
constexpr float kTwoPiF = 6.28318530717958647692f;
// A point of a run or segment is a feature when its curvature exceeds this.
constexpr float kHighCurvature = 0.3f;

// The order settles ties: walking and the first step of a trace take the first match, so
// reordering changes the chains.
const cv::Point kAllEight[8] = {{-1, 0}, {-1, -1}, {1, 0}, {1, -1}, {0, 1}, {1, 1}, {0, -1}, {-1, 1}};
const cv::Point kDirect[4] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
const cv::Point kDiagonal[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

int Manhattan(cv::Point a, cv::Point b) noexcept
{
	return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// Walks and traces over one edge map.  Walked pixels are set to 128 (still
// traceable, but no longer chain starts); traced pixels are cleared.
class ChainTracer
{
public:
	// Keeps a reference, so the map must outlive the tracer.
	explicit ChainTracer(cv::Mat &map) : map_(map) {}

	// Steps to unwalked neighbours until none is left, preferring a horizontal or vertical one to
	// a diagonal. Marking each pixel on arrival is what makes the walk end, even on a closed ring.
	cv::Point WalkToEnd(cv::Point p)
	{
		for (;;)
		{
			At(p) = 128;
			const cv::Point *first = nullptr;
			const cv::Point *firstDirect = nullptr;
			cv::Point candidates[8];
			int found = 0;
			for (const cv::Point &o : kAllEight)
			{
				const cv::Point q = p + o;
				// The limit shuts out cleared pixels and those already walked.
				if (!Inside(q) || At(q) <= 128) continue;
				candidates[found] = q;
				if (!first) first = &candidates[found];
				if (!firstDirect && std::abs(o.x) + std::abs(o.y) == 1) firstDirect = &candidates[found];
				found++;
			}
			if (!first) return p;
			p = firstDirect ? *firstDirect : *first;
		}
	}

	// The path from p, then every branch of more than minimumBranch points,
	// branches depth-first in the order they were met.  An explicit stack
	// keeps very branchy maps from exhausting the call stack.
	void TraceChain(cv::Point p, std::vector<cv::Point> &out, size_t minimumBranch)
	{
		// One path being traced: its points so far, the starts of its branches, and the index of
		// the next branch to follow.
		struct Trace
		{
			std::vector<cv::Point> points;
			std::vector<cv::Point> branches;
			size_t nextBranch = 0;
		};
		std::vector<Trace> stack(1);
		TracePath(p, stack.back().points, stack.back().branches);
		for (;;)
		{
			Trace &top = stack.back();
			if (top.nextBranch < top.branches.size())
			{
				// Copied before emplace_back, which may move the stack's storage and leave top
				// dangling.
				const cv::Point start = top.branches[top.nextBranch++];
				stack.emplace_back();
				TracePath(start, stack.back().points, stack.back().branches);
				continue;
			}
			if (stack.size() == 1) break;
			Trace done = std::move(stack.back());
			stack.pop_back();
			// The count includes sub-branches already merged in. With a minimum of 8, a branch of
			// 8 points is dropped and one of 9 kept; its pixels are cleared in both cases.
			if (done.points.size() > minimumBranch)
			{
				auto &parent = stack.back().points;
				parent.insert(parent.end(), done.points.begin(), done.points.end());
			}
		}
		out.insert(out.end(), stack[0].points.begin(), stack[0].points.end());
	}

private:
	bool Inside(cv::Point p) const noexcept { return p.x >= 0 && p.y >= 0 && p.x < map_.cols && p.y < map_.rows; }
	std::uint8_t &At(cv::Point p) const { return map_.at<std::uint8_t>(p); }
	bool Set(cv::Point p) const { return Inside(p) && At(p) != 0; }

	// Follows set pixels from p, clearing them, until nothing is left or the way forks. At a fork
	// the possible starts go to branches, uncleared, and the caller traces them. The first step
	// does not look for forks; it takes the first set neighbour.
	void TracePath(cv::Point p, std::vector<cv::Point> &out, std::vector<cv::Point> &branches)
	{
		if (At(p) != 0)
		{
			out.push_back(p);
			At(p) = 0;
			for (const cv::Point &o : kAllEight)
				if (Set(p + o))
				{
					p = p + o;
					break;
				}
		}
		for (;;)
		{
			out.push_back(p);
			At(p) = 0;
			cv::Point four[4], diag[4];
			int fourCount = 0, diagCount = 0;
			for (const cv::Point &o : kDirect)
				if (Set(p + o)) four[fourCount++] = p + o;
			for (const cv::Point &o : kDiagonal)
				if (Set(p + o)) diag[diagCount++] = p + o;
			if (fourCount + diagCount == 0) return;
			if (fourCount + diagCount == 1)
			{
				p = fourCount ? four[0] : diag[0];
				continue;
			}
			if (fourCount == 1 && diagCount == 1)
			{
				// A direct and a diagonal neighbour are either 1 or 3 apart. (1,0) and (1,1)
				// touch, so the path goes through the direct one; (1,0) and (-1,1) are 3 apart and
				// make a fork.
				if (Manhattan(four[0], diag[0]) == 1)
				{
					p = four[0];
					continue;
				}
				branches.push_back(four[0]);
				branches.push_back(diag[0]);
				return;
			}
			// A diagonal neighbour that touches a direct one belongs to it.
			std::vector<cv::Point> candidates;
			for (int f = 0; f < fourCount; f++)
			{
				candidates.push_back(four[f]);
				for (int d = 0; d < diagCount; d++)
					if (Manhattan(four[f], diag[d]) > 1)
					{
						candidates.push_back(diag[d]);
						break;
					}
			}
			// For example, (1,0) with (1,1) and (1,-1): both diagonals touch the direct neighbour,
			// so it alone remains and the path goes on.
			if (candidates.size() == 1)
			{
				p = candidates[0];
				continue;
			}
			branches.insert(branches.end(), candidates.begin(), candidates.end());
			return;
		}
	}

	cv::Mat &map_;
};

}

void ExtractChains(cv::Mat &edgeMap, int minimumLength, EdgeChainList &chains)
{
	CV_Assert(edgeMap.type() == CV_8UC1);
	ChainTracer tracer(edgeMap);
	std::vector<cv::Point> points;
	for (int r = 0; r < edgeMap.rows; r++)
		for (int c = 0; c < edgeMap.cols; c++)
		{
			if (edgeMap.at<std::uint8_t>(r, c) != 255) continue;
			points.clear();
			const cv::Point end = tracer.WalkToEnd(cv::Point(c, r));
			tracer.TraceChain(end, points, 8);
			// The pixels of a rejected chain are already cleared, so it is not found again.
			if (points.size() < static_cast<size_t>(std::max(minimumLength, 0))) continue;
			// Start at the first discontinuity so that the chain's last run
			// joins its first.
			for (size_t i = 1; i < points.size(); i++)
				if (!ChainPointsAdjacent(points[i], points[i - 1]))
				{
					// With ten points and a gap between 3 and 4, the order becomes 4 to 9, then 0
					// to 3. If 9 and 0 touch, the only gap now lies between the last point and the
					// first.
					std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(i), points.end());
					break;
				}
			auto chain = std::make_unique<EdgeChain>();
			chain->Init(points);
			chains.push_back(std::move(chain));
		}
}

// Sets breakIndex to the last point before the first gap, to count - 1 if only the two ends fail
// to meet, or to -1 for a closed chain.
void EdgeChain::Init(const std::vector<cv::Point> &chainPoints)
{
	points = chainPoints;
	count = static_cast<std::int32_t>(points.size());
	breakIndex = -1;
	curvatureStep = -1;
	for (std::int32_t i = 1; i < count; i++)
		if (!ChainPointsAdjacent(points[i], points[i - 1]))
		{
			breakIndex = i - 1;
			return;
		}
	if (count > 0 && !ChainPointsAdjacent(points[0], points[count - 1])) breakIndex = count - 1;
}

// Measures at each point the turn between the directions to a point ahead and one behind, at three
// offsets. A step of 8 looks 4, 8 and 16 points away, with weights 1, 2 and 4.
void EdgeChain::ComputeCurvature(int step)
{
	curvature.clear();
	if (step >= count || step < 0) return;
	curvatureStep = step;
	curvature.resize(static_cast<size_t>(count));
	const int n = count, m = breakIndex;
	for (int i = 0; i < n; i++)
	{
		float sum = 0;
		for (int g : {1, 2, 4})
		{
			// Offsets of up to twice the step can exceed a short chain.
			const int off = (step / 2) * g % n;
			int b = i - off;
			if (b < 0) b += n;
			int e = i + off;
			if (e >= n) e -= n;
			const bool overBreak = m != -1 && ((b < e && b < m && m <= e) || b == e || (b > e && !(e <= m && m < b)));
			// A skipped offset adds nothing while the divisor stays 6, which lowers curvature near
			// the ends of an open chain. With n = 20, m = 19, i = 2 and off = 4, b is 18 and e is
			// 6: the window wraps over the break and is skipped.
			if (overBreak) continue;
			const cv::Point pi = points[i], pe = points[e], pb = points[b];
			const float a1 = std::atan2(static_cast<float>(pi.y - pe.y), static_cast<float>(pi.x - pe.x));
			const float a2 = std::atan2(static_cast<float>(pb.y - pi.y), static_cast<float>(pb.x - pi.x));
			float d = a1 - a2;
			// Angles either side of the half turn must not look far apart: 3 and -3 differ by 6,
			// which folds to about 0.28.
			if (d > kPiF)
				d = kTwoPiF - d;
			else if (d < -kPiF)
				d = -kTwoPiF - d;
			sum += std::fabs(d) * static_cast<float>(g);
		}
		curvature[i] = sum / 6.0f;
	}
}

// Cuts the chain where feature points pile up: cnt rises on a feature, falls on other points, and
// a feature met with cnt above hysteresis cuts. With hysteresis 2 and features from index 10 on,
// cnt is 3 after 12 and the cut falls at 13, giving centre 6 and length 13.
void EdgeChain::Segment(float jumpThreshold, int hysteresis)
{
	segments.clear();
	const int n = count;
	// Short chains have no curvature to cut.
	if (n < 1 || curvature.size() != static_cast<size_t>(n)) return;
	int start = 0, cnt = 0, prev = 0;
	// Reads prev by reference, so prev must be moved on only after the call.
	auto isFeature = [&](int i) {
		return std::fabs(curvature[prev] - curvature[i]) > jumpThreshold || curvature[i] > kHighCurvature;
	};
	for (int i = 0; i < n; i++)
	{
		if (isFeature(i))
		{
			if (cnt > hysteresis)
			{
				segments.push_back({(i + start) / 2, i - start});
				start = i;
				cnt = 0;
			}
			else
				cnt++;
		}
		else if (cnt > 0)
			cnt--;
		prev = i;
	}
	if (start == n - 1) return;
	if (breakIndex != -1)
	{
		segments.push_back({(n + start - 1) / 2, n - start - 1});
		return;
	}
	// A closed chain's last segment runs on over its first point.
	for (int i = 0; i < n; i++)
	{
		// On entry prev is still n - 1, so the first comparison spans the join, and cnt carries
		// over too.
		const bool feature = isFeature(i);
		prev = i;
		if (!feature)
		{
			if (cnt > 0) cnt--;
			continue;
		}
		if (cnt <= hysteresis)
		{
			cnt++;
			continue;
		}
		if (!segments.empty() && segments[0].center <= i) segments.erase(segments.begin());
		// With n = 100, start = 80 and i = 10, the centre is 95 and the length 30.
		int center = (n + i + start) / 2;
		if (center >= n) center -= n;
		segments.push_back({center, i - start + n});
		return;
	}
}

// Makes one corner per run of points at or above threshold, bridging gaps shorter than d. Indices
// 20 to 29 in a chain of 100 with d = 4 sum to 245, so the corner sits at 24 with support 10.
void EdgeChain::FindCorners(float threshold, ChainPointList &cornerList)
{
	std::vector<std::unique_ptr<ChainPoint>> found;
	const int n = count;
	const int d = curvatureStep / 2;
	auto makeCorner = [&](int index, float value, int support) {
		auto point = std::make_unique<ChainPoint>();
		point->index = index;
		point->chain = this;
		point->value = value;
		point->support = support;
		found.push_back(std::move(point));
	};
	if (curvature.size() >= 2 && curvature.size() == static_cast<size_t>(n))
	{
		float s = 0;
		int idxSum = 0, run = 0, last = 0;
		for (int i = 1; i < n; i++)
		{
			const float c = curvature[i];
			if (!(c >= threshold)) continue;
			if (i - last < d)
			{
				idxSum += i;
				s += c;
				run++;
			}
			else if (run != 0)
			{
				// Runs of at most d points, or covering half the chain or more, give no corner.
				if (run > d && 2 * run < n) makeCorner(idxSum / run, s / static_cast<float>(run), run);
				s = 0;
				idxSum = 0;
				run = 0;
			}
			else
			{
				idxSum = i;
				s = c;
				run = 1;
			}
			last = i;
		}
		if (run != 0)
		{
			// The run open at the end continues at the chain's start.  Its
			// value sums both runs' curvature over the end run's length
			// only; learned data depends on it.
			int wrapSum = 0, wrapCount = 0, j = 0;
			while (j < n && curvature[j] >= threshold)
			{
				wrapSum += j;
				s += curvature[j];
				wrapCount++;
				j++;
			}
			// A corner already made from the start run would duplicate the joined one.
			if (!found.empty() && found[0]->index <= j) found.erase(found.begin());
			const float startMean = wrapCount != 0 ? static_cast<float>(wrapSum) / static_cast<float>(wrapCount) : 0.0f;
			int position = static_cast<int>(
				startMean + (static_cast<float>(idxSum) / static_cast<float>(run) - static_cast<float>(n)));
			// With n = 100, an end run 95 to 99 averages -3 after the shift and a start run 0 to 2
			// averages 1; their sum -2 becomes 98.
			if (position < 0) position += n;
			if (2 * run < n) makeCorner(position, s / static_cast<float>(run), run);
		}
	}
	for (auto &point : found)
	{
		// The chain keeps a plain pointer while cornerList takes ownership, so the pointer must be
		// fetched before the move, and corners is valid only as long as the list's points live.
		corners.push_back(point.get());
		cornerList.push_back(std::move(point));
	}
}

void EdgeChain::AddSegmentPoints(int minimumLength, ChainPointList &segmentPoints) const
{
	for (const ChainSegment &segment : segments)
	{
		if (segment.length <= minimumLength) continue;
		auto point = std::make_unique<ChainPoint>();
		point->index = segment.center;
		point->chain = this;
		point->value = segment.center < static_cast<int>(curvature.size()) ? curvature[segment.center] : 0.0f;
		point->support = segment.length;
		segmentPoints.push_back(std::move(point));
	}
}

}
