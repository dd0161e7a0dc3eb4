/*
 * Maps raw match scores onto one result scale by linear fits, gates the perspective placement, and
 * blends a texture vote into the score. The functions keep no state, so the order of calls is the
 * caller's: the score feeds the perspective gate, and a vote has to exist before it can be
 * averaged in.
 */
#include "engine/ResultRules.h"

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// The fitted constants as floats: the sums below must reproduce the
// stored model scores, which were calibrated with them.
constexpr double Base = static_cast<double>(14295.88f);
constexpr double KeypointSlope = static_cast<double>(232.0514f);
constexpr double KeypointOffset = static_cast<double>(41.29f);
constexpr double EdgeSlope = static_cast<double>(33.93595f);
constexpr double EdgeOffset = static_cast<double>(615.23f);
constexpr double CombinedSlope = static_cast<double>(60.86564f);
constexpr double CombinedOffset = static_cast<double>(463.42f);

}

float ResultScore(bool hasKeypointPart, double keypointScore, bool hasEdgePart, double edgeScore,
	float keypointMean) noexcept
{
	double s = 0.0;
	// Each combination of parts has its own line, and all share the same base. A keypoint score of
	// 100 alone gives (100 - 41.29) * 232.0514 + 14295.88, about 27920; with neither part the
	// score stays 0.
	if (hasKeypointPart && hasEdgePart)
		s = ((static_cast<double>(keypointMean) * keypointScore * 0.25 + edgeScore) / 10.0 - CombinedOffset) *
				CombinedSlope +
			Base;
	else if (hasKeypointPart)
		s = (keypointScore - KeypointOffset) * KeypointSlope + Base;
	else if (hasEdgePart)
		s = (edgeScore - EdgeOffset) * EdgeSlope + Base;
	return static_cast<float>(s);
}

bool MayPlaceWithPerspective(NInt32 recTransformType, NInt32 pairCount, float score) noexcept
{
	// An explicit request for perspective (1) must pass the same limits as auto (0).
	return (recTransformType == 0 || recTransformType == 1) && pairCount >= 10 && score >= 10000.0f;
}

bool IsRoundEnoughForPerspective(double axis1, double axis2) noexcept
{
	const double longer = std::max(axis1, axis2), shorter = std::min(axis1, axis2);
	// A degenerate fit (a line of points) is no ground for a perspective.
	if (!(shorter > 0.0)) return false;
	// Strictly below: axes of 30 and 20 give exactly 1.5 and are refused.
	return longer / shorter < 1.5;
}

float TextureVote(float textureScore) noexcept
{
	return (textureScore - 900000.0f) * 10.0f;
}

float ScoreWithTexture(float bestVote, float score) noexcept
{
	// A texture score of 950000 votes 500000; averaged with a score of 20000 it gives 260000.
	return (bestVote + score) * 0.5f;
}

}
