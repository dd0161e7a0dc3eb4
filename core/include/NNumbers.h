/*
 * Declares the conversions between text and each numeric type of the core, in both character
 * widths. Text goes in through Parse or TryParse under a number style, and values come out through
 * ToStringDst or ToString under a format string, so the two directions are steered by separate
 * small languages. The floating-point types add tests for the special values and a digit layer
 * that takes a value apart into decimal digits, rounds them and builds a value again. The
 * functions share no state through their parameters: what one call yields reaches the next only
 * through the caller's variables and buffers.
 */
#ifndef N_NUMBERS_H_INCLUDED
#define N_NUMBERS_H_INCLUDED

/* Numbers as text: parsing with number styles, formatting with number format
   strings, and the decimal digits of floating-point values.

   Texts are (pointer, length) pairs; a length of -1 means zero-terminated and
   a NULL pointer with -1 or 0 is the empty text.  Parse records a text that is
   not a valid number as an error; TryParse reports it as *pResult false and
   records nothing.  ToStringDst writes into a caller buffer (a NULL buffer
   measures); ToString allocates the text, which the caller frees with NFree.
   Both return the length of the text without terminator. */

#include <NTypes.h>

/* A number style: a base in bits 0 to 2 and flags above it. */
typedef NInt32 NNumberStyle;

/* Bits 0 to 2 hold one base value and not separate flags, so exactly one base goes into a style:
   nnsDecimal | nnsHexadecimal is 3, which reads as nnsOctal. The remaining values are single bits
   that may be combined freely with a base, for example nnsHexadecimal | nnsAllowSign = 0x0A. */
enum
{
	/* Zero lets the type choose its base and flags, so the same 0 reads the text 10 as ten for the
	   integers but as sixteen for IntPtr. */
	nnsDefault = 0,
	nnsDecimal = 1,
	nnsHexadecimal = 2,
	nnsOctal = 3,
	nnsBinary = 4,
	/* 5 has bits in common with nnsDecimal (1) and nnsBinary (4), so mask a style with 7 and
	   compare for equality; a plain bit test for nnsDecimal would also match nnsOctal and this
	   value. */
	nnsExponential = 5,
	/* The first bit above the base field. A new base beyond 7 would run into it. */
	nnsAllowSign = 0x08,
	nnsAllowPercent = 0x10,
	/* Leading and trailing white space are allowed separately. The integer default written out is
	   nnsDecimal with the sign bit and both white space bits: 0x01 + 0x08 + 0x20 + 0x40 = 0x69. */
	nnsAllowLeadingWhiteSpace = 0x20,
	nnsAllowTrailingWhiteSpace = 0x40,
	/* Not part of any default described here, so a caller that expects such texts has to ask for
	   them. The floating-point default written out is 0x6D, and with this bit it becomes 0xED. */
	nnsAllowNaNAndInfinity = 0x80
};

N_BEGIN_C

/* Number format strings: a letter (G D H X O B F E P), an optional precision
   of one or two digits and modifiers (! % + = ~).  Stores the format word
   (kind in bits 0 to 2, flags above) and the precision (-1: not given). */
N_API NResult NNumberFormatParseA(const NAChar *szFormat, NBool bPointerDefaults, NInt *pFormat, NInt *pPrecision) N_NOEXCEPT;
/* The stored precision keeps a missing number apart from a zero: F gives -1 while F0 gives 0, so
   test for -1 before using it as a count. With two digits at most, it never exceeds 99. */
N_API NResult NNumberFormatParseW(const NWChar *szFormat, NBool bPointerDefaults, NInt *pFormat, NInt *pPrecision) N_NOEXCEPT;

/* Integers.  nnsDefault is decimal with a sign and white space around, for
   IntPtr hexadecimal with white space around and no sign; IntPtr formats
   with "H8" by default (at least eight hexadecimal digits). */
/* UInt8 */
N_API NResult NUInt8ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt8 *pValue) N_NOEXCEPT;
/* With an explicit length the text needs no terminator, so a field can be read in place: for 12;34
   a length of 2 covers just the 12. Lengths count characters, not bytes, which matters for wide
   text. */
