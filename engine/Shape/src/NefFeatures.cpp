/*
 * Turns a grey image into edge-pair features, one pyramid level after another. ExtractNefFeatures
 * traces chains in each level's edge map and gathers corners and segment points from them.
 * AssignScales rates how crowded each key point's surroundings are, Thin sorts by that rating and
 * may cut the lists, and PairNefKeyPoints describes pairs of points in four groups.
 * MakeLevelTemplate packs the groups into one template, which is appended to the result. Key
 * points stay in level pixels; mask lookups and the finished template use full-image pixels.
 */
#include <NefFeatures.hpp>

#include "LineWalker.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = static_cast<float>(kPi);
constexpr float kTwoPiF = static_cast<float>(2.0 * kPi);
// The byte scale factor of the ray terms, as single precision, used in
// double precision.
constexpr double kRayByteFactor = static_cast<double>(0.175f);
constexpr int kRays = 7;
// A squared distance: pairs must be more than 25 pixels apart on their level. This also drops a
// point paired with itself.
constexpr int kMinimumPairDistanceSquared = 625;

// Low 8 bits of the 32-bit integer part.
NByte TruncatedByte(double value) noexcept
{
	// The conversion drops the fraction, and the mask wraps rather than clamps: 159.4 gives 159,
	// 256 gives 0 and -1 gives 255.
	return static_cast<NByte>(static_cast<NInt32>(value) & 0xFF);
}

cv::Point PositionOf(const ChainPoint &point) noexcept
{
	return point.chain->points[static_cast<size_t>(point.index)];
}

int DistanceSquared(cv::Point a, cv::Point b) noexcept
{
	const int dx = a.x - b.x, dy = a.y - b.y;
	return dx * dx + dy * dy;
}

// The magnitude-weighted mean orientation of the 3 × 3 pixels around p.
float LocalOrientation(const cv::Mat &magnitude, const cv::Mat &orientation, cv::Point p)
{
	// Summing vectors averages correctly across the wrap at 2π: equal magnitudes at 0.1 and 2π -
	// 0.1 give about 0, where a plain mean would give π.
	float c = 0, s = 0;
	for (int dy = -1; dy <= 1; dy++)
		for (int dx = -1; dx <= 1; dx++)
		{
			const int x = p.x + dx, y = p.y + dy;
			if (x < 0 || y < 0 || x >= magnitude.cols || y >= magnitude.rows) continue;
			const float m = magnitude.at<float>(y, x), o = orientation.at<float>(y, x);
			c += m * std::cos(o);
			s += m * std::sin(o);
		}
	float angle = std::atan2(s, c);
	if (angle < 0) angle += kTwoPiF;
	return angle;
}

// DescribePair with the local orientations of its two points given.
bool DescribeOrientedPair(const ChainPoint &first, const ChainPoint &second, float firstOrientation,
	float secondOrientation, const cv::Mat &magnitude, const cv::Mat &orientation, EdgePairFeature *pFeature);

// The squared mean distance of each key point to the nearest tenth of all.
void AssignScales(NefKeyPoints &keyPoints)
{
	const size_t n = keyPoints.corners.size() + keyPoints.segments.size();
	// With 200 key points k is 20; with fewer than 10 it is 0, and all distances found count.
	const size_t k = n / 10;
	std::vector<int> distances;
	for (ChainPointList *pList : {&keyPoints.corners, &keyPoints.segments})
		for (auto &point : *pList)
		{
			distances.clear();
			for (const ChainPointList *pOthers : {&keyPoints.corners, &keyPoints.segments})
				for (const auto &other : *pOthers)
				{
					// Both points must pass the mask, so a masked-out point collects no distance
					// and gets FLT_MAX, which sorts last.
					if (!keyPoints.Inside(*point, *other)) continue;
					const int d = DistanceSquared(PositionOf(*point), PositionOf(*other));
					if (d > 0) distances.push_back(d);
				}
			if (distances.empty())
			{
				point->scale = FLT_MAX;
				continue;
			}
			std::sort(distances.begin(), distances.end());
			const size_t terms = k == 0 ? distances.size() : std::min(k, distances.size());
			double sum = 0;
			for (size_t j = 0; j < terms; j++) sum += std::sqrt(static_cast<float>(distances[j]));
			// The square of the mean root: squared distances 9 and 16 give (3 + 4)² / 4 = 12.25.
			point->scale = static_cast<float>(sum * sum / static_cast<double>(terms * terms));
		}
}

