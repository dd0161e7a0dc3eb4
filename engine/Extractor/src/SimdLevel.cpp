/*
 * Picks the highest SIMD level the processor reports, testing SSSE3 before SSE2.
 */
#include <SimdLevel.hpp>
#include <NProcessorInfo.h>

namespace Tessivar::Lumivane::Internal
{

NInt32 ProcessorSimdLevel() noexcept
{
	if (NProcessorInfoHasSsse3()) return SimdLevelSsse3;
	if (NProcessorInfoHasSse2()) return SimdLevelSse2;
	return SimdLevelPlain;
}

}
