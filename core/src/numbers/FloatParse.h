#ifndef N_FLOAT_PARSE_H_INCLUDED
#define N_FLOAT_PARSE_H_INCLUDED

// Text to single or double: the significant digits are rounded to the
// written precision (7 or 16) and handed to ValueFromDigits.

#include "FloatDigits.h"
#include "IntegerParse.h"

namespace NNumbers
{

template <typename C, typename F>
NumberStatus ParseFloatText(const TextArg<C> &text, const FloatGrammar &grammar, F *value)
{
	using T = FloatTraits<F>;
	const C *s = text.chars;
	NInt begin = 0, end = text.length;
	for (NInt i = begin; i < end; i++)
	{
		if (s[i] == 0) return FormatError(Messages::NullCharacter);
		if (NText::UnitOf(s[i]) >= 128) return FormatError(Messages::NonAsciiCharacter);
	}
	if (begin < end && NText::IsAsciiWhiteSpace(NText::UnitOf(s[begin])))
	{
		if (!grammar.leadingWhiteSpace) return FormatError(Messages::LeadingWhiteSpace);
		while (begin < end && NText::IsAsciiWhiteSpace(NText::UnitOf(s[begin]))) begin++;
	}
	if (begin < end && NText::IsAsciiWhiteSpace(NText::UnitOf(s[end - 1])))
	{
		if (!grammar.trailingWhiteSpace) return FormatError(Messages::TrailingWhiteSpace);
		while (begin < end && NText::IsAsciiWhiteSpace(NText::UnitOf(s[end - 1]))) end--;
	}
	bool negative = false;
	if (begin < end && (s[begin] == '+' || s[begin] == '-'))
	{
		if (!grammar.sign) return FormatError(Messages::SignNotAllowed);
		negative = s[begin++] == '-';
	}
	if (grammar.percent && begin < end && s[end - 1] == '%') end--;

	if (NText::EqualsAsciiWordIgnoringCase(s + begin, static_cast<NSizeType>(end - begin), "NaN"))
	{
		if (!grammar.nanAndInfinity) return FormatError(Messages::NaNNotAllowed);
		*value = SpecialValue<F>(false, true);
		return kNumberOk;
	}
	if (NText::EqualsAsciiWordIgnoringCase(s + begin, static_cast<NSizeType>(end - begin), "Infinity"))
	{
		if (!grammar.nanAndInfinity) return FormatError(Messages::InfinityNotAllowed);
		*value = SpecialValue<F>(negative, false);
		return kNumberOk;
	}

	// order: the value is 0.d0d1d2... x 10^order, counting every digit read.
	NByte kept[T::kConsumedDigits] = {};
	int keptCount = 0, decidingDigit = -1;
	bool anyDigit = false, point = false, significant = false;
	int64_t order = 0;
	NInt i = begin;
	for (; i < end; i++)
	{
		C c = s[i];
		if (c == '.')
		{
			if (point) return FormatError(Messages::UnexpectedPeriod);
			point = true;
			continue;
		}
		if (c < '0' || c > '9') break;
		anyDigit = true;
		NByte digit = NByte(c - '0');
		if (!significant && digit == 0)
		{
			if (point) order--;
			continue;
		}
		significant = true;
		if (!point) order++;
		if (keptCount < T::kDigits) kept[keptCount++] = digit;
		else if (decidingDigit < 0) decidingDigit = digit;
	}
	if (!anyDigit) return FormatError(Messages::NoMantissaDigits);
	if (decidingDigit > 5 || (decidingDigit == 5 && (kept[T::kDigits - 1] & 1)))
	{
		int k = T::kDigits - 1;
		for (; k >= 0 && kept[k] == 9; k--) kept[k] = 0;
		if (k >= 0) kept[k]++;
		else
		{
			kept[0] = 1;
			order++;
		}
	}
	if (grammar.percent) order -= 2;

	if (i < end)
	{
		if (!grammar.exponent || (s[i] != 'e' && s[i] != 'E')) return FormatError(Messages::BadNumberEnding);
		NInt32 exponent;
		constexpr IntegerGrammar kExponentGrammar{10, true, false, false};
		if (!ParseIntegerText(TextArg<C>{s + i + 1, end - i - 1, true}, kExponentGrammar, &exponent).Ok())
			return FormatError(Messages::BadExponent);
		order += exponent;
		if (order > T::kMaxExponent || order < T::kMinExponent) return {-8, kValueRangeMessage, nullptr};
	}
	// Texts of any length: orders beyond the range all give -8 or zero.
	if (order > T::kMaxExponent) order = T::kMaxExponent + 1;
	if (order < T::kMinExponent) order = T::kMinExponent - 1;
	return ValueFromDigits(kept, T::kConsumedDigits, int(order), negative, value);
}

} // namespace NNumbers

#endif
