// The text of a boolean: "True" / "False", or the parts of a "TrueText/FalseText" format.

#include <NCharacters.h>
#include <NStrings.h>

#include "text/TextArgs.h"

using namespace NText;

namespace
{

template <typename TChar>
struct BooleanWords;

template <>
struct BooleanWords<NAChar>
{
	static constexpr const NAChar *True = "True", *False = "False";
};

template <>
struct BooleanWords<NWChar>
{
	static constexpr const NWChar *True = u"True", *False = u"False";
};

// The chosen text as (pointer, length), or the format's failure.
template <typename TChar>
NResult ChooseText(bool value, const TChar *szFormat, TextArg<TChar> &text) noexcept
{
	if (!szFormat)
	{
		const TChar *word = value ? BooleanWords<TChar>::True : BooleanWords<TChar>::False;
		text = {word, static_cast<NSSizeType>(TextLength(word))};
		return N_OK;
	}
	NSSizeType slash = 0;
	while (szFormat[slash] && szFormat[slash] != '/')
		++slash;
	if (!szFormat[slash])
		return NSetError(N_E_FORMAT, "Format string specifies only True string");
	const TChar *falseText = szFormat + slash + 1;
	text = value ? TextArg<TChar>{szFormat, slash} : TextArg<TChar>{falseText, static_cast<NSSizeType>(TextLength(falseText))};
	return text.length > MaxTextLength<TChar> ? NSetError(N_E_OVERFLOW) : N_OK;
}

// The chosen text is copied by the string library's own copy, failures included.
NResult CopyText(const TextArg<NAChar> &text, NAChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsDstA(text.chars, static_cast<NInt>(text.length), arDst, dstLength, bTerminate);
}

NResult CopyText(const TextArg<NWChar> &text, NWChar *arDst, NInt dstLength, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(text.chars, static_cast<NInt>(text.length), arDst, dstLength, bTerminate);
}

NResult CopyText(const TextArg<NAChar> &text, NAChar **parDst, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsA(text.chars, static_cast<NInt>(text.length), parDst, bTerminate);
}

NResult CopyText(const TextArg<NWChar> &text, NWChar **parDst, NBool bTerminate) noexcept
{
	return NStrOrCharsFromStrOrCharsW(text.chars, static_cast<NInt>(text.length), parDst, bTerminate);
}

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
	if (NResult result = ChooseText(value != 0, szFormat, text); result < 0)
		return result;
	return Passed(CopyText(text, arValue, valueLength, bTerminate));
}

template <typename TChar>
NResult BooleanToNew(NBool value, const TChar *szFormat, NBool bTerminate, TChar **parValue) noexcept
{
	TextArg<TChar> text;
	if (NResult result = ChooseText(value != 0, szFormat, text); result < 0)
		return result;
	return Passed(CopyText(text, parValue, bTerminate));
}

} // namespace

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
