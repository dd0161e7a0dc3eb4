/*
 * Sums the absolute differences of two 32-byte descriptors, once in plain C++ and once with SSE2,
 * with equal results.
 */
#include <ShapeMatcher.hpp>
#include <emmintrin.h>
#include <cstdlib>

namespace Tessivar::Lumivane::Internal
{

NInt32 ShapeDistancePlain(const NByte *pA, const NByte *pB) noexcept
{
	NInt32 sum = 0;
	for (NInt32 k = 0; k < ShapeDescriptorBytes; k++) sum += std::abs(pA[k] - pB[k]);
	return sum;
}

NInt32 ShapeDistanceSse2(const NByte *pA, const NByte *pB) noexcept
{
	// Two 16-byte blocks of absolute differences, summed per half.
	const __m128i first = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pA)),
		_mm_loadu_si128(reinterpret_cast<const __m128i *>(pB)));
	const __m128i second = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pA + 16)),
		_mm_loadu_si128(reinterpret_cast<const __m128i *>(pB + 16)));
	const __m128i sum = _mm_add_epi64(first, second);
	// Each 64-bit half holds a partial total; the whole is at most 32 * 255 = 8160, so the low 32
	// bits suffice.
	return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
}

}
