#ifndef NEF_FEATURES_HPP_INCLUDED
#define NEF_FEATURES_HPP_INCLUDED

// The edge-pair features of a grey image.  Per pyramid level the edge map
// is cut into chains, key points are taken on them (corners and the centres
// of smooth segments), each key point gets a scale from its distances to
// its nearest neighbours, the key points are thinned, and ordered pairs of
// key points more than 25 pixels apart become features.  A feature
// describes its pair: midpoint, direction and length of the segment, the
// edge orientation at both ends, and 32 bytes that sample the strongest
// edges along seven rays from the midpoint.

#include <EdgeChains.hpp>
#include <EdgeExtractor.hpp>
#include <FtrTemplateNEF.hpp>

#include <opencv2/core/mat.hpp>

#include <array>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

struct NefParameters
{
	NInt32 minChainLength = 32;
	NInt32 curvatureStep = 8; // segmentation hysteresis is half of it, the shortest segment point twice it
	NInt32 minImageSize = 100;
	NInt32 extraLevels = 0; // pyramid levels beyond the first
	float cornerThreshold = 0.3f;
	float curvatureJumpThreshold = 0.175f;
	bool adaptiveThreshold = true;
	float edgeThreshold = 30.0f;
	bool dogMode = false;
	float inhibitionWeight = 5.0f;
	NInt32 indexThreshold = -1; // a template with more features gets its search index at once; -1: never
	bool pruneKeyPoints = true;
	NInt32 pruneMinTotal = 80;
	NInt32 pruneMaxTotal = 400;
	NInt32 pruneMinKeep = 80;
	NInt32 pruneMaxKeep = 100;
};

// grey: 8-bit, one channel; mask: 8-bit of grey's size, or empty.  Appends a
// shape template for each level whose four pair groups are all filled.  An
// image too small for any level gives none.
void ExtractNefFeatures(const NefParameters &parameters, EdgeExtractor &edges, const cv::Mat &grey,
	FtrTemplateNEF &nefTemplate, const cv::Mat &mask);

// The key points of one level, owned here; chains hold only references.
struct NefKeyPoints
{
	ChainPointList corners, segments;
	cv::Mat mask;   // full image size, or empty
	int factor = 1; // level to mask coordinates

	// Whether both points' mask pixels are set.
	bool Inside(const ChainPoint &a, const ChainPoint &b) const;
};

// Pair features by the kinds of their two key points, the first named
// first: corner-corner, corner-segment, segment-corner, segment-segment.
using NefFeatureGroups = std::array<std::vector<EdgePairFeature>, 4>;

// Every ordered pair of key points more than 25 pixels apart whose mask
// pixels are set and whose rays all find edges, into its group.
void PairNefKeyPoints(const NefKeyPoints &keyPoints, const cv::Mat &magnitude, const cv::Mat &orientation,
	NefFeatureGroups &groups);

// The feature of the pair (first, second) on a level's magnitude and
// orientation; false when one of the seven rays finds no edge.
bool DescribePair(const ChainPoint &first, const ChainPoint &second, const cv::Mat &magnitude,
	const cv::Mat &orientation, EdgePairFeature *pFeature);

// The unit vector from p towards q (axis-aligned pairs point along +x or
// +y whatever their sign) and the distance.
float PairDirection(cv::Point p, cv::Point q, cv::Point2f *pUnit) noexcept;

// True when mask is empty or both its pixels at p and q are non-zero.
bool InsideMask(const cv::Mat &mask, cv::Point p, cv::Point q);

}

#endif