N_API NResult NUInt8ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt8 *pValue) N_NOEXCEPT;
/* There are two outcomes to check. The returned code tells whether the call itself worked, and
   *pResult whether the text was a number; use *pValue only when both are good. */
N_API NResult NUInt8TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt8 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt8TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt8 *pValue, NBool *pResult) N_NOEXCEPT;
/* The NResult carries the text length on success, so a good call normally returns a positive
   number and must not be compared with zero for success. 255 in decimal returns 3, but a
   terminated copy occupies 4 characters. */
N_API NResult NUInt8ToStringDstA(NUInt8 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
/* The format string has the same character width as the output. When allocating after a measuring
   call, multiply the character count by sizeof(NWChar) to get bytes. */
N_API NResult NUInt8ToStringDstW(NUInt8 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
/* On success the caller owns the new block. Ask for the terminator if the text will go to code
   that expects a zero-terminated string; otherwise the returned length is the only mark of its
   end. */
N_API NResult NUInt8ToStringA(NUInt8 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NUInt8ToStringW(NUInt8 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Int8 */
N_API NResult NInt8ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt8 *pValue) N_NOEXCEPT;
/* The type holds -128 to 127, so its range is not symmetric: -128 has a value here and 128 has
   none. */
N_API NResult NInt8ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt8 *pValue) N_NOEXCEPT;
N_API NResult NInt8TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt8 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt8TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt8 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt8ToStringDstA(NInt8 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
/* The longest plain decimal text is -128, four characters, or five with a terminator. */
N_API NResult NInt8ToStringDstW(NInt8 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt8ToStringA(NInt8 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NInt8ToStringW(NInt8 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* UInt16 */
N_API NResult NUInt16ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NUInt16ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt16 *pValue) N_NOEXCEPT;
/* The type holds 0 to 65535. Unlike Parse, a text that is no number leaves no error record here,
   which suits probing input that may be something else. */
N_API NResult NUInt16TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt16 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt16TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt16 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt16ToStringDstA(NUInt16 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt16ToStringDstW(NUInt16 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt16ToStringA(NUInt16 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NUInt16ToStringW(NUInt16 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Int16 */
N_API NResult NInt16ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt16 *pValue) N_NOEXCEPT;
N_API NResult NInt16ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt16 *pValue) N_NOEXCEPT;
N_API NResult NInt16TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt16 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt16TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt16 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt16ToStringDstA(NInt16 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
/* In plain decimal the sign needs room too: -32768 takes six characters, one more than the widest
   UInt16 value. */
N_API NResult NInt16ToStringDstW(NInt16 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt16ToStringA(NInt16 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NInt16ToStringW(NInt16 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* UInt32 */
N_API NResult NUInt32ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NUInt32ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NUInt32TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt32 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt32TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt32 *pValue, NBool *pResult) N_NOEXCEPT;
/* The room needed depends on the base: 4294967295 takes ten decimal digits, eight hexadecimal ones
   or 32 binary ones. Measure with a NULL buffer when the format comes from outside. */
N_API NResult NUInt32ToStringDstA(NUInt32 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt32ToStringDstW(NUInt32 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt32ToStringA(NUInt32 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NUInt32ToStringW(NUInt32 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Int32 */
N_API NResult NInt32ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt32 *pValue) N_NOEXCEPT;
/* A style given explicitly replaces the default as a whole. The default accepts a text such as -42
   with spaces around it, while nnsDecimal alone (1) has neither the sign bit nor the white space
   bits. */
N_API NResult NInt32ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NInt32TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt32 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt32TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt32 *pValue, NBool *pResult) N_NOEXCEPT;
/* The longest plain decimal text is -2147483648, eleven characters, or twelve with a terminator. */
N_API NResult NInt32ToStringDstA(NInt32 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt32ToStringDstW(NInt32 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt32ToStringA(NInt32 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NInt32ToStringW(NInt32 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* UInt64 */
N_API NResult NUInt64ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt64 *pValue) N_NOEXCEPT;
/* The largest value, 18446744073709551615, has 20 decimal digits; the same value is 22 digits in
   octal and 64 in binary. */
N_API NResult NUInt64ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt64 *pValue) N_NOEXCEPT;
N_API NResult NUInt64TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NUInt64 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt64TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NUInt64 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NUInt64ToStringDstA(NUInt64 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt64ToStringDstW(NUInt64 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NUInt64ToStringA(NUInt64 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NUInt64ToStringW(NUInt64 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Int64 */
N_API NResult NInt64ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt64 *pValue) N_NOEXCEPT;
/* Use this rather than NDoubleParse for large whole numbers: 9007199254740993 (2^53 + 1) fits here
   exactly but has no exact NDouble. */
N_API NResult NInt64ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt64 *pValue) N_NOEXCEPT;
N_API NResult NInt64TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NInt64 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt64TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NInt64 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NInt64ToStringDstA(NInt64 value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt64ToStringDstW(NInt64 value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NInt64ToStringA(NInt64 value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NInt64ToStringW(NInt64 value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* SizeType */
N_API NResult NSizeTypeParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSizeType *pValue) N_NOEXCEPT;
/* A set of its own lets callers pass an NSizeType pointer directly, without casting to a
   fixed-width integer whose size might differ. */
N_API NResult NSizeTypeParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSizeType *pValue) N_NOEXCEPT;
N_API NResult NSizeTypeTryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSizeType *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSizeTypeTryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSizeType *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSizeTypeToStringDstA(NSizeType value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSizeTypeToStringDstW(NSizeType value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSizeTypeToStringA(NSizeType value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NSizeTypeToStringW(NSizeType value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* SSizeType */
N_API NResult NSSizeTypeParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSSizeType *pValue) N_NOEXCEPT;
N_API NResult NSSizeTypeParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSSizeType *pValue) N_NOEXCEPT;
N_API NResult NSSizeTypeTryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSSizeType *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSSizeTypeTryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSSizeType *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSSizeTypeToStringDstA(NSSizeType value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSSizeTypeToStringDstW(NSSizeType value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSSizeTypeToStringA(NSSizeType value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NSSizeTypeToStringW(NSSizeType value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* IntPtr */
N_API NResult NIntPtrParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NIntPtr *pValue) N_NOEXCEPT;
/* The default reads hexadecimal, so the text 10 gives 16. For a signed text, pass a full style
   with nnsAllowSign, such as nnsHexadecimal | nnsAllowSign. */
N_API NResult NIntPtrParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NIntPtr *pValue) N_NOEXCEPT;
N_API NResult NIntPtrTryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NIntPtr *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NIntPtrTryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NIntPtr *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NIntPtrToStringDstA(NIntPtr value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
/* Eight digits is a minimum and not a fixed width: 0x1000 comes out as 00001000, but 0x100000000
   needs nine digits. Do not size a buffer for eight. */
N_API NResult NIntPtrToStringDstW(NIntPtr value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NIntPtrToStringA(NIntPtr value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NIntPtrToStringW(NIntPtr value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Floating-point values.  nnsDefault is nnsExponential with a sign and white
   space around. */
/* Single */
N_API NResult NSingleParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSingle *pValue) N_NOEXCEPT;
N_API NResult NSingleParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSingle *pValue) N_NOEXCEPT;
N_API NResult NSingleTryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NSingle *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSingleTryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NSingle *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NSingleToStringDstA(NSingle value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSingleToStringDstW(NSingle value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NSingleToStringA(NSingle value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NSingleToStringW(NSingle value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Double */
N_API NResult NDoubleParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NDouble *pValue) N_NOEXCEPT;
N_API NResult NDoubleParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NDouble *pValue) N_NOEXCEPT;
N_API NResult NDoubleTryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, NDouble *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NDoubleTryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, NDouble *pValue, NBool *pResult) N_NOEXCEPT;
/* Plain notation can be very long for this type: 1e308 has 309 digits before the point. Measure
   first instead of relying on a fixed buffer. */
N_API NResult NDoubleToStringDstA(NDouble value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NDoubleToStringDstW(NDouble value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NDoubleToStringA(NDouble value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NDoubleToStringW(NDouble value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Classification on the value's bits. */
N_API NSingle NSingleGetPositiveInfinity(void) N_NOEXCEPT;
N_API NSingle NSingleGetNegativeInfinity(void) N_NOEXCEPT;
/* A NaN compares unequal to everything, itself included, so this result is for assigning and not
   for comparing; test with NSingleIsNaN. */
N_API NSingle NSingleGetNaN(void) N_NOEXCEPT;
N_API NDouble NDoubleGetPositiveInfinity(void) N_NOEXCEPT;
N_API NDouble NDoubleGetNegativeInfinity(void) N_NOEXCEPT;
N_API NDouble NDoubleGetNaN(void) N_NOEXCEPT;
/* True for either sign; the two functions that follow tell the signs apart. */
N_API NBool NSingleIsInfinity(NSingle value) N_NOEXCEPT;
N_API NBool NSingleIsPositiveInfinity(NSingle value) N_NOEXCEPT;
N_API NBool NSingleIsNegativeInfinity(NSingle value) N_NOEXCEPT;
N_API NBool NSingleIsNaN(NSingle value) N_NOEXCEPT;
N_API NBool NDoubleIsInfinity(NDouble value) N_NOEXCEPT;
N_API NBool NDoubleIsPositiveInfinity(NDouble value) N_NOEXCEPT;
N_API NBool NDoubleIsNegativeInfinity(NDouble value) N_NOEXCEPT;
N_API NBool NDoubleIsNaN(NDouble value) N_NOEXCEPT;
/* The unbiased binary exponent; 0 for zero, infinities and NaN. */
N_API NInt NSingleGetExponent(NSingle value) N_NOEXCEPT;
/* For example 8.0 gives 3 and 0.75, which is 1.5 x 2^-1, gives -1. A result of 0 is ambiguous,
   since 1.0 gives it as well as zero, infinities and NaN, so classify the value first where that
   matters. */
N_API NInt NDoubleGetExponent(NDouble value) N_NOEXCEPT;

/* Decimal digits (values 0 to 9, most significant first).  GetDigits gives
   the first 7 (single) or 16 (double) significant digits of the exact value,
   rounded on the next digit, and the power of ten of the first digit; the
   array is zero-filled to digitsLength.  NRoundDigits keeps `decimals` places
   after the point.  FromDigits builds the value 0.d0d1d2... x 10^exponent
   from at most 8 (single) or 17 (double) digits. */
N_API NResult NSingleGetDigits(NSingle value, NByte *arDigits, NInt digitsLength, NBool *pIsNegative, NInt *pExponent) N_NOEXCEPT;
/* 1234.5 gives the digits 1 2 3 4 5 followed by zeros, with exponent 3 because the first digit
   stands for thousands. NDoubleFromDigits puts the point before the first digit and needs 4 for
   the same value, so add 1 when passing the exponent on. Sixteen digits do not identify every
   double, so the way back may end on a neighbouring value. */
N_API NResult NDoubleGetDigits(NDouble value, NByte *arDigits, NInt digitsLength, NBool *pIsNegative, NInt *pExponent) N_NOEXCEPT;
/* Works in place on both the digits and the exponent, because a carry can run past the first
   digit: 9.96 kept to one place becomes 10.0, whose first digit stands one power of ten higher. */
N_API NResult NRoundDigits(NByte *arDigits, NInt digitCount, NInt *pExponent, NInt decimals) N_NOEXCEPT;
/* The digits 2 5 with exponent 1 mean 0.25 x 10 = 2.5, and with exponent 0 they mean 0.25. Entries
   are numeric values, so subtract the character 0 from text digits first. */
N_API NResult NSingleFromDigits(const NByte *arDigits, NInt digitsLength, NInt exponent, NBool bIsNegative, NSingle *pValue) N_NOEXCEPT;
/* The sign travels apart from the digits, as NDoubleGetDigits delivers it. The limit of 17 digits
   is enough to name any finite double uniquely. */
N_API NResult NDoubleFromDigits(const NByte *arDigits, NInt digitsLength, NInt exponent, NBool bIsNegative, NDouble *pValue) N_NOEXCEPT;

N_END_C

#endif
