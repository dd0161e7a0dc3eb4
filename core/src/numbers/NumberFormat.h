/*
 * Turns a format string into a NumberFormat, which the formatters then query by kind and flag. The
 * first letter picks a table entry, digits set the precision, and the modifiers adjust the flags
 * last. Whether a type supports the result is left to its formatter.
 */
#ifndef N_NUMBER_FORMAT_H_INCLUDED
#define N_NUMBER_FORMAT_H_INCLUDED

// Number format strings: a letter, an optional precision of one or two digits
// and modifiers, parsed into a format word and a precision.

#include "NumberMessages.h"
#include "NumberText.h"

#include <iterator>

namespace NNumbers
{

// The low three bits hold one kind as a number, the higher bits independent flags.
// FormatIntegerText compares kinds by order and indexes its shift table with them, so their values
// matter.
enum FormatWord : NInt
{
	kKindGeneral = 0,
	kKindDecimal = 1,
	kKindHexadecimal = 2,
	kKindOctal = 3,
	kKindBinary = 4,
	kKindExponent = 5,
	kKindMask = 0x07,
	kFlagExact = 0x08,
	kFlagPlus = 0x10,
	kFlagLowerCase = 0x20,
	kFlagPercent = 0x40,
	kFlagSpecialValues = 0x80,
};

struct NumberFormat
{
	NInt word;
	NInt precision; // -1: not given

	NInt Kind() const { return word & kKindMask; }
	bool Has(FormatWord flag) const { return (word & flag) != 0; }
};

template <typename C>
NumberStatus ParseNumberFormat(const C *szFormat, bool pointerDefaults, NumberFormat *format)
{
	*format = pointerDefaults ? NumberFormat{kKindHexadecimal, 8} : NumberFormat{kKindGeneral, -1};
	if (!szFormat || !*szFormat) return kNumberOk;

	static constexpr struct
	{
		char letter;
		NInt word;
	} kLetters[] = {{'G', kKindGeneral}, {'D', kKindDecimal}, {'H', kKindHexadecimal}, {'X', kKindHexadecimal},
		{'O', kKindOctal}, {'B', kKindBinary}, {'F', kKindDecimal | kFlagExact},
		{'E', kKindExponent | kFlagExact}, {'P', kKindDecimal | kFlagExact | kFlagPercent}};
	const unsigned first = NText::UnitOf(szFormat[0]);
	const bool lower = NText::IsAsciiLower(first);
	const unsigned upper = NText::AsciiToUpper(first);
	const auto *entry = kLetters;
	while (entry != std::end(kLetters) && unsigned(entry->letter) != upper) entry++;
	if (entry == std::end(kLetters)) return FormatError(Messages::BadFormatCharacter);
	// Only the word is replaced: "d" with pointer defaults gives 0x21 but keeps precision 8.
	format->word = entry->word | (lower ? kFlagLowerCase : 0);

	const C *p = szFormat + 1;
	if (*p >= '0' && *p <= '9')
	{
		// At most two digits are taken, so 99 is the largest precision; a third digit fails as a
		// modifier.
		format->precision = *p++ - '0';
		if (*p >= '0' && *p <= '9') format->precision = format->precision * 10 + (*p++ - '0');
	}
	for (; *p; p++)
	{
		switch (*p)
		{
		case '!': format->word |= kFlagSpecialValues; break;
		case '%': format->word |= kFlagPercent; break;
		case '+': format->word |= kFlagPlus; break;
		case '=': format->word |= kFlagExact; break;
		// Modifiers apply left to right, so "F~" is plain decimal while "F~=" is exact again.
		case '~': format->word &= ~kFlagExact; break;
		default: return FormatError(Messages::BadFormatModifier);
		}
	}
	return kNumberOk;
}

} // namespace NNumbers

#endif
