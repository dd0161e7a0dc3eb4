/*
 * Writes a floating-point value as text, working on decimal digits once special values are dealt
 * with. ExactDigits supplies the digits, the percent shift and the choice of form follow, and
 * RoundDigitArray cuts them to the precision before any is written. That order matters, since the
 * sign and the trailing zeros depend on the rounded digits.
 */
#ifndef N_FLOAT_FORMAT_H_INCLUDED
#define N_FLOAT_FORMAT_H_INCLUDED

// Single and double text in fixed or exponent form from the value's exact
// significant digits, rounded to the precision.

#include "FloatDigits.h"
#include "NumberFormat.h"

namespace NNumbers
{

// A sign, 311 integer digits (a double's 309 and two more for percent), a
// point, up to 438 fraction digits and a percent sign.
inline constexpr int kMaxFloatText = 760;

// text must have room for the longest result. No terminating zero is written, and *length is set
// only on success.
template <typename C, typename F>
NumberStatus FormatFloatText(F value, const NumberFormat &format, C *text, NInt *length)
{
	using T = FloatTraits<F>;
	const NInt kind = format.Kind();
	if (kind != kKindGeneral && kind != kKindDecimal && kind != kKindExponent)
		return FormatError(Messages::BadFloatFormat);

	NInt n = 0;
	auto put = [&](char c) { text[n++] = C(c); };
	auto putWord = [&](const char *word) {
		while (*word) put(*word++);
	};
	FloatFields<F> fields(value);
	if (fields.IsSpecial())
	{
		if (!format.Has(kFlagSpecialValues)) return {-10, Messages::ValueInvalid, "value"};
		if (fields.fraction != 0) putWord("NaN");
		else
		{
			if (fields.negative) put('-');
			else if (format.Has(kFlagPlus)) put('+');
			putWord("Infinity");
		}
		*length = n;
		return kNumberOk;
	}

	NByte digits[T::kDigits];
	bool negative;
	int exponent;
	ExactDigits(value, digits, &negative, &exponent);
	// Scaling before rounding makes the precision apply to the percentage: 0.125 is handled as
	// 12.5.
	if (format.Has(kFlagPercent)) exponent += 2;

	const bool exact = format.Has(kFlagExact);
	const NInt given = format.precision;
	const bool exponentForm = kind == kKindExponent ||
		(kind == kKindGeneral && (exponent <= -5 || exponent >= (given >= 0 ? given : T::kGeneralThreshold)));
	const int precision = given >= 0 ? given
		: exponentForm ? T::kExponentPrecision
		: exact ? 2 : T::kFixedPrecision;
	// Decimals count from the point, so exponent form subtracts the exponent: 1234.5 at precision
	// 2 is rounded at -1 decimals, leaving the digits of 1.23.
	RoundDigitArray(digits, T::kDigits, &exponent, exponentForm ? precision - exponent : precision);

	int last = T::kDigits - 1;
	while (last >= 0 && digits[last] == 0) last--;
	// A value rounded to zero gets no sign, so -0.001 at two places loses its minus.
	if (last >= 0)
	{
		if (negative) put('-');
		else if (format.Has(kFlagPlus)) put('+');
	}
	auto digitAt = [&](int index) { return char('0' + (index >= 0 && index < T::kDigits ? digits[index] : 0)); };
	auto putFraction = [&](int count, int firstIndex) {
		if (count <= 0) return;
		put('.');
		for (int k = 0; k < count; k++) put(digitAt(firstIndex + k));
	};

	if (!exponentForm)
	{
		if (exponent >= 0)
			for (int index = 0; index <= exponent; index++) put(digitAt(index));
		else put('0');
		// Negative when the number ends in integer zeros, as -2 for 1200, and then no point is
		// written.
		int places = last - exponent; // places up to the last nonzero digit
		// Indexes before the first digit read as 0, which supplies the zero after the point in
		// 0.05.
		putFraction(exact ? precision : (places < precision ? places : precision), exponent + 1);
	}
	else
	{
		put(digitAt(0));
		putFraction(exact ? precision : (last < precision ? last : precision), 1);
		if (exact || exponent != 0)
		{
			put(format.Has(kFlagLowerCase) ? 'e' : 'E');
			put(exponent < 0 ? '-' : '+');
			int magnitude = exponent < 0 ? -exponent : exponent;
			if (exact || magnitude >= 100) put(char('0' + magnitude / 100));
			if (exact || magnitude >= 10) put(char('0' + magnitude / 10 % 10));
			put(char('0' + magnitude % 10));
		}
	}
	if (format.Has(kFlagPercent)) put('%');
	*length = n;
	return kNumberOk;
}

} // namespace NNumbers

#endif
