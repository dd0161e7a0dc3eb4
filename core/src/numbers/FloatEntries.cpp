// The exported single and double parsers and formatters.

#include "FloatFormat.h"
#include "FloatParse.h"
#include "NumberEntry.h"

using namespace NNumbers;

namespace
{

template <typename C, typename F>
NResult ParseFloat(const C *arValue, NInt valueLength, NNumberStyle style, F *pValue, NBool *pResult,
	bool isTry) noexcept
{
	// An invalid style is not reported here: styleValid goes to ParseEntry together with the other
	// arguments.
	FloatGrammar grammar;
	bool styleValid = DecodeFloatStyle(style, &grammar);
	return ParseEntry(arValue, valueLength, styleValid, pValue, pResult, isTry,
		[&](const TextArg<C> &text, F *value) { return ParseFloatText(text, grammar, value); });
}

template <typename F>
auto FloatFormatter(F value)
{
	// The value is captured by copy, so the formatter stays usable after this function returns,
	// and the generic text pointer lets one formatter serve both character types.
	return [value](const NumberFormat &format, auto *text, NInt *length) {
		return FormatFloatText(value, format, text, length);
	};
}

} // namespace

N_NUMBER_TEXT_FUNCTIONS(Single, NSingle, ParseFloat, FloatFormatter, kMaxFloatText, false)
N_NUMBER_TEXT_FUNCTIONS(Double, NDouble, ParseFloat, FloatFormatter, kMaxFloatText, false)