void Thin(const NefParameters &parameters, NefKeyPoints &keyPoints)
{
	const NInt32 n = static_cast<NInt32>(keyPoints.corners.size() + keyPoints.segments.size());
	auto byScale = [](const std::unique_ptr<ChainPoint> &a, const std::unique_ptr<ChainPoint> &b) {
		return a->scale < b->scale;
	};
	// Small scales come first, so cutting the tail keeps the points in crowded places. The sort
	// runs even when nothing is cut, because it also sets the order in which pairs are formed
	// later.
	std::stable_sort(keyPoints.segments.begin(), keyPoints.segments.end(), byScale);
	std::stable_sort(keyPoints.corners.begin(), keyPoints.corners.end(), byScale);
	if (n < parameters.pruneMinTotal) return;
	// The bracketed quotient is integer arithmetic and 0 with the built-in
	// numbers, so 40 of each are kept; learned data depends on it.
	const NInt32 keep = (parameters.pruneMinKeep +
							((parameters.pruneMaxKeep - parameters.pruneMinKeep) /
								(parameters.pruneMaxTotal - parameters.pruneMinTotal)) *
								(std::min(n, parameters.pruneMaxTotal) - parameters.pruneMinTotal)) /
		2;
	for (ChainPointList *pList : {&keyPoints.segments, &keyPoints.corners})
		if (pList->size() > static_cast<size_t>(keep)) pList->resize(static_cast<size_t>(keep));
}

// Features go in group by group, so equal group values lie side by side, as the template's
// grouping by runs needs. The group matrices must come before BuildIndex, which does nothing
// without them.
std::unique_ptr<ShapeFeatureTemplate> MakeLevelTemplate(const NefParameters &parameters, const NefFeatureGroups &groups,
	int level)
{
	NInt32 total = 0;
	for (const auto &group : groups) total += static_cast<NInt32>(group.size());
	auto shapeTemplate = std::make_unique<ShapeFeatureTemplate>();
	shapeTemplate->Reserve(total, ShapeDescriptorBytes);
	NInt32 index = 0;
	for (NInt32 g = 0; g < 4; g++)
		for (const EdgePairFeature &feature : groups[static_cast<size_t>(g)]) shapeTemplate->SetFeature(feature, index++, g);
	shapeTemplate->BuildGroupMatrices();
	if (parameters.indexThreshold != -1 && total > parameters.indexThreshold) shapeTemplate->BuildIndex();
	// Positions and scales in full-image pixels.
	const float s = static_cast<float>(static_cast<NInt32>(std::pow(2.0f, static_cast<float>(level))));
	// On level 2 the factor is 4, so x = 10.5 becomes 42. Descriptors are untouched, so the index
	// built above stays valid.
	for (NInt32 i = 0; i < total; i++)
	{
		shapeTemplate->x[i] *= s;
		shapeTemplate->y[i] *= s;
		shapeTemplate->scale[i] *= s;
	}
	return shapeTemplate;
}

}

bool NefKeyPoints::Inside(const ChainPoint &a, const ChainPoint &b) const
{
	// Level pixels become mask pixels: (10, 7) on level 2, with factor 4, is looked up at (40,
	// 28).
	return InsideMask(mask, PositionOf(a) * factor, PositionOf(b) * factor);
}

// An empty mask admits all points. Otherwise both points must lie within its bounds and be
// non-zero there.
bool InsideMask(const cv::Mat &mask, cv::Point p, cv::Point q)
{
	if (mask.empty()) return true;
	return mask.at<NByte>(p) != 0 && mask.at<NByte>(q) != 0;
}

