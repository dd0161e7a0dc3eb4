#ifndef N_INTEGER_PARSE_H_INCLUDED
#define N_INTEGER_PARSE_H_INCLUDED

// One pass over the text with a magnitude of the type's width; no detour
// through floating point.

#include "NumberMessages.h"
#include "NumberStyle.h"
#include "NumberText.h"

#include <algorithm>
#include <limits>

namespace NNumbers
{

template <typename C, typename T>
NumberStatus ParseIntegerText(const TextArg<C> &text, const IntegerGrammar &grammar, T *value)
{
	using U = std::make_unsigned_t<T>;
	constexpr bool kSigned = std::is_signed_v<T>;
	constexpr uint64_t kTypeMax = uint64_t(std::numeric_limits<T>::max());
	// Decimal digits of a signed type may reach the magnitude of its minimum.
	const uint64_t digitLimit = kSigned && grammar.base == 10 ? kTypeMax + 1 : uint64_t(U(~U(0)));
	const uint64_t base = uint64_t(grammar.base);

	// Digits 0 to 9 of the base: checked first, as most characters are.
	const unsigned decimalDigits = grammar.base < 10 ? unsigned(grammar.base) : 10;

	bool started = false, trailing = false, digits = false, negative = false;
	uint64_t magnitude = 0;
	for (NInt i = 0; i < text.length; i++)
	{
		C c = text.chars[i];
		if (NText::UnitOf(c) - '0' < decimalDigits)
		{
			if (trailing) return FormatError(Messages::UnexpectedNonWhiteSpace);
			// The whole run of them at once. The magnitude only grows, so the
			// first 19 decimal digits (which cannot wrap 64 bits) are checked
			// against the limit once, after them; later ones one by one.
			if (grammar.base == 10 && magnitude == 0)
			{
				const NInt unchecked = std::min(text.length, i + 19);
				if constexpr (sizeof(C) == 1)
					for (uint64_t eight; unchecked - i >= 8 && EightDigits(text.chars + i, &eight); i += 8)
						magnitude = magnitude * 100000000u + eight;
				for (; i < unchecked && NText::UnitOf(text.chars[i]) - '0' < 10; i++)
					magnitude = magnitude * 10 + uint64_t(text.chars[i] - '0');
				if (magnitude > digitLimit) return {-8, nullptr, nullptr};
			}
			for (; i < text.length && NText::UnitOf(text.chars[i]) - '0' < decimalDigits; i++)
				if (__builtin_mul_overflow(magnitude, base, &magnitude) ||
					__builtin_add_overflow(magnitude, uint64_t(text.chars[i] - '0'), &magnitude) ||
					magnitude > digitLimit)
					return {-8, nullptr, nullptr};
			i--;
			started = digits = true;
			continue;
		}
		if (c == 0) return FormatError(Messages::NullCharacter);
		if (NText::UnitOf(c) >= 128) return FormatError(Messages::NonAsciiCharacter);
		if (NText::IsAsciiWhiteSpace(NText::UnitOf(c)))
		{
			if (started)
			{
				if (!grammar.trailingWhiteSpace) return FormatError(Messages::TrailingWhiteSpace);
				trailing = true;
			}
			else if (!grammar.leadingWhiteSpace) return FormatError(Messages::LeadingWhiteSpace);
			continue;
		}
		if (trailing) return FormatError(Messages::UnexpectedNonWhiteSpace);
		const NInt digit = NText::AsciiDigitValue(NText::UnitOf(c), static_cast<unsigned>(grammar.base));
		if (digit >= 0)
		{
			if (__builtin_mul_overflow(magnitude, base, &magnitude) ||
				__builtin_add_overflow(magnitude, uint64_t(digit), &magnitude) || magnitude > digitLimit)
				return {-8, nullptr, nullptr};
			started = digits = true;
			continue;
		}
		if ((c == '+' || c == '-') && !started)
		{
			if (!grammar.sign) return FormatError(Messages::SignNotAllowed);
			if (c == '-' && !kSigned) return FormatError(Messages::NegativeSignNotAllowed);
			negative = c == '-';
			started = true;
			continue;
		}
		return FormatError(Messages::UnexpectedNonDigit);
	}
	if (!digits) return FormatError(Messages::NoDigits);
	if (negative) *value = T(U(0) - U(magnitude));
	else if (magnitude > kTypeMax) return {-8, nullptr, nullptr};
	else *value = T(magnitude);
	return kNumberOk;
}

} // namespace NNumbers

#endif
