#ifndef N_MEDIA_PROC_NUMERIC_RULES_H_INCLUDED
#define N_MEDIA_PROC_NUMERIC_RULES_H_INCLUDED

// The integer rules every operation rounds by, so that results are the same
// to the bit whichever form or path computes them.

#include <NTypes.h>

#include <cmath>
#include <cstdint>

namespace MediaProc
{

// s / n rounded half up.
constexpr uint64_t RoundedMean(uint64_t s, uint64_t n) noexcept
{
	return (2 * s + n) / (2 * n);
}

// The integer nearest to sqrt(x): c rounds up to c + 1 exactly when
// x >= c * c + c + 1 (never a tie, since x is an integer).
inline uint32_t RoundedSqrt(uint64_t x) noexcept
{
	uint64_t c = static_cast<uint64_t>(std::sqrt(static_cast<double>(x)));
	while (c * c > x) --c;
	while ((c + 1) * (c + 1) <= x) ++c;
	return static_cast<uint32_t>(x >= c * c + c + 1 ? c + 1 : c);
}

constexpr NByte ClampToByte(int64_t value) noexcept
{
	return static_cast<NByte>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The target's value for a pixel v of a population of mean m and variance
// var: T -+ round(sqrt(D^2 (v - m)^2 / var)), clamped; T when var is 0.
inline NByte NormalizedValue(int64_t v, int64_t m, uint64_t var, NByte target, NByte deviation) noexcept
{
	if (var == 0) return target;
	const uint64_t diff = static_cast<uint64_t>(v < m ? m - v : v - m);
	const uint64_t x = static_cast<uint64_t>(deviation) * deviation * diff * diff / var;
	const int64_t r = RoundedSqrt(x);
	return ClampToByte(v < m ? target - r : target + r);
}

// (v - lo) * 255 / d rounded half up between lo and hi, truncated toward
// zero and clamped outside; 128 for an empty range.
constexpr NByte StretchedValue(int v, int lo, int d) noexcept
{
	if (d <= 0) return 128;
	return ClampToByte(((v - lo) * 510 + d) / (2 * d));
}

// value truncated toward zero into 32 bits, saturated at the ends (not a
// number gives 0): 16.16 coefficients are TruncToInt32(c * 65536).
inline int32_t TruncToInt32(double value) noexcept
{
	if (!(value == value)) return 0;
	if (value >= 2147483647.0) return INT32_MAX;
	if (value <= -2147483648.0) return INT32_MIN;
	return static_cast<int32_t>(value);
}

// A sum of 16.16 products, kept in 32 bits as the fixed-point rules do
// (wrapping, not overflowing), shifted right arithmetically.
constexpr int32_t FixedShift(uint32_t sum, int bits) noexcept
{
	return static_cast<int32_t>(sum) >> bits;
}

} // namespace MediaProc

#endif