void PairNefKeyPoints(const NefKeyPoints &keyPoints, const cv::Mat &magnitude, const cv::Mat &orientation,
	NefFeatureGroups &groups)
{
	// A key point takes part in many pairs; its local orientation is the
	// same in each, so it is computed once.
	auto orientationsOf = [&](const ChainPointList &points) {
		std::vector<float> orientations;
		orientations.reserve(points.size());
		for (const auto &point : points) orientations.push_back(LocalOrientation(magnitude, orientation, PositionOf(*point)));
		return orientations;
	};
	const std::vector<float> cornerOrientations = orientationsOf(keyPoints.corners);
	const std::vector<float> segmentOrientations = orientationsOf(keyPoints.segments);
	const ChainPointList &corners = keyPoints.corners, &segments = keyPoints.segments;
	// One task per first point: the corners (groups 0 to 2), then the
	// segments (group 3).  Tasks run side by side; their features join the
	// groups in task order, the order of the plain double loop.
	const int taskCount = static_cast<int>(corners.size() + segments.size());
	std::vector<NefFeatureGroups> found(static_cast<size_t>(taskCount));
	auto pairTask = [&](int task) {
		NefFeatureGroups &out = found[static_cast<size_t>(task)];
		EdgePairFeature feature;
		auto describe = [&](const ChainPoint &a, float aOrientation, const ChainPoint &b, float bOrientation, int group) {
			if (DescribeOrientedPair(a, b, aOrientation, bOrientation, magnitude, orientation, &feature))
				out[static_cast<size_t>(group)].push_back(feature);
		};
		if (static_cast<size_t>(task) < corners.size())
		{
			const size_t i = static_cast<size_t>(task);
			const ChainPoint &a = *corners[i];
			const float aOrientation = cornerOrientations[i];
			for (size_t j = 0; j < corners.size(); j++)
			{
				const ChainPoint &b = *corners[j];
				if (keyPoints.Inside(a, b) && DistanceSquared(PositionOf(a), PositionOf(b)) > kMinimumPairDistanceSquared)
					describe(a, aOrientation, b, cornerOrientations[j], 0);
			}
			for (size_t j = 0; j < segments.size(); j++)
			{
				const ChainPoint &b = *segments[j];
				if (DistanceSquared(PositionOf(a), PositionOf(b)) <= kMinimumPairDistanceSquared) continue;
				// Group 1 has the corner first, group 2 the segment point. The order matters: it
				// sets the direction and the places of the descriptor bytes.
				if (keyPoints.Inside(a, b)) describe(a, aOrientation, b, segmentOrientations[j], 1);
				if (keyPoints.Inside(b, a)) describe(b, segmentOrientations[j], a, aOrientation, 2);
			}
			return;
		}
		const size_t i = static_cast<size_t>(task) - corners.size();
		const ChainPoint &a = *segments[i];
		for (size_t j = 0; j < segments.size(); j++)
		{
			const ChainPoint &b = *segments[j];
			if (keyPoints.Inside(a, b) && DistanceSquared(PositionOf(a), PositionOf(b)) > kMinimumPairDistanceSquared)
				describe(a, segmentOrientations[i], b, segmentOrientations[j], 3);
		}
	};
	cv::parallel_for_(cv::Range(0, taskCount), [&](const cv::Range &range) {
		for (int task = range.start; task < range.end; task++) pairTask(task);
	});
	for (const NefFeatureGroups &taskGroups : found)
		for (size_t g = 0; g < groups.size(); g++)
			groups[g].insert(groups[g].end(), taskGroups[g].begin(), taskGroups[g].end());
}

// Returns the distance and writes a unit vector: an offset of (3, 4) becomes (1, 1.33), is divided
// by its length 1.67 and gives (0.6, 0.8), with distance 5. A vertical pair gives (0, 1) and a
// horizontal one (1, 0), whichever way q lies from p.
float PairDirection(cv::Point p, cv::Point q, cv::Point2f *pUnit) noexcept
{
	const float dx = static_cast<float>(q.x - p.x), dy = static_cast<float>(q.y - p.y);
	const float distance = std::sqrt(dx * dx + dy * dy);
	if (dx == 0)
		*pUnit = cv::Point2f(0, 1);
	else if (dy == 0)
		*pUnit = cv::Point2f(1, 0);
	else
	{
		const float ux = dx > 0 ? 1.0f : -1.0f, uy = dy / std::fabs(dx);
		const float length = std::sqrt(ux * ux + uy * uy);
		*pUnit = cv::Point2f(ux / length, uy / length);
	}
	return distance;
}

