// The exported digit functions and the classification of single and double
// values by their bits.

#include "FloatDigits.h"
#include "NumberEntry.h"

#include <NNumbers.h>

using namespace NNumbers;

namespace
{

// The arguments are checked before anything is written, so a rejected call leaves the caller's
// outputs alone. ExactDigits fills the first kDigits places, and the rest of a longer array is
// zeroed.
template <typename F>
NResult GetDigits(F value, NByte *arDigits, NInt digitsLength, NBool *pIsNegative, NInt *pExponent) noexcept
{
	using T = FloatTraits<F>;
	NErrorClear();
	N_CHECK_NULL(arDigits);
	N_CHECK_NULL(pIsNegative);
	N_CHECK_NULL(pExponent);
	if (digitsLength < T::kDigits) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::DigitsLengthTooSmall);
	bool negative;
	int exponent;
	ExactDigits(value, arDigits, &negative, &exponent);
	for (NInt i = T::kDigits; i < digitsLength; i++) arDigits[i] = 0;
	*pIsNegative = negative ? NTrue : NFalse;
	*pExponent = exponent;
	return N_OK;
}

// The exponent here is for 0.d0d1d2..., while GetDigits returns the power of ten of the first
// digit, so passing its result back needs one added. For 1.5 GetDigits gives the digits 1, 5 and
// exponent 0; here the same digits need exponent 1, that is 0.15 x 10^1.
template <typename F>
NResult FromDigits(const NByte *arDigits, NInt digitsLength, NInt exponent, NBool bIsNegative, F *pValue) noexcept
{
	NErrorClear();
	N_CHECK_NULL(arDigits);
	if (!pValue) return NSetError(N_E_ARGUMENT_NULL);
	if (digitsLength < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::DigitsLengthBelowOne);
	// A local takes the result, so *pValue changes only on success.
	F value;
	NumberStatus status = ValueFromDigits(arDigits, digitsLength, exponent, bIsNegative != 0, &value);
	if (!status.Ok()) return RecordStatus(status);
	*pValue = value;
	return N_OK;
}

// Among the special values a zero fraction means infinity and any other fraction NaN; IsNaN makes
// the opposite test. With sign 1 or -1 the sign bit must match as well.
template <typename F>
NBool IsInfinity(F value, int sign) // sign: 0 either, 1 positive, -1 negative
{
	FloatFields<F> fields(value);
	bool infinite = fields.IsSpecial() && fields.fraction == 0;
	return infinite && (sign == 0 || fields.negative == (sign < 0)) ? NTrue : NFalse;
}

template <typename F>
NBool IsNaN(F value)
{
	FloatFields<F> fields(value);
	return fields.IsSpecial() && fields.fraction != 0 ? NTrue : NFalse;
}

// The power of two of the leading 1, so 8.0 gives 3. Zero, infinity and NaN give 0, the same
// answer as values from 1 up to 2, so a caller who must tell them apart has to test for them
// first. Subnormals all give the smallest normal exponent, wherever their top bit is.
template <typename F>
NInt BinaryExponent(F value)
{
	using T = FloatTraits<F>;
	FloatFields<F> fields(value);
	if (fields.IsSpecial() || (fields.exponent == 0 && fields.fraction == 0)) return 0;
	return fields.exponent == 0 ? 1 - T::kBias : fields.exponent - T::kBias;
}

} // namespace

NResult NSingleGetDigits(NSingle value, NByte *arDigits, NInt digitsLength, NBool *pIsNegative, NInt *pExponent) noexcept
{
	return GetDigits(value, arDigits, digitsLength, pIsNegative, pExponent);
}

NResult NDoubleGetDigits(NDouble value, NByte *arDigits, NInt digitsLength, NBool *pIsNegative, NInt *pExponent) noexcept
{
	return GetDigits(value, arDigits, digitsLength, pIsNegative, pExponent);
}

// Rounds in place, with *pExponent as the power of ten of the first digit on entry and on return.
// A negative decimals rounds to the left of the point: 1, 2, 3, 4 with exponent 3 and decimals -2
// becomes 1, 2, 0, 0. The exponent can change through a carry or through leading zeros being
// removed, so both outputs must be used together.
NResult NRoundDigits(NByte *arDigits, NInt digitCount, NInt *pExponent, NInt decimals) noexcept
{
	NErrorClear();
	N_CHECK_NULL(arDigits);
	N_CHECK_NULL(pExponent);
	if (digitCount < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::DigitCountBelowOne);
	int exponent = *pExponent;
	RoundDigitArray(arDigits, digitCount, &exponent, decimals);
	*pExponent = exponent;
	return N_OK;
}

NResult NSingleFromDigits(const NByte *arDigits, NInt digitsLength, NInt exponent, NBool bIsNegative, NSingle *pValue) noexcept
{
	return FromDigits(arDigits, digitsLength, exponent, bIsNegative, pValue);
}

NResult NDoubleFromDigits(const NByte *arDigits, NInt digitsLength, NInt exponent, NBool bIsNegative, NDouble *pValue) noexcept
{
	return FromDigits(arDigits, digitsLength, exponent, bIsNegative, pValue);
}

// SpecialValue takes the sign first and then whether the value is NaN rather than infinity.
NSingle NSingleGetPositiveInfinity(void) noexcept { return SpecialValue<NSingle>(false, false); }
NSingle NSingleGetNegativeInfinity(void) noexcept { return SpecialValue<NSingle>(true, false); }
NSingle NSingleGetNaN(void) noexcept { return SpecialValue<NSingle>(false, true); }
NDouble NDoubleGetPositiveInfinity(void) noexcept { return SpecialValue<NDouble>(false, false); }
NDouble NDoubleGetNegativeInfinity(void) noexcept { return SpecialValue<NDouble>(true, false); }
NDouble NDoubleGetNaN(void) noexcept { return SpecialValue<NDouble>(false, true); }

NBool NSingleIsInfinity(NSingle value) noexcept { return IsInfinity(value, 0); }
NBool NSingleIsPositiveInfinity(NSingle value) noexcept { return IsInfinity(value, 1); }
NBool NSingleIsNegativeInfinity(NSingle value) noexcept { return IsInfinity(value, -1); }
NBool NSingleIsNaN(NSingle value) noexcept { return IsNaN(value); }
NBool NDoubleIsInfinity(NDouble value) noexcept { return IsInfinity(value, 0); }
NBool NDoubleIsPositiveInfinity(NDouble value) noexcept { return IsInfinity(value, 1); }
NBool NDoubleIsNegativeInfinity(NDouble value) noexcept { return IsInfinity(value, -1); }
NBool NDoubleIsNaN(NDouble value) noexcept { return IsNaN(value); }

NInt NSingleGetExponent(NSingle value) noexcept { return BinaryExponent(value); }
NInt NDoubleGetExponent(NDouble value) noexcept { return BinaryExponent(value); }
