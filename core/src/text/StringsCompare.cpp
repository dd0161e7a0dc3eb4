// Comparing texts.

#include <NStrings.h>

#include "text/CharCase.h"
#include "text/TextArgs.h"

using namespace NText;

namespace
{

// Narrow characters differ as signed bytes, wide ones as unsigned units.
constexpr NInt CharValue(NAChar c) noexcept { return static_cast<signed char>(c); }
// The two forms can order the same character differently: byte 0xE9 counts as -23 and sorts before
// 'a' (97), while wide unit 0x00E9 counts as 233 and sorts after it.
constexpr NInt CharValue(NWChar c) noexcept { return c; }

// Up to count positions: the first difference (of the upper-cased characters
// when ignoring case), or -1 / 1 when one text ends before the other.
template <typename TChar>
NInt CompareTexts(const TextArg<TChar> &a, const TextArg<TChar> &b, bool ignoreCase, NSizeType count) noexcept
{
	// count is only a cap. A count of 0 reads nothing and gives 0, and a very large one works as
	// no limit, because the end tests inside the loop stop the walk.
	for (NSizeType i = 0; i < count; ++i)
	{
		const NSSizeType at = static_cast<NSSizeType>(i);
		// Both ends are tested before either character is read, so neither text is read past its
		// end. With "ab" and "abc", position 2 ends only the first text and the result is -1.
		const bool aEnded = IsTextEnd(a, at), bEnded = IsTextEnd(b, at);
		if (aEnded)
			return bEnded ? 0 : -1;
		if (bEnded)
			return 1;
		// The operands are at most 16 bits wide, so the int subtraction cannot overflow.
		NInt d = CharValue(a.chars[i]) - CharValue(b.chars[i]);
		// Characters are upper-cased only when they differ as they stand, and the folded
		// difference then replaces the raw one, which can change the sign: 'a' against 'B' is 97 -
		// 66 = 31 raw, but 65 - 66 = -1 ignoring case.
		if (d != 0 && ignoreCase)
			d = CharValue(ToUpper(a.chars[i])) - CharValue(ToUpper(b.chars[i]));
		if (d != 0)
			return d;
	}
	// Reached when count positions matched with neither text ending, so what follows them has no
	// say: "abcX" and "abcY" are equal for a count of 3.
	return 0;
}

// Serves both the ordering and the equality forms: equality picks whether pResult gets a truth
// value or the signed difference. That difference is not limited to -1, 0 and 1, so callers should
// rely on its sign.
template <typename TChar, typename TResult>
NResult Compare(const TChar *arValue1, NInt value1Length, const TChar *arValue2, NInt value2Length, NBool bIgnoreCase,
	NSizeType count, TResult *pResult, bool equality) noexcept
{
	// CompareTexts finds the ends by itself and never reads the length fields, so the pair is
	// taken with false here; the pair users that read lengths pass true.
	TextArg<TChar> value1, value2;
	if (NResult result = TextArgPair(false, N_TEXT_ARG(arValue1, value1Length),
			N_TEXT_ARG(arValue2, value2Length), value1, value2); result < 0)
		return result;
	// Checked after the texts, so when a text and pResult are both bad, the error is the one for
	// the text. StartsWith and EndsWith check in the opposite order.
	N_CHECK_NULL(pResult);
	*pResult = 0;
	const NInt difference = CompareTexts(value1, value2, bIgnoreCase, count);
	*pResult = equality ? difference == 0 : difference;
	return N_OK;
}

// Compares only as many positions as the prefix has. A value that ends sooner gives -1, hence no
// match, and an empty prefix makes the count 0 and matches.
template <typename TChar>
NResult StartsWith(const TChar *arValue, NInt valueLength, const TChar *arPrefix, NInt prefixLength, NBool bIgnoreCase,
	NBool *pResult) noexcept
{
	TextArg<TChar> value, prefix;
	N_CHECK_NULL(pResult);
	// The value needs no measured length, as the comparison stops by the prefix length at the
	// latest; a long value is thus not walked to its end.
	if (NResult result = CheckText(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	if (NResult result = MeasureTextArg(arPrefix, prefixLength, N_TEXT_ARG_NAME(arPrefix, prefixLength), prefix); result < 0)
		return result;
	*pResult = CompareTexts(value, prefix, bIgnoreCase, static_cast<NSizeType>(prefix.length)) == 0;
	return N_OK;
}

// Unlike StartsWith, this must measure both texts, because the place where the tail begins depends
// on both lengths.
template <typename TChar>
NResult EndsWith(const TChar *arValue, NInt valueLength, const TChar *arSuffix, NInt suffixLength, NBool bIgnoreCase,
	NBool *pResult) noexcept
{
	TextArg<TChar> value, suffix;
	N_CHECK_NULL(pResult);
	if (NResult result = MeasureTextArg(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	if (NResult result = MeasureTextArg(arSuffix, suffixLength, N_TEXT_ARG_NAME(arSuffix, suffixLength), suffix); result < 0)
		return result;
	*pResult = NFalse;
	// Without this test the tail pointer below would lie before the start of the value.
	if (value.length < suffix.length)
		return N_OK;
	// For "report.txt" (10) and ".txt" (4) the tail starts at 10 - 4 = 6 and has the suffix's
	// length, so both sides of the comparison end together.
	const TextArg<TChar> tail{value.chars + (value.length - suffix.length), suffix.length};
	*pResult = CompareTexts(tail, suffix, bIgnoreCase, static_cast<NSizeType>(suffix.length)) == 0;
	return N_OK;
}

} // namespace

NResult NStrOrCharsCompareA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NInt *pResult) noexcept
{
	return Compare(arValue1, value1Length, arValue2, value2Length, bIgnoreCase, count, pResult, false);
}

NResult NStrOrCharsCompareW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NInt *pResult) noexcept
{
	return Compare(arValue1, value1Length, arValue2, value2Length, bIgnoreCase, count, pResult, false);
}

NResult NStrOrCharsEqualsA(const NAChar *arValue1, NInt value1Length, const NAChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NBool *pResult) noexcept
{
	return Compare(arValue1, value1Length, arValue2, value2Length, bIgnoreCase, count, pResult, true);
}

NResult NStrOrCharsEqualsW(const NWChar *arValue1, NInt value1Length, const NWChar *arValue2, NInt value2Length,
	NBool bIgnoreCase, NSizeType count, NBool *pResult) noexcept
{
	return Compare(arValue1, value1Length, arValue2, value2Length, bIgnoreCase, count, pResult, true);
}

NResult NStrOrCharsStartsWithA(const NAChar *arValue, NInt valueLength, const NAChar *arPrefix, NInt prefixLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return StartsWith(arValue, valueLength, arPrefix, prefixLength, bIgnoreCase, pResult);
}

NResult NStrOrCharsStartsWithW(const NWChar *arValue, NInt valueLength, const NWChar *arPrefix, NInt prefixLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return StartsWith(arValue, valueLength, arPrefix, prefixLength, bIgnoreCase, pResult);
}

NResult NStrOrCharsEndsWithA(const NAChar *arValue, NInt valueLength, const NAChar *arSuffix, NInt suffixLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return EndsWith(arValue, valueLength, arSuffix, suffixLength, bIgnoreCase, pResult);
}

NResult NStrOrCharsEndsWithW(const NWChar *arValue, NInt valueLength, const NWChar *arSuffix, NInt suffixLength,
	NBool bIgnoreCase, NBool *pResult) noexcept
{
	return EndsWith(arValue, valueLength, arSuffix, suffixLength, bIgnoreCase, pResult);
}