bool DescribePair(const ChainPoint &first, const ChainPoint &second, const cv::Mat &magnitude,
	const cv::Mat &orientation, EdgePairFeature *pFeature)
{
	return DescribeOrientedPair(first, second, LocalOrientation(magnitude, orientation, PositionOf(first)),
		LocalOrientation(magnitude, orientation, PositionOf(second)), magnitude, orientation, pFeature);
}

namespace
{

// Bytes 0 and 1 hold the points' values, 2 and 3 their supports. For the seven rays from the
// pair's midpoint, 4 to 10 and 11 to 17 hold the cosine and sine of the edge angle, 18 to 24 the
// distance and 25 to 31 the magnitude. On false the feature is partly written and must not be
// used.
bool DescribeOrientedPair(const ChainPoint &first, const ChainPoint &second, float firstOrientation,
	float secondOrientation, const cv::Mat &magnitude, const cv::Mat &orientation, EdgePairFeature *pFeature)
{
	EdgePairFeature &f = *pFeature;
	const cv::Point p = PositionOf(first), q = PositionOf(second);
	cv::Point2f u;
	const float d = PairDirection(p, q, &u);
	f.x = static_cast<float>(p.x + q.x) * 0.5f;
	f.y = static_cast<float>(p.y + q.y) * 0.5f;
	f.scale = d;
	// Maps the angle to the range from 0 to 2π: with q straight below p, atan2 gives π/2, the
	// shift -3π/2, and the direction is 3π/2.
	float a = std::atan2(static_cast<float>(q.y - p.y), static_cast<float>(q.x - p.x));
	if (a > 0) a = a - kTwoPiF;
	f.direction = -a;
	f.direction2 = firstOrientation;
	f.direction3 = secondOrientation;

	NByte *bytes = f.descriptor;
	bytes[0] = TruncatedByte(first.value * 255.0f / kPiF * 0.625f);
	bytes[1] = TruncatedByte(second.value * 255.0f / kPiF * 0.625f);
	// Dividing by the largest of the three keeps both bytes within 255: supports 30 and 60 at
	// length 50 give 127 and 255.
	const float norm = static_cast<float>(
		std::max({first.support, second.support, static_cast<NInt32>(f.scale)}));
	bytes[2] = TruncatedByte(static_cast<float>(first.support) / norm * 255.0f);
	bytes[3] = TruncatedByte(static_cast<float>(second.support) / norm * 255.0f);

	const cv::Point m(static_cast<int>(f.x), static_cast<int>(f.y));
	// The first ray runs to q itself; later ends lie half the pair's length from the midpoint,
	// each about a seventh of a turn further.
	cv::Point end = q;
	int hits = 0, maxB = 0, minB = 255;
	const float c = static_cast<float>(std::cos(0.8975978493690491)), s = static_cast<float>(std::sin(0.8975978493690491));
	for (int k = 0; k < kRays; k++)
	{
		LineWalker walker;
		walker.Init(m.x, m.y, end.x, end.y);
		float best = -1.0f;
		cv::Point bestPoint;
		int x, y;
		while (walker.Next(x, y))
		{
			if (x < 0 || y < 0 || x >= magnitude.cols || y >= magnitude.rows) break;
			if (magnitude.at<float>(y, x) > best)
			{
				best = magnitude.at<float>(y, x);
				bestPoint = cv::Point(x, y);
			}
		}
		if (best > 0)
		{
			const float dxm = static_cast<float>(m.x - bestPoint.x), dym = static_cast<float>(m.y - bestPoint.y);
			const float r = std::sqrt(dxm * dxm + dym * dym);
			bytes[18 + k] = TruncatedByte(r / (f.scale * 0.5f) * 255.0f * 0.4375f);
			// Measured against the pair's direction, so that turning the image turns both and
			// leaves the difference as it was.
			float delta = orientation.at<float>(bestPoint) - f.direction;
			if (delta < 0) delta += kTwoPiF;
			if (delta > kTwoPiF) delta -= kTwoPiF;
			// A cosine of 1 gives 2 * 127.5 * 0.175 = 44.6, stored as 44; 0 gives 22 and -1 gives
			// 0.
			bytes[4 + k] = TruncatedByte((static_cast<double>(std::cos(delta)) + 1) * 127.5 * kRayByteFactor);
			bytes[11 + k] = TruncatedByte((static_cast<double>(std::sin(delta)) + 1) * 127.5 * kRayByteFactor);
			const float scaled = best * 255.0f;
			const int raw = TruncatedByte(scaled);
			// Raw magnitudes wait here until the range over all rays is known; the last loop
			// rewrites them.
			bytes[25 + k] = static_cast<NByte>(raw);
			if (scaled > static_cast<float>(maxB)) maxB = raw;
			if (scaled < static_cast<float>(minB)) minB = raw;
			hits++;
		}
		else
		{
			bytes[18 + k] = 64;
			bytes[4 + k] = bytes[11 + k] = 0;
		}
		u = cv::Point2f(u.x * c - u.y * s, u.x * s + u.y * c);
		end = cv::Point(static_cast<int>(u.x * d * 0.5f + static_cast<float>(m.x)),
			static_cast<int>(u.y * d * 0.5f + static_cast<float>(m.y)));
	}
	if (hits < kRays) return false;
	// Stretches the seven magnitudes over their own range, which takes out overall contrast: with
	// extremes 50 and 150, a raw 100 becomes 0.5 * 44.6, stored as 22. Equal magnitudes become 0
	// instead of dividing by zero.
	for (int k = 25; k < 32; k++)
		bytes[k] = maxB == minB ? 0
								: TruncatedByte(static_cast<double>(bytes[k] - minB) / static_cast<double>(maxB - minB) *
									  255.0 * kRayByteFactor);
	return true;
}

}

