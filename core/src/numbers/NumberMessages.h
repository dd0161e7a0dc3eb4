/*
 * Holds the fixed error texts that the number code places in a NumberStatus or passes straight to
 * NSetError. A status carries only the pointer, so the texts need static storage; inline constexpr
 * gives that from a header with one shared object per text.
 */
#ifndef N_NUMBER_MESSAGES_H_INCLUDED
#define N_NUMBER_MESSAGES_H_INCLUDED

// Message texts of the number parsers and formatters, as the system gives them.

namespace NNumbers::Messages
{

inline constexpr char ValueLengthLessThanMinusOne[] = "valueLength is less than minus one";
inline constexpr char ValueLengthInsufficient[] = "valueLength is insufficient";
inline constexpr char StyleInvalid[] = "style is invalid";
inline constexpr char ValueInvalid[] = "value is invalid";

// Reached in integer parsing only with a counted length, since zero-terminated text ends at its
// first zero.
inline constexpr char NullCharacter[] = "NULL character inside string";
inline constexpr char NonAsciiCharacter[] = "Non-ASCII character inside string";
inline constexpr char LeadingWhiteSpace[] = "Leading whitespace is not allowed";
// White space after a lone sign already counts as trailing, so "+ 5" fails here, or with
// UnexpectedNonWhiteSpace when trailing space is allowed.
inline constexpr char TrailingWhiteSpace[] = "Trailing whitespace is not allowed";
inline constexpr char UnexpectedNonWhiteSpace[] = "Unexpected non-whitespace";
inline constexpr char SignNotAllowed[] = "Sign is not allowed";
// For unsigned types under a style that allows signs; without that permission SignNotAllowed comes
// first.
inline constexpr char NegativeSignNotAllowed[] = "Negative sign character is not allowed";
inline constexpr char UnexpectedNonDigit[] = "Unexpected non-digit character";
// Covers empty text, white space alone and a sign without digits.
inline constexpr char NoDigits[] = "No digits found in string";
inline constexpr char BooleanNotRecognized[] = "Boolean value not recognized in the string";

inline constexpr char NaNNotAllowed[] = "NaN is not allowed";
inline constexpr char InfinityNotAllowed[] = "Infinity is not allowed";
inline constexpr char UnexpectedPeriod[] = "Unexpected period";
inline constexpr char NoMantissaDigits[] = "No integer or fraction digits found in string";
inline constexpr char BadNumberEnding[] = "Number string ending either is not exponent or exponential form is not allowed";
inline constexpr char BadExponent[] = "Number exponent is not a valid integer string";

inline constexpr char BadFormatCharacter[] = "Invalid number format character in format string";
inline constexpr char BadFormatModifier[] = "Invalid number format modifier character in format string";
// The string itself parsed, but its kind or flags don't suit integers, as with "E" or "F".
inline constexpr char BadIntegerFormat[] = "Invalid integer number format string";
inline constexpr char BadFloatFormat[] = "Invalid floating-point number format string";

inline constexpr char DigitsLengthTooSmall[] = "digitsLength is to small";
inline constexpr char DigitsLengthBelowOne[] = "digitsLength is less than one";
inline constexpr char DigitCountBelowOne[] = "digitCount is less than one";

} // namespace NNumbers::Messages

#endif
