#ifndef SIMD_LEVEL_HPP_INCLUDED
#define SIMD_LEVEL_HPP_INCLUDED

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

// The vector instruction sets the feature code may use: 0 plain code only,
// 1 SSE2, 2 SSSE3.  Every vector routine gives the plain routine's results
// to the bit, so the level changes speed only.
constexpr NInt32 SimdLevelPlain = 0;
constexpr NInt32 SimdLevelSse2 = 1;
constexpr NInt32 SimdLevelSsse3 = 2;

// The highest level this processor supports.
NInt32 ProcessorSimdLevel() noexcept;

}

#endif
