#ifndef FINGER_EXACT_DIVIDER_H_INCLUDED
#define FINGER_EXACT_DIVIDER_H_INCLUDED

// Division by a divisor fixed in advance, as the high half of one
// multiplication: the window means and the orientation sums divide every
// pixel by the same area.  Exact for every numerator below 2^32: with
// m = ceil(2^64 / d), m * d exceeds 2^64 by less than d <= 2^32, so
// n * m / 2^64 errs by less than one step of n / d.

#include <NTypes.h>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Biometrics
{

class FingerDivider
{
public:
	// 1 <= divisor; 1 has no 64-bit multiplier and is kept as 0.
	explicit FingerDivider(NUInt32 divisor = 1) noexcept
		: multiplier_(divisor <= 1 ? 0 : ~NUInt64{0} / divisor + 1)
	{
	}
	NUInt32 operator()(NUInt32 n) const noexcept
	{
		if (multiplier_ == 0) return n;
		return static_cast<NUInt32>((static_cast<unsigned __int128>(n) * multiplier_) >> 64);
	}

private:
	NUInt64 multiplier_;
};

#ifdef __SSE2__

// n / d toward zero in two double lanes, for integers n below 2^50 in
// magnitude and quotients below 2^31, given 1 / d (d >= 1 an integer): with
// n moved half a step away from zero the quotient lies at least 1/(2d) from
// any integer, far beyond the rounding of the product.  The quotients come
// back as the two low 32-bit lanes.
inline __m128i FingerQuotientLanes(__m128d n, __m128d inverse) noexcept
{
	const __m128d halfStep = _mm_or_pd(_mm_and_pd(n, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
	return _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(n, halfStep), inverse));
}

#ifdef __x86_64__

// The same in four lanes, for AVX2 code only.
__attribute__((target("avx2"))) inline __m128i FingerQuotientLanes(__m256d n, __m256d inverse) noexcept
{
	const __m256d halfStep = _mm256_or_pd(_mm256_and_pd(n, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
	return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(n, halfStep), inverse));
}

#endif

#endif

}

#endif
