/*
 * Compares a probe texture with each node's by summed relative differences and turns the closest
 * node's sum into a score where higher is better.
 */
#include "engine/TextureDistance.h"

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

float TextureDifference(const float *pProbe, const float *pNode) noexcept
{
	float sum = 0.0f;
	for (NInt32 i = 0; i < TextureValueCount; i++)
	{
		float hi = std::max(pProbe[i], pNode[i]), lo = std::min(pProbe[i], pNode[i]);
		// Without this a zero would cost the full 1000 however weak its partner; 0 against 50
		// becomes 45 against 50 and costs about 53.
		if (lo == 0.0f && hi < 100.0f) lo = 0.9f * hi;
		// Equal ones avoid 0 / 0, which would make the whole sum NaN.
		if (hi == 0.0f) hi = lo = 1.0f;
		sum += 1000.0f * (hi - lo) / (hi + lo);
	}
	return sum;
}

float TextureDistanceScore(const float *pProbe, std::span<const float *const> nodes) noexcept
{
	bool any = false;
	float smallest = 0.0f;
	for (const float *pNode : nodes)
	{
		if (!pNode) continue;
		const float difference = TextureDifference(pProbe, pNode);
		if (!any || difference < smallest) smallest = difference;
		any = true;
	}
	if (!any) return 0.0f;
	const float score = 1000000.0f - smallest;
	return score < 0.0f ? 0.0f : score;
}

}
