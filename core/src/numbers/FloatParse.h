#ifndef N_FLOAT_PARSE_H_INCLUDED
#define N_FLOAT_PARSE_H_INCLUDED

// Text to single or double: the significant digits are rounded to the
// written precision (7 or 16) and handed to ValueFromMantissa.

#include "FloatDigits.h"
#include "IntegerParse.h"

namespace NNumbers
{

// A zero or non-ASCII character anywhere in the text is the error reported
// before any other.
template <typename C>
NumberStatus CharacterError(const TextArg<C> &text)
{
	for (NInt i = 0; i < text.length; i++)
	{
		if (text.chars[i] == 0) return FormatError(Messages::NullCharacter);
		if (NText::UnitOf(text.chars[i]) >= 128) return FormatError(Messages::NonAsciiCharacter);
	}
	return kNumberOk;
}

// The significant digits read so far: the first T::kDigits of them and the
// one after them, which decides the rounding, as one integer.
template <typename F>
struct SignificantDigits
{
	static constexpr int kKept = FloatTraits<F>::kDigits;
	static constexpr int kRead = kKept + 1;

	uint64_t value = 0;
	int count = 0;

	void Add(unsigned digit)
	{
		if (count < kRead)
		{
			value = value * 10 + digit;
			count++;
		}
	}

	// Adds the eight digits at s[i] when they are digits and all of them are
	// still read; returns whether it did.
	template <typename C>
	bool AddEight(const C *s, NInt i, NInt end)
	{
		if constexpr (sizeof(C) != 1)
			return false;
		else
		{
			uint64_t eight;
			if (count + 8 > kRead || end - i < 8 || !EightDigits(s + i, &eight)) return false;
			value = value * 100000000u + eight;
			count += 8;
			return true;
		}
	}

	// The kept digits rounded half to even on the deciding digit alone (any
	// later digits play no part), and how many of them there are; 99...9
	// rounds up to 10...0, one order higher.
	uint64_t Kept(int *keptCount, int64_t *order) const
	{
		if (count <= kKept)
		{
			*keptCount = count;
			return value;
		}
		*keptCount = kKept;
		uint64_t kept = value / 10;
		const unsigned deciding = unsigned(value % 10);
		if (deciding > 5 || (deciding == 5 && (kept & 1)))
			if (++kept == Pow10(kKept))
			{
				kept /= 10;
				(*order)++;
			}
		return kept;
	}
};

// The exponent after the 'e': an optional sign and decimal digits within
// 32 bits, as the integer parser reads them.
template <typename C>
bool ParseExponent(const C *s, NInt length, int64_t *exponent)
{
	// Up to nine digits cannot leave 32 bits; longer ones go the long way.
	const NInt digits = length - (length > 0 && (s[0] == '+' || s[0] == '-'));
	if (digits < 1 || digits > 9)
	{
		NInt32 value;
		constexpr IntegerGrammar kExponentGrammar{10, true, false, false};
		if (!ParseIntegerText(TextArg<C>{s, length, true}, kExponentGrammar, &value).Ok()) return false;
		*exponent = value;
		return true;
	}
	int64_t value = 0;
	for (NInt i = length - digits; i < length; i++)
	{
		if (NText::UnitOf(s[i]) - '0' >= 10) return false;
		value = value * 10 + (s[i] - '0');
	}
	*exponent = s[0] == '-' ? -value : value;
	return true;
}

// The text without the character checks: a text it accepts holds only
// characters of the grammar, so those checks only matter once it fails.
template <typename C, typename F>
NumberStatus ParseFloatGrammar(const TextArg<C> &text, const FloatGrammar &grammar, F *value)
{
	using T = FloatTraits<F>;
	const C *s = text.chars;
	NInt begin = 0, end = text.length;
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

	auto isDigit = [&](NInt at) { return at < end && NText::UnitOf(s[at]) - '0' < 10; };
	if (begin < end && !isDigit(begin) && s[begin] != '.')
	{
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
	}

	// order: the value is 0.d0d1d2... x 10^order, counting every digit read.
	SignificantDigits<F> digits;
	int64_t order = 0;
	NInt i = begin;
	const bool anyDigit = isDigit(i) || (i < end && s[i] == '.' && isDigit(i + 1));
	// Before the point: leading zeros, then digits that each raise the order.
	while (isDigit(i) && s[i] == '0') i++;
	for (; digits.AddEight(s, i, end); i += 8) order += 8;
	for (; isDigit(i); i++, order++) digits.Add(unsigned(s[i] - '0'));
	if (i < end && s[i] == '.')
	{
		i++;
		// After it: zeros before the first significant digit lower the order.
		if (digits.count == 0)
			for (; isDigit(i) && s[i] == '0'; i++) order--;
		while (digits.AddEight(s, i, end)) i += 8;
		for (; isDigit(i); i++) digits.Add(unsigned(s[i] - '0'));
		if (i < end && s[i] == '.') return FormatError(Messages::UnexpectedPeriod);
	}
	if (!anyDigit) return FormatError(Messages::NoMantissaDigits);
	int keptCount = 0;
	const uint64_t kept = digits.Kept(&keptCount, &order);
	if (grammar.percent) order -= 2;

	if (i < end)
	{
		if (!grammar.exponent || (s[i] != 'e' && s[i] != 'E')) return FormatError(Messages::BadNumberEnding);
		int64_t exponent;
		if (!ParseExponent(s + i + 1, end - i - 1, &exponent)) return FormatError(Messages::BadExponent);
		order += exponent;
		if (order > T::kMaxExponent || order < T::kMinExponent) return {-8, kValueRangeMessage, nullptr};
	}
	// Texts of any length: orders beyond the range all give -8 or zero.
	if (order > T::kMaxExponent) order = T::kMaxExponent + 1;
	if (order < T::kMinExponent) order = T::kMinExponent - 1;
	return ValueFromMantissa(kept, keptCount, int(order), negative, value);
}

template <typename C, typename F>
NumberStatus ParseFloatText(const TextArg<C> &text, const FloatGrammar &grammar, F *value)
{
	const NumberStatus status = ParseFloatGrammar(text, grammar, value);
	if (status.Ok()) return status;
	const NumberStatus characters = CharacterError(text);
	return characters.Ok() ? status : characters;
}

} // namespace NNumbers

#endif
