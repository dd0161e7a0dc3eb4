#include <GradientTables.hpp>
#include <emmintrin.h>

namespace Tessivar::Lumivane::Internal
{

// Groups of 16 with the processor's rounding conversion; the tail by the
// plain routine, which truncates it.
void ConvertGradientRowSse2(const float *pSource, NInt32 *pDestination, NInt32 count) noexcept
{
	const NInt32 rounded = count & ~15;
	for (NInt32 x = 0; x < rounded; x += 16)
	{
		for (NInt32 k = 0; k < 16; k += 4)
			_mm_storeu_si128(reinterpret_cast<__m128i *>(pDestination + x + k),
				_mm_cvtps_epi32(_mm_loadu_ps(pSource + x + k)));
	}
	ConvertGradientRowPlain(pSource + rounded, pDestination + rounded, count - rounded);
}

}
