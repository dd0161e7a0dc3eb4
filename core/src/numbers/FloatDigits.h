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

// The same for the digits of mantissa (below 10^17) as an integer of
// `digits` digits: the value nearest to mantissa x 10^(exponent - digits).
template <typename F>
NumberStatus ValueFromMantissa(uint64_t mantissa, int digits, int exponent, bool negative, F *value);

} // namespace NNumbers

#endif
