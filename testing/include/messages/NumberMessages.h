/*
 * Texts for turning strings into numbers, numbers into strings, and for working on digit arrays.
 * The parser group separates bad arguments, characters a style does not allow, missing digits and
 * values out of range. The formatter group separates short output buffers from bad format strings.
 */
#ifndef KIT_NUMBER_MESSAGES_H_INCLUDED
#define KIT_NUMBER_MESSAGES_H_INCLUDED

#include "CommonMessages.h"

namespace KitMessages
{

// Number parsers.
inline constexpr char ValueLengthIsLessThanMinusOne[] = "valueLength is less than minus one";
inline constexpr char StyleIsInvalid[] = "style is invalid";
inline constexpr char NullCharacterInsideString[] = "NULL character inside string";
inline constexpr char NonAsciiCharacterInsideString[] = "Non-ASCII character inside string";
inline constexpr char LeadingWhitespaceIsNotAllowed[] = "Leading whitespace is not allowed";
inline constexpr char TrailingWhitespaceIsNotAllowed[] = "Trailing whitespace is not allowed";
inline constexpr char UnexpectedNonWhitespace[] = "Unexpected non-whitespace";
inline constexpr char SignIsNotAllowed[] = "Sign is not allowed";
// Narrower than the text above, since it is about the minus sign and not signs in general.
inline constexpr char NegativeSignCharacterIsNotAllowed[] = "Negative sign character is not allowed";
inline constexpr char UnexpectedNonDigitCharacter[] = "Unexpected non-digit character";
inline constexpr char NoDigitsFoundInString[] = "No digits found in string";
inline constexpr char NaNIsNotAllowed[] = "NaN is not allowed";
inline constexpr char InfinityIsNotAllowed[] = "Infinity is not allowed";
inline constexpr char UnexpectedPeriod[] = "Unexpected period";
// Speaks of both sides of the period, so "." fits it, while ".5" has a fraction digit and does
// not.
inline constexpr char NoIntegerOrFractionDigits[] = "No integer or fraction digits found in string";
// One text covers two causes: an ending that is no exponent, as in "12x", and a real exponent, as
// in "1e5", where that form is not allowed.
inline constexpr char NumberEndingNotExponent[] =
	"Number string ending either is not exponent or exponential form is not allowed";
// About the part after the exponent mark, not the mark itself.
inline constexpr char NumberExponentNotInteger[] = "Number exponent is not a valid integer string";
inline constexpr char ValueIsEitherToSmallOrToLarge[] = "Value is either to small or to large";

// Number formatters.
inline constexpr char PFormatIsNull[] = "pFormat is NULL";
inline constexpr char PPrecisionIsNull[] = "pPrecision is NULL";
// TextMessages.h holds the same text under the name ValueLengthInsufficient; both headers use
// KitMessages, so the names have to differ.
inline constexpr char ValueLengthIsInsufficient[] = "valueLength is insufficient";
inline constexpr char ValueIsInvalid[] = "value is invalid";
inline constexpr char InvalidNumberFormatCharacter[] = "Invalid number format character in format string";
inline constexpr char InvalidNumberFormatModifier[] = "Invalid number format modifier character in format string";
inline constexpr char InvalidIntegerNumberFormat[] = "Invalid integer number format string";
inline constexpr char InvalidFloatingPointNumberFormat[] = "Invalid floating-point number format string";

// Digit functions.
inline constexpr char ArDigitsIsNull[] = "arDigits is NULL";
inline constexpr char PIsNegativeIsNull[] = "pIsNegative is NULL";
inline constexpr char PExponentIsNull[] = "pExponent is NULL";
// Fits a positive length that cannot hold the digits, such as 3 for five digits; a length of 0
// fits the next text.
inline constexpr char DigitsLengthIsToSmall[] = "digitsLength is to small";
inline constexpr char DigitsLengthIsLessThanOne[] = "digitsLength is less than one";
// Names digitCount, a different argument from the digitsLength of the two texts above.
inline constexpr char DigitCountIsLessThanOne[] = "digitCount is less than one";

}

#endif
