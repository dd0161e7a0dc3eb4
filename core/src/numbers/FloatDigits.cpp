/*
 * Converts between binary floating-point values and decimal digits, using big integers where
 * machine arithmetic could lose a bit. In one direction ExactDigits scales the significand and
 * rounds on one extra digit, and RoundDigitArray can then shorten the result in place. In the
 * other, ValueFromDigits packs digits into an integer that reaches NearestBits through
 * ValueFromMantissa; NearestBits tries one floating-point operation, then a 128-bit product, then
 * exact scaling. The templates are instantiated at the end for the two supported types.
 */
#include "FloatDigits.h"

#include "BigUnsigned.h"
#include "FastNearest.h"

#include <math.h>

namespace NNumbers
{

namespace
{

// floor(significand * 2^binaryExponent * 10^decimalShift), exactly.
uint64_t ScaledFloor(uint64_t significand, int binaryExponent, int decimalShift)
{
	BigUnsigned big(significand);
	if (decimalShift >= 0)
	{
		// Growing comes before dropping bits, so the only loss is the final floor.
		big.MultiplyPow10(decimalShift);
		if (binaryExponent >= 0) big.ShiftLeft(binaryExponent);
		else big.ShiftRight(-binaryExponent);
	}
	else
	{
		// decimalShift is negative only for values too large for the significand alone, so
		// binaryExponent is positive here.
		big.ShiftLeft(binaryExponent);
		big.DividePow10(-decimalShift);
	}
	return big.Low64();
}

} // namespace

template <typename F>
void ExactDigits(F value, NByte *digits, bool *negative, int *exponent)
{
	using T = FloatTraits<F>;
	FloatFields<F> fields(value);
	*negative = fields.negative;
	for (int i = 0; i < T::kDigits; i++) digits[i] = 0;

	uint64_t significand = fields.fraction;
	// Zero and subnormals have no implicit leading 1 and share the scale of exponent field 1.
	int binaryExponent = 1 - T::kBias - T::kFractionBits;
	if (fields.exponent != 0)
	{
		significand |= uint64_t(1) << T::kFractionBits;
		binaryExponent = fields.exponent - T::kBias - T::kFractionBits;
	}
	if (significand == 0)
	{
		*exponent = 0;
		return;
	}

	// One digit more than kept: it decides the rounding.
	constexpr uint64_t kLow = Pow10(T::kDigits), kHigh = Pow10(T::kDigits + 1);
	int leadingBit = 63 - __builtin_clzll(significand) + binaryExponent;
	// The leading bit gives a lower bound of the value, so the estimate is right or one too low.
	// For 10 the bit is 3 and floor(0.903) is 0; the window is then 10^(kDigits+1), one digit too
	// long, and the second loop shortens it and makes the exponent 1.
	int decimalExponent = int(floor(leadingBit * 0.30102999566398120));
	uint64_t window = ScaledFloor(significand, binaryExponent, T::kDigits - decimalExponent);
	while (window < kLow)
	{
		decimalExponent--;
		window = ScaledFloor(significand, binaryExponent, T::kDigits - decimalExponent);
	}
	while (window >= kHigh)
	{
		window /= 10; // floor(floor(x) / 10) == floor(x / 10)
		decimalExponent++;
	}

	uint64_t kept = window / 10;
	int next = int(window % 10);
	if (next > 5 || (next == 5 && (kept & 1))) kept++;
	// Rounding 99...9 up gives one digit too many, so the last zero is dropped and the exponent
	// raised.
	if (kept == kLow)
	{
		kept = kLow / 10;
		decimalExponent++;
	}
	for (int i = T::kDigits - 1; i >= 0; i--, kept /= 10) digits[i] = NByte(kept % 10);
	*exponent = decimalExponent;
}

void RoundDigitArray(NByte *digits, int count, int *exponent, int decimals)
{
	auto clear = [&](int from) {
		for (int i = from; i < count; i++) digits[i] = 0;
	};
	// Index of the last digit to keep; 64 bits keep the sum from overflowing. For 1.25 to one
	// decimal it is 1: the next digit is 5 and the kept 2 is even, so 1.2 remains.
	int64_t last = int64_t(decimals) + *exponent;
	if (last < -1) clear(0);
	else if (last == -1)
	{
		// The first digit lies just below the last place kept: at no decimals 0.6 becomes 1, while
		// 0.5 becomes 0.
		bool up = digits[0] > 5; // against an implicit kept 0, which is even
		clear(0);
		if (up)
		{
			digits[0] = 1;
			(*exponent)++;
		}
	}
	else if (last < count - 1)
	{
		int k = int(last);
		int next = digits[k + 1];
		bool up = next > 5 || (next == 5 && (digits[k] & 1));
		clear(k + 1);
		for (int i = k; up && i >= 0; i--)
		{
			up = digits[i] == 9;
			digits[i] = up ? 0 : NByte(digits[i] + 1);
		}
		// The carry ran past the first digit: 9.96 to one decimal leaves only zeros, and the new
		// leading 1 with a raised exponent makes it 10.0.
		if (up)
		{
			for (int i = count - 1; i > 0; i--) digits[i] = digits[i - 1];
			digits[0] = 1;
			(*exponent)++;
		}
	}

	int leading = 0;
	while (leading < count && digits[leading] == 0) leading++;
	if (leading == count)
	{
		*exponent = 0;
		return;
	}
	if (leading > 0)
	{
		for (int i = 0; i < count; i++) digits[i] = i + leading < count ? digits[i + leading] : 0;
		*exponent -= leading;
	}
}

template <typename F>
typename FloatTraits<F>::Bits NearestBits(uint64_t mantissa, int power)
{
	using T = FloatTraits<F>;
	using Bits = typename T::Bits;
	constexpr int kPrecision = T::kFractionBits + 1;
	constexpr int kMinLeadingBit = 1 - T::kBias;

	// Both factors exact in F: the one IEEE operation rounds correctly.
	if (mantissa < (uint64_t(1) << kPrecision) && power >= -T::kExactPowerOf10 && power <= T::kExactPowerOf10)
	{
		// 10^22 is the last power of ten a double holds exactly, as 5^22 is below 2^53 and 5^23 is
		// not.
		static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
			1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
		F scale = F(kPowers[power < 0 ? -power : power]);
		return BitsOf(power < 0 ? F(mantissa) / scale : F(mantissa) * scale);
	}
	// Most others: the 128-bit product, whenever it is sure of the result.
	Bits fast;
	if (FastNearestBits<F>(mantissa, power, &fast)) return fast;

	// Scale by 2^shift so that the integer part q has 61 or 62 bits; inexact
	// records whether anything nonzero was dropped below it.
	int approxBits = (64 - __builtin_clzll(mantissa)) + int(floor(power * 3.321928094887362));
	int shift = 61 - approxBits;
	BigUnsigned big(mantissa);
	bool inexact;
	if (power >= 0)
	{
		big.MultiplyPow10(power);
		if (shift >= 0)
		{
			big.ShiftLeft(shift);
			inexact = false;
		}
		else inexact = big.ShiftRight(-shift);
	}
	else
	{
		// A mantissa below 10^17 has at most 57 bits and the negative power lowers approxBits
		// further, so shift is positive.
		big.ShiftLeft(shift);
		inexact = big.DividePow10(-power);
	}
	uint64_t q = big.Low64();
	int qBits = 64 - __builtin_clzll(q);
	int leadingBit = qBits - 1 - shift;

	bool normal = leadingBit >= kMinLeadingBit;
	// A subnormal result loses one bit for each power of two below the normal range. At keep 0 the
	// value is at least half the smallest subnormal and may still round up to it; below that the
	// result is zero.
	int keep = normal ? kPrecision : kPrecision - (kMinLeadingBit - leadingBit);
	uint64_t rounded = 0;
	if (keep >= 0)
	{
		int drop = qBits - keep;
		uint64_t half = uint64_t(1) << (drop - 1);
		uint64_t rest = q & ((half << 1) - 1);
		rounded = q >> drop;
		if (rest > half || (rest == half && (inexact || (rounded & 1)))) rounded++;
	}
	// The leading bit of a normal significand adds the 1 of the exponent field,
	// and a carry out of a subnormal one makes it the smallest normal value.
	if (!normal) return Bits(rounded);
	return (Bits(leadingBit + T::kBias - 1) << T::kFractionBits) + Bits(rounded);
}

template <typename F>
NumberStatus ValueFromDigits(const NByte *digits, int count, int exponent, bool negative, F *value)
{
	using T = FloatTraits<F>;
	// Digits past the limit take no part in the rounding. Passing used as the digit count keeps
	// the scale right, because exponent is measured from the front.
	int used = count < T::kConsumedDigits ? count : T::kConsumedDigits;
	uint64_t mantissa = 0;
	for (int i = 0; i < used; i++) mantissa = mantissa * 10 + digits[i];
	return ValueFromMantissa(mantissa, used, exponent, negative, value);
}

template void ExactDigits<NSingle>(NSingle, NByte *, bool *, int *);
template void ExactDigits<NDouble>(NDouble, NByte *, bool *, int *);
template NumberStatus ValueFromDigits<NSingle>(const NByte *, int, int, bool, NSingle *);
template NumberStatus ValueFromDigits<NDouble>(const NByte *, int, int, bool, NDouble *);
template FloatTraits<NSingle>::Bits NearestBits<NSingle>(uint64_t, int);
template FloatTraits<NDouble>::Bits NearestBits<NDouble>(uint64_t, int);

} // namespace NNumbers
