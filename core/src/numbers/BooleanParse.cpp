// Text to boolean: the format's true or false text, ignoring case and the
// white space around the value.

#include "NumberEntry.h"
#include "text/BooleanWords.h"

#include <NCharacters.h>
#include <NStrings.h>

using namespace NNumbers;

namespace
{

// Overloading on the character type lets the MatchBoolean template reach the narrow or the wide
// comparison through one name.
NResult EqualsIgnoringCase(const NAChar *text, NInt length, const NText::TextArg<NAChar> &word, NBool *pEquals) noexcept
{
	return NStrOrCharsEqualsA(text, length, word.chars, static_cast<NInt>(word.length), NTrue, NSizeType(-1), pEquals);
}

NResult EqualsIgnoringCase(const NWChar *text, NInt length, const NText::TextArg<NWChar> &word, NBool *pEquals) noexcept
{
	return NStrOrCharsEqualsW(text, length, word.chars, static_cast<NInt>(word.length), NTrue, NSizeType(-1), pEquals);
}

enum class BooleanMatch
{
	True,
	False,
	Neither,
	ZeroCharacter,
};

// *pMatch is set before the step it describes, so an early return needs no further assignment.
// When a comparison fails, it still names the word being tried, so the caller must look at the
// result first.
template <typename C>
NResult MatchBoolean(const TextArg<C> &text, const NText::BooleanWords<C> &words, BooleanMatch *pMatch) noexcept
{
	*pMatch = BooleanMatch::ZeroCharacter;
	NInt start = 0, end = text.length;
	// Only counted text is scanned, and before trimming, so a zero anywhere in it is reported even
	// when the rest would match.
	if (text.counted)
		for (NInt i = 0; i < end; ++i)
			if (text.chars[i] == 0) return N_OK;
	while (start < end && NText::IsAsciiWhiteSpace(NText::UnitOf(text.chars[start]))) ++start;
	while (end > start && NText::IsAsciiWhiteSpace(NText::UnitOf(text.chars[end - 1]))) --end;
	// A null text stays null and gets no offset.
	const C *trimmed = text.chars ? text.chars + start : text.chars;
	NBool equals = NFalse;
	*pMatch = BooleanMatch::True;
	N_CHECK(EqualsIgnoringCase(trimmed, end - start, words.trueText, &equals));
	if (equals) return N_OK;
	*pMatch = BooleanMatch::False;
	// The true text is tried first, so it wins if a format gives the same word for both.
	N_CHECK(EqualsIgnoringCase(trimmed, end - start, words.falseText, &equals));
	if (!equals) *pMatch = BooleanMatch::Neither;
	return N_OK;
}

// Try leaves *pValue as it was for a text that is not a boolean.
template <typename C>
NResult ParseBoolean(const C *arValue, NInt valueLength, const C *szFormat, NBool *pValue, NBool *pResult,
	bool isTry) noexcept
{
	NText::BooleanWords<C> words;
	BooleanMatch match = BooleanMatch::Neither;
	// Each step runs only while result is not negative, so the first failure skips the rest and
	// ends in the single block that resets the outputs.
	NResult result = CheckParseArguments(arValue, valueLength, pValue, pResult, isTry);
	if (result >= 0) result = NText::GetBooleanWords(szFormat, words);
	if (result >= 0) result = MatchBoolean(MakeTextArg(arValue, valueLength), words, &match);
	const bool recognized = match == BooleanMatch::True || match == BooleanMatch::False;
	// Only Parse turns an unmatched text into an error. Try goes on to return N_OK with *pResult
	// false.
	if (result >= 0 && !recognized && !isTry)
		result = NSetError(N_E_FORMAT,
			match == BooleanMatch::ZeroCharacter ? Messages::NullCharacter : Messages::BooleanNotRecognized);
	// The failure may be a null argument, hence the pointer tests. Here *pValue is cleared for Try
	// as well, unlike for a text that merely does not match.
	if (result < 0)
	{
		if (pValue) *pValue = NFalse;
		if (isTry && pResult) *pResult = NFalse;
		return result;
	}
	if (recognized) *pValue = match == BooleanMatch::True ? NTrue : NFalse;
	if (isTry) *pResult = recognized ? NTrue : NFalse;
	return N_OK;
}

} // namespace

NResult NBooleanParseA(const NAChar *arValue, NInt valueLength, const NAChar *szFormat, NBool *pValue) noexcept
{
	// With isTry false, ParseBoolean does not write through pResult, so null will do.
	return ParseBoolean(arValue, valueLength, szFormat, pValue, nullptr, false);
}

NResult NBooleanParseW(const NWChar *arValue, NInt valueLength, const NWChar *szFormat, NBool *pValue) noexcept
{
	return ParseBoolean(arValue, valueLength, szFormat, pValue, nullptr, false);
}

NResult NBooleanTryParseA(const NAChar *arValue, NInt valueLength, const NAChar *szFormat, NBool *pValue,
	NBool *pResult) noexcept
{
	return ParseBoolean(arValue, valueLength, szFormat, pValue, pResult, true);
}

NResult NBooleanTryParseW(const NWChar *arValue, NInt valueLength, const NWChar *szFormat, NBool *pValue,
	NBool *pResult) noexcept
{
	return ParseBoolean(arValue, valueLength, szFormat, pValue, pResult, true);
}
