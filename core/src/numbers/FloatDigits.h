#ifndef N_FLOAT_DIGITS_H_INCLUDED
#define N_FLOAT_DIGITS_H_INCLUDED

// The digit routines behind the exported digit functions, without argument
// checks or error recording, for the formatters and parsers.

#include "FloatTraits.h"
#include "NumberText.h"

namespace NNumbers
{

inline constexpr char kValueRangeMessage[] = "Value is either to small or to large";

// The first FloatTraits<F>::kDigits significant digits of the exact decimal
// expansion of a finite value, rounded on the next digit (half to even on that
// digit alone), zero-padded; exponent is the power of ten of digits[0].
template <typename F>
void ExactDigits(F value, NByte *digits, bool *negative, int *exponent);

// Rounds to `decimals` places after the point; exponent is scientific.
void RoundDigitArray(NByte *digits, int count, int *exponent, int decimals);

// The value nearest to 0.d0d1d2... x 10^exponent (at most kConsumedDigits
// digits are read). Fails with -8 when the exponent is above kMaxExponent.
template <typename F>
NumberStatus ValueFromDigits(const NByte *digits, int count, int exponent, bool negative, F *value);

// The bits (without sign) of the value nearest to mantissa * 10^power, ties to
// even, subnormals included. mantissa is not zero and below 10^17; power keeps
// the value between 10^-326 and 10^309.
template <typename F>
typename FloatTraits<F>::Bits NearestBits(uint64_t mantissa, int power);

// ValueFromDigits for digits held as an integer: the value nearest to
// mantissa x 10^(exponent - digits), mantissa having `digits` digits (below
// 10^17), with the same range checks. Inline: the parsers call it per number.
template <typename F>
inline NumberStatus ValueFromMantissa(uint64_t mantissa, int digits, int exponent, bool negative, F *value)
{
	using T = FloatTraits<F>;
	using Bits = typename T::Bits;
	if (exponent > T::kMaxExponent) return {-8, kValueRangeMessage, nullptr};

	Bits bits = negative ? Bits(1) << (T::kFractionBits + T::kExponentBits) : 0;
	if (mantissa != 0 && exponent >= T::kMinExponent)
	{
		int power = exponent - digits;
		while (mantissa % 10 == 0)
		{
			mantissa /= 10;
			power++;
		}
		bits |= NearestBits<F>(mantissa, power);
	}
	*value = FromBits<F>(bits);
	return kNumberOk;
}

} // namespace NNumbers

#endif
