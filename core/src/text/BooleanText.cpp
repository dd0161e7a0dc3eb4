// The text of a boolean: "True" / "False", or the parts of a "TrueText/FalseText" format.

#include <NCharacters.h>
#include <NStrings.h>

#include "text/BooleanWords.h"

using namespace NText;

namespace
{

// The chosen text as (pointer, length), or the format's failure.
template <typename TChar>
NResult ChooseText(bool value, const TChar *szFormat, TextArg<TChar> &text) noexcept
{
	// With the format "Yes/No", true selects "Yes" (length 3) and false "No" (length 2). Only the
	// first slash divides, so "a/b/c" gives "b/c" for false. A format without a slash fails for
	// both values, even when only the true text is wanted.
	BooleanWords<TChar> words;
	if (NResult result = GetBooleanWords(szFormat, words); result < 0)
		return result;
	// Copies a pointer and a length, not characters: the text still lies in szFormat or in a
	// literal, so the format must outlive the copy made by the caller.
	text = value ? words.trueText : words.falseText;
	// Checked before the CopyText overloads narrow the length to NInt.
	return text.length > MaxTextLength<TChar> ? NSetError(N_E_OVERFLOW) : N_OK;
}

// The chosen text is copied by the string library's own copy, failures included.
NResult CopyText(const TextArg<NAChar> &text, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	// The length is passed explicitly because the true text of a format ends at a slash, not at a
	// terminator.
	return NStrOrCharsFromStrOrCharsDstA(text.chars, static_cast<NInt>(text.length), arDst, dstLength, bTerminate);
}

NResult CopyText(const TextArg<NWChar> &text, NWChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(text.chars, static_cast<NInt>(text.length), arDst, dstLength, bTerminate);
}

// Overloads taking a pointer to a pointer serve BooleanToNew, those taking a buffer and its length
// serve BooleanToDst; the character type picks the narrow or wide library function.
NResult CopyText(const TextArg<NAChar> &text, NAChar **parDst, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsA(text.chars, static_cast<NInt>(text.length), parDst, bTerminate);
}

NResult CopyText(const TextArg<NWChar> &text, NWChar **parDst, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsW(text.chars, static_cast<NInt>(text.length), parDst, bTerminate);
}

// Adds a frame to a failure but returns zero and positive results unchanged, so whatever the copy
// reports on success reaches the caller.
NResult Passed(NResult result) noexcept
{
	return result < 0 ? NPassError(result) : result;
}

template <typename TChar>
NResult BooleanToDst(NBool value, const TChar *szFormat, TChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	// The test is below zero: the format engine measures with a capacity of 0.
	if (valueLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "valueLength is less than one", "valueLength");
	TextArg<TChar> text;
	// Returned as it is, without Passed: the error was recorded within this file's own helpers,
	// not by a library call.
	if (NResult result = ChooseText(value != 0, szFormat, text); result < 0)
		return result;
	return Passed(CopyText(text, arValue, valueLength, bTerminate));
}

// Any nonzero value counts as true. The format is resolved before the copy, so a bad format
// returns without touching parValue.
template <typename TChar>
NResult BooleanToNew(NBool value, const TChar *szFormat, NBool bTerminate, TChar **parValue) noexcept
{
	TextArg<TChar> text;
	if (NResult result = ChooseText(value != 0, szFormat, text); result < 0)
		return result;
	return Passed(CopyText(text, parValue, bTerminate));
}

} // namespace

// The four exported functions differ only in character type and destination; the template argument
// is deduced from the pointers.
NResult NBooleanToStringDstA(NBool value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	return BooleanToDst(value, szFormat, arValue, valueLength, bTerminate);
}

NResult NBooleanToStringDstW(NBool value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, NBool bTerminate) noexcept
{
	return BooleanToDst(value, szFormat, arValue, valueLength, bTerminate);
}

NResult NBooleanToStringA(NBool value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) noexcept
{
	return BooleanToNew(value, szFormat, bTerminate, parValue);
}

NResult NBooleanToStringW(NBool value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) noexcept
{
	return BooleanToNew(value, szFormat, bTerminate, parValue);
}