void ExtractNefFeatures(const NefParameters &parameters, EdgeExtractor &edges, const cv::Mat &grey,
	FtrTemplateNEF &nefTemplate, const cv::Mat &mask)
{
	CV_Assert(grey.type() == CV_8UC1 && (mask.empty() || (mask.type() == CV_8UC1 && mask.size() == grey.size())));
	cv::Mat src;
	grey.convertTo(src, CV_32F, 0.003921568859368563);
	edges.Init(grey.size(), parameters.minImageSize, 1.0, parameters.edgeThreshold, parameters.inhibitionWeight,
		parameters.dogMode, parameters.adaptiveThreshold);
	// An image too small for the first level has no features.
	if (edges.GetScaleCount() == 0) return;
	int extra = parameters.extraLevels;
	// The scale count includes the first level: with 3 scales and 5 extra levels requested, extra
	// becomes 2 and 3 levels are extracted.
	if (extra > 0 && edges.GetScaleCount() - 1 < extra) extra = edges.GetScaleCount() - 1;
	if (extra <= 0) extra = 0;
	const int levels = extra + 1;
	edges.Extract(src, levels);
	cv::Mat map;
	for (int level = 0; level < levels; level++)
	{
		edges.GetEdges(level).convertTo(map, CV_8U, 255.0);
		EdgeChainList chains;
		ExtractChains(map, parameters.minChainLength, chains);
		if (chains.empty()) continue;
		NefKeyPoints keyPoints;
		keyPoints.mask = mask;
		keyPoints.factor = 1 << level;
		// Points from all chains of the level share the two lists, so a pair may join different
		// chains. The chains must stay alive through pairing, since positions are read through
		// them.
		for (auto &chain : chains)
		{
			chain->ComputeCurvature(parameters.curvatureStep);
			chain->Segment(parameters.curvatureJumpThreshold, parameters.curvatureStep / 2);
			chain->FindCorners(parameters.cornerThreshold, keyPoints.corners);
			chain->AddSegmentPoints(2 * parameters.curvatureStep, keyPoints.segments);
		}
		AssignScales(keyPoints);
		if (parameters.pruneKeyPoints) Thin(parameters, keyPoints);
		NefFeatureGroups groups;
		PairNefKeyPoints(keyPoints, edges.GetMagnitude(level), edges.GetOrientation(level), groups);
		// All four groups must be filled: a level with corners but no segment points adds no
		// template.
		if (std::any_of(groups.begin(), groups.end(), [](const auto &group) { return group.empty(); })) continue;
		nefTemplate.Append(MakeLevelTemplate(parameters, groups, level));
	}
}

}
