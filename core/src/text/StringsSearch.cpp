// Searching texts and replacing characters in place.

#include <NStrings.h>

#include "text/CharCase.h"
#include "text/TextArgs.h"

using namespace NText;

namespace
{

// An empty set matches nothing and its pointer is not read, so it may be null then.
template <typename TChar>
bool IsAnyOf(TChar c, const TChar *anyOf, NInt anyOfLength) noexcept
{
	for (NInt j = 0; j < anyOfLength; ++j)
		if (c == anyOf[j])
			return true;
	return false;
}

// The first (or, with last, the last) position of any character of the set.
template <typename TChar>
NResult IndexOfAny(const TChar *arValue, NInt valueLength, const TChar *arAnyOf, NInt anyOfLength, NInt *pIndex,
	bool last) noexcept
{
	TextArg<TChar> value;
	// The value is checked but not measured, because the loop below finds the end by itself.
	if (NResult result = CheckText(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	// Arguments are judged in the order value, set, pIndex, and the first bad one decides the
	// error.
	if (anyOfLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "anyOfLength is less than zero", "anyOfLength");
	if (!arAnyOf && anyOfLength > 0)
		return NSetErrorArgNull("arAnyOf");
	// From here on nothing can fail, and -1 stands as the answer unless a match replaces it.
	N_CHECK_NULL(pIndex);
	*pIndex = -1;
	for (NSSizeType i = 0; !IsTextEnd(value, i); ++i)
		if (IsAnyOf(value.chars[i], arAnyOf, anyOfLength))
		{
			*pIndex = static_cast<NInt>(i);
			// The last match is found by going on forward and overwriting the index, as the end is
			// not known beforehand. For 'a' in "banana" the first search stops at 1, while the
			// last one records 1, 3 and 5.
			if (!last)
				break;
		}
	return N_OK;
}

// Does not test the end of the value: the caller must make sure that substring.length characters
// follow. An empty substring matches anywhere.
template <typename TChar>
bool MatchesAt(const TChar *value, const TextArg<TChar> &substring, bool ignoreCase) noexcept
{
	for (NSSizeType j = 0; j < substring.length; ++j)
		if (!CharsEqual(value[j], substring.chars[j], ignoreCase))
			return false;
	return true;
}

// Where the substring starts, trying start positions forward (or backward
// with last); -1 when it is not found.
template <typename TChar>
NInt FindSubstring(const TextArg<TChar> &value, const TextArg<TChar> &substring, bool ignoreCase, bool last) noexcept
{
	// Must stay signed: a substring longer than the value makes it negative, which the next test
	// catches before any character is read. Both lengths have to be measured for this.
	const NSSizeType lastStart = value.length - substring.length;
	if (lastStart < 0)
		return -1;
	// For "ab" in "abab" the last start is 4 - 2 = 2, so the forward search tries 0 first and the
	// backward one 2, and each stops there. An empty substring is found at 0, or at the value's
	// length when searching backward.
	for (NSSizeType k = 0; k <= lastStart; ++k)
	{
		const NSSizeType start = last ? lastStart - k : k;
		if (MatchesAt(value.chars + start, substring, ignoreCase))
			return static_cast<NInt>(start);
	}
	return -1;
}

// Not finding the substring is a success with index -1; a negative return value means a bad
// argument.
template <typename TChar>
NResult IndexOf(const TChar *arValue, NInt valueLength, const TChar *arSubstring, NInt substringLength, NBool bIgnoreCase,
	NInt *pIndex, bool last) noexcept
{
	TextArg<TChar> value, substring;
	// The true asks for measured lengths, which FindSubstring subtracts.
	if (NResult result = TextArgPair(true, N_TEXT_ARG(arValue, valueLength),
			N_TEXT_ARG(arSubstring, substringLength), value, substring); result < 0)
		return result;
	// Checked after the texts here, but before them in Contains, so the two report different
	// errors when both are bad.
	N_CHECK_NULL(pIndex);
	*pIndex = FindSubstring(value, substring, bIgnoreCase, last);
	return N_OK;
}

// Searches forward and stops at the first match, since any position will do; the test is >= 0
// because a match at the very start has index 0.
template <typename TChar>
NResult Contains(const TChar *arValue, NInt valueLength, const TChar *arSubstring, NInt substringLength, NBool bIgnoreCase,
	NBool *pResult) noexcept
{
	TextArg<TChar> value, substring;
	N_CHECK_NULL(pResult);
	if (NResult result = TextArgPair(true, N_TEXT_ARG(arValue, valueLength),
			N_TEXT_ARG(arSubstring, substringLength), value, substring); result < 0)
		return result;
	*pResult = FindSubstring(value, substring, bIgnoreCase, false) >= 0;
	return N_OK;
}

// Works on the caller's own characters and changes no length, so the text must be writable. Case
// is not ignored.
template <typename TChar>
NResult ReplaceChar(TChar *arValue, NInt valueLength, TChar oldChar, TChar newChar) noexcept
{
	TextArg<TChar> value;
	if (NResult result = CheckText<TChar>(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	// value refers to the same characters that are being changed. The end is tested at each
	// position before that position is written, and the loop then moves past it.
	for (NSSizeType i = 0; !IsTextEnd(value, i); ++i)
		if (arValue[i] == oldChar)
			arValue[i] = newChar;
	return N_OK;
}

} // namespace

// The single character is passed as a set of one; value is the function's own parameter, so its
// address stays valid for the whole call.
NResult NStrOrCharsIndexOfCharA(const NAChar *arValue, NInt valueLength, NAChar value, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, &value, 1, pIndex, false);
}

NResult NStrOrCharsIndexOfCharW(const NWChar *arValue, NInt valueLength, NWChar value, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, &value, 1, pIndex, false);
}

// The true keeps the scan going to the end of the text, so unlike the first-index form it never
// stops early.
NResult NStrOrCharsLastIndexOfCharA(const NAChar *arValue, NInt valueLength, NAChar value, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, &value, 1, pIndex, true);
}

NResult NStrOrCharsLastIndexOfCharW(const NWChar *arValue, NInt valueLength, NWChar value, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, &value, 1, pIndex, true);
}

