#ifndef N_FAST_NEAREST_H_INCLUDED
#define N_FAST_NEAREST_H_INCLUDED

// The fast step of reading decimal text: the value nearest to
// mantissa * 10^power from one or two 64 x 64-bit products with a rounded-down
// 128-bit power of ten (the method of Eisel and Lemire). The product is never
// above the exact one and short of it by less than one unit in its last word,
// so its leading bits are exact unless a carry could still reach them; the
// step says when it cannot be sure (a possible carry, a possible tie, a
// result outside the normal range) and leaves those to the exact big-number
// path. Whatever it returns is therefore the correctly rounded value.

#include "DecimalPowers.h"
#include "FloatTraits.h"

namespace NNumbers
{

// True with *bits (without sign) when the fast step is sure; mantissa is not zero.
template <typename F>
bool FastNearestBits(uint64_t mantissa, int power, typename FloatTraits<F>::Bits *bits)
{
	using T = FloatTraits<F>;
	using Bits = typename T::Bits;
	if (power < kDecimalPowerMin || power > kDecimalPowerMax) return false;
	// Of the product's leading 64 bits, the significand and one rounding bit
	// are kept (one bit more when the leading bit is clear); below them lie
	// kDropped bits.
	constexpr int kPrecision = T::kFractionBits + 1;
	constexpr int kDropped = 62 - kPrecision;
	constexpr uint64_t kDroppedMask = (uint64_t(1) << kDropped) - 1;

	const int leadingZeros = __builtin_clzll(mantissa);
	mantissa <<= leadingZeros;
	int64_t exponent = int64_t(BinaryExponentOfPowerOf10(power)) + 64 + T::kBias - leadingZeros;

	const DecimalPower &scale = DecimalPowerOf(power);
	unsigned __int128 product = (unsigned __int128)mantissa * scale.high;
	uint64_t high = uint64_t(product >> 64), low = uint64_t(product);
	if ((high & kDroppedMask) == kDroppedMask && low + mantissa < mantissa)
	{
		// A carry from the power's low word may reach the kept bits: add it.
		const unsigned __int128 lower = (unsigned __int128)mantissa * scale.low;
		const uint64_t lowerHigh = uint64_t(lower >> 64), lowerLow = uint64_t(lower);
		const uint64_t mergedLow = low + lowerHigh;
		const uint64_t mergedHigh = high + (mergedLow < low ? 1 : 0);
		if ((mergedHigh & kDroppedMask) == kDroppedMask && mergedLow + 1 == 0 && lowerLow + mantissa < mantissa)
			return false;
		high = mergedHigh;
		low = mergedLow;
	}

	const int leadingBit = int(high >> 63);
	uint64_t significand = high >> (leadingBit + kDropped);
	exponent -= 1 ^ leadingBit;
	// Exactly half-way in the product, with an even significand: the exact
	// value may be just above the tie, so only the exact path can tell.
	if (low == 0 && (high & kDroppedMask) == 0 && (significand & 3) == 1) return false;

	significand += significand & 1;
	significand >>= 1;
	if (significand >> kPrecision)
	{
		significand >>= 1;
		exponent++;
	}
	// Subnormal, infinite or beyond: the exact path decides.
	constexpr int64_t kExponentMax = (int64_t(1) << T::kExponentBits) - 1;
	if (exponent <= 0 || exponent >= kExponentMax) return false;
	constexpr uint64_t kFractionMask = (uint64_t(1) << T::kFractionBits) - 1;
	*bits = Bits((uint64_t(exponent) << T::kFractionBits) | (significand & kFractionMask));
	return true;
}

} // namespace NNumbers

#endif
