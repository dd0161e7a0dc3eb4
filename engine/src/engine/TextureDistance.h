#ifndef LV_TEXTURE_DISTANCE_H_INCLUDED
#define LV_TEXTURE_DISTANCE_H_INCLUDED

// How well a texture measured in an image region fits a model: the
// relative differences of the 96 texture values against every node that
// carries a texture, the closest node counting.

#include <NTypes.h>

#include <span>

namespace Tessivar::Lumivane::Internal
{

constexpr NInt32 TextureValueCount = 96;

// The sum over the 96 values of 1000 * (hi - lo) / (hi + lo) between two
// textures (hi the larger of the pair); a zero next to a weak value counts
// as 0.9 of it, two zeros as equal.  Single precision.
float TextureDifference(const float *pProbe, const float *pNode) noexcept;

// 1000000 minus the smallest difference over the nodes, or 0 when that is
// negative.  Nodes without a texture (NULL) are skipped; with no node left
// the score is 0, as for a model without nodes.
float TextureDistanceScore(const float *pProbe, std::span<const float *const> nodes) noexcept;

}

#endif