// The set always comes with an explicit length; -1 is rejected here and does not mean
// zero-terminated.
NResult NStrOrCharsIndexOfAnyA(const NAChar *arValue, NInt valueLength, const NAChar *arAnyOf, NInt anyOfLength, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, arAnyOf, anyOfLength, pIndex, false);
}

NResult NStrOrCharsIndexOfAnyW(const NWChar *arValue, NInt valueLength, const NWChar *arAnyOf, NInt anyOfLength, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, arAnyOf, anyOfLength, pIndex, false);
}

NResult NStrOrCharsLastIndexOfAnyA(const NAChar *arValue, NInt valueLength, const NAChar *arAnyOf, NInt anyOfLength, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, arAnyOf, anyOfLength, pIndex, true);
}

NResult NStrOrCharsLastIndexOfAnyW(const NWChar *arValue, NInt valueLength, const NWChar *arAnyOf, NInt anyOfLength, NInt *pIndex) noexcept
{
	return IndexOfAny(arValue, valueLength, arAnyOf, anyOfLength, pIndex, true);
}

NResult NStrOrCharsIndexOfA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NInt *pIndex) noexcept
{
	return IndexOf(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pIndex, false);
}

NResult NStrOrCharsIndexOfW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NInt *pIndex) noexcept
{
	return IndexOf(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pIndex, false);
}

// The index counts from the start of the text, although the search runs backward.
NResult NStrOrCharsLastIndexOfA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NInt *pIndex) noexcept
{
	return IndexOf(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pIndex, true);
}

NResult NStrOrCharsLastIndexOfW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NInt *pIndex) noexcept
{
	return IndexOf(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pIndex, true);
}

NResult NStrOrCharsContainsA(const NAChar *arValue, NInt valueLength, const NAChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return Contains(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pResult);
}

NResult NStrOrCharsContainsW(const NWChar *arValue, NInt valueLength, const NWChar *arSubstring, NInt substringLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return Contains(arValue, valueLength, arSubstring, substringLength, bIgnoreCase, pResult);
}

// Replaces every occurrence; the number of replacements is not reported.
NResult NStrOrCharsReplaceCharA(NAChar *arValue, NInt valueLength, NAChar oldChar, NAChar newChar) noexcept
{
	return ReplaceChar(arValue, valueLength, oldChar, newChar);
}

NResult NStrOrCharsReplaceCharW(NWChar *arValue, NInt valueLength, NWChar oldChar, NWChar newChar) noexcept
{
	return ReplaceChar(arValue, valueLength, oldChar, newChar);
}
