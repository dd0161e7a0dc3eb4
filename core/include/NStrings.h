#ifndef N_STRINGS_H_INCLUDED
#define N_STRINGS_H_INCLUDED

/* The string library: narrow (A, UTF-8 code page) and wide (W, UTF-16) twins.

   A text argument is a pair (pointer, length): length -1 means zero-terminated,
   0 or more exactly that many characters (zeros included); a NULL pointer with
   length -1 or 0 is the empty text.  Dst functions write into a caller buffer
   of the given capacity in characters (a NULL buffer measures); the others
   allocate the result, which the caller frees with NFree.  Str results end
   with a zero, Chars results never do, StrOrChars results when bTerminate is
   set; the returned count never includes the terminator, but a terminated
   result needs room for it.  Narrow texts hold fewer than 0x7FFFFFFF
   characters, wide texts fewer than 0x3FFFFFFF. */

#include <NTypes.h>

#include <stdarg.h>

N_BEGIN_C

/* Measuring and hashing. */
N_API NResult NStrOrCharsGetLengthA(const NAChar *arValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NStrOrCharsGetLengthW(const NWChar *arValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NStrOrCharsGetHashCodeA(const NAChar *arValue, NInt valueLength, NInt *pHashCode) N_NOEXCEPT;
N_API NResult NStrOrCharsGetHashCodeW(const NWChar *arValue, NInt valueLength, NInt *pHashCode) N_NOEXCEPT;

/* Copying. */
N_API NResult NStrOrCharsFromStrOrCharsDstA(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsFromStrOrCharsDstW(const NWChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsFromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsFromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) N_NOEXCEPT;

/* Converting between narrow, wide and UTF-8 texts (lengths in code units). */
N_API NResult NStrOrCharsAFromStrOrCharsUtf8Dst(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsAFromStrOrCharsUtf8(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsUtf8FromStrOrCharsADst(const NAChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsUtf8FromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsAFromStrOrCharsWDst(const NWChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsAFromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) N_NOEXCEPT;
/* Narrow text into wide, as every narrow twin of the kit's calls takes its
   texts: a byte that is no part of a valid UTF-8 sequence (and a sequence
   the text ends inside) becomes U+FFFD, never dropped, so a text with such
   bytes never reads as another text. */
N_API NResult NStrOrCharsWFromStrOrCharsADst(const NAChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsWFromStrOrCharsA(const NAChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsUtf8FromStrOrCharsWDst(const NWChar *arSrc, NInt srcLength, NAChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsUtf8FromStrOrCharsW(const NWChar *arSrc, NInt srcLength, NAChar **parDst, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsWFromStrOrCharsUtf8Dst(const NAChar *arSrc, NInt srcLength, NWChar *arDst, NInt dstLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsWFromStrOrCharsUtf8(const NAChar *arSrc, NInt srcLength, NWChar **parDst, NBool bTerminate) N_NOEXCEPT;

/* Single characters: one source unit into one destination unit. */
N_API NResult NCharFromCharA(NAChar value, NAChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharFromCharW(NWChar value, NWChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharAFromCharUtf8(NAChar value, NAChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharUtf8FromCharA(NAChar value, NAChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharAFromCharW(NWChar value, NAChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharWFromCharA(NAChar value, NWChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharUtf8FromCharW(NWChar value, NAChar *pDstValue) N_NOEXCEPT;
N_API NResult NCharWFromCharUtf8(NAChar value, NWChar *pDstValue) N_NOEXCEPT;

/* Comparing.  count bounds the characters compared ((NSizeType)-1: all).
   *pResult is the difference of the first differing characters (narrow as
   signed bytes, wide as unsigned units), or -1 / 1 when one text ends first. */
N_API NResult NStrOrCharsCompareA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NInt *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsCompareW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NInt *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsEqualsA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsEqualsW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsStartsWithA(const NAChar *arValue, NInt valueLength, const NAChar *arPrefix, NInt prefixLength,
	NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsStartsWithW(const NWChar *arValue, NInt valueLength, const NWChar *arPrefix, NInt prefixLength,
	NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsEndsWithA(const NAChar *arValue, NInt valueLength, const NAChar *arSuffix, NInt suffixLength,
	NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsEndsWithW(const NWChar *arValue, NInt valueLength, const NWChar *arSuffix, NInt suffixLength,
	NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;

/* Searching (positions from 0, -1: not found) and replacing in place. */
N_API NResult NStrOrCharsIndexOfCharA(const NAChar *arValue, NInt valueLength, NAChar value, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsIndexOfCharW(const NWChar *arValue, NInt valueLength, NWChar value, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfCharA(const NAChar *arValue, NInt valueLength, NAChar value, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfCharW(const NWChar *arValue, NInt valueLength, NWChar value, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsIndexOfAnyA(const NAChar *arValue, NInt valueLength, const NAChar *arAnyOf, NInt anyOfLength,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsIndexOfAnyW(const NWChar *arValue, NInt valueLength, const NWChar *arAnyOf, NInt anyOfLength,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfAnyA(const NAChar *arValue, NInt valueLength, const NAChar *arAnyOf, NInt anyOfLength,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfAnyW(const NWChar *arValue, NInt valueLength, const NWChar *arAnyOf, NInt anyOfLength,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsIndexOfA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsIndexOfW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsLastIndexOfW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NInt *pIndex) N_NOEXCEPT;
N_API NResult NStrOrCharsContainsA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsContainsW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring,
	NInt substringLength, NBool bIgnoreCase, NBool *pResult) N_NOEXCEPT;
N_API NResult NStrOrCharsReplaceCharA(NAChar *arValue, NInt valueLength, NAChar oldChar, NAChar newChar) N_NOEXCEPT;
N_API NResult NStrOrCharsReplaceCharW(NWChar *arValue, NInt valueLength, NWChar oldChar, NWChar newChar) N_NOEXCEPT;

/* Concatenating two texts. */
N_API NResult NStrOrCharsConcatPairDstA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2,
	NInt value2Length, NAChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatPairDstW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2,
	NInt value2Length, NWChar *arValue, NInt valueLength, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatPairA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2,
	NInt value2Length, NAChar **parValue, NBool bTerminate) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatPairW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2,
	NInt value2Length, NWChar **parValue, NBool bTerminate) N_NOEXCEPT;

/* Concatenating count zero-terminated strings (NULL strings add nothing);
   Join appends the separator after every string, the last one included. */
N_API NResult NStrOrCharsConcatArrayDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count,
	const NAChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatArrayDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count,
	const NWChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatArrayA(NAChar **parValue, NBool bTerminate, NInt count,
	const NAChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatArrayW(NWChar **parValue, NBool bTerminate, NInt count,
	const NWChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatVDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count, va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatVDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count, va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatVA(NAChar **parValue, NBool bTerminate, NInt count, va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatVW(NWChar **parValue, NBool bTerminate, NInt count, va_list args) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrConcatDstA(NAChar *pValue, NInt valueLength, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrConcatDstW(NWChar *pValue, NInt valueLength, NInt count, ...) N_NOEXCEPT;
N_API NResult NCharsConcatDstA(NAChar *pValue, NInt valueLength, NInt count, ...) N_NOEXCEPT;
N_API NResult NCharsConcatDstW(NWChar *pValue, NInt valueLength, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatA(NAChar **parValue, NBool bTerminate, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsConcatW(NWChar **parValue, NBool bTerminate, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrConcatA(NAChar **parValue, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrConcatW(NWChar **parValue, NInt count, ...) N_NOEXCEPT;
N_API NResult NCharsConcatA(NAChar **parValue, NInt count, ...) N_NOEXCEPT;
N_API NResult NCharsConcatW(NWChar **parValue, NInt count, ...) N_NOEXCEPT;
N_API NResult NStrOrCharsJoinDstA(NAChar *pValue, NInt valueLength, NBool bTerminate, const NAChar *szSeparator,
	NInt count, const NAChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsJoinDstW(NWChar *pValue, NInt valueLength, NBool bTerminate, const NWChar *szSeparator,
	NInt count, const NWChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsJoinA(NAChar **parValue, NBool bTerminate, const NAChar *szSeparator, NInt count,
	const NAChar *const *arszValues) N_NOEXCEPT;
N_API NResult NStrOrCharsJoinW(NWChar **parValue, NBool bTerminate, const NWChar *szSeparator, NInt count,
	const NWChar *const *arszValues) N_NOEXCEPT;

N_END_C

#endif
