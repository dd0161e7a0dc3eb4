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
	FloatGrammar grammar;
	bool styleValid = DecodeFloatStyle(style, &grammar);
	return ParseEntry(arValue, valueLength, styleValid, pValue, pResult, isTry,
		[&](const TextArg<C> &text, F *value) { return ParseFloatText(text, grammar, value); });
}

template <typename F>
auto FloatFormatter(F value)
{
	return [value](const NumberFormat &format, auto *text, NInt *length) {
		return FormatFloatText(value, format, text, length);
	};
}

} // namespace

#define N_FLOAT_TEXT_FUNCTIONS(Word, Type) \
	NResult N##Word##ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return ParseFloat(arValue, valueLength, style, pValue, nullptr, false); \
	} \
	NResult N##Word##ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return ParseFloat(arValue, valueLength, style, pValue, nullptr, false); \
	} \
	NResult N##Word##TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return ParseFloat(arValue, valueLength, style, pValue, pResult, true); \
	} \
	NResult N##Word##TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return ParseFloat(arValue, valueLength, style, pValue, pResult, true); \
	} \
	NResult N##Word##ToStringDstA(Type value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return ToStringDstEntry<kMaxFloatText>(szFormat, false, arValue, valueLength, bTerminate, \
			FloatFormatter(value)); \
	} \
	NResult N##Word##ToStringDstW(Type value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return ToStringDstEntry<kMaxFloatText>(szFormat, false, arValue, valueLength, bTerminate, \
			FloatFormatter(value)); \
	} \
	NResult N##Word##ToStringA(Type value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) noexcept \
	{ \
		return ToStringEntry<kMaxFloatText>(szFormat, false, bTerminate, parValue, FloatFormatter(value)); \
	} \
	NResult N##Word##ToStringW(Type value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) noexcept \
	{ \
		return ToStringEntry<kMaxFloatText>(szFormat, false, bTerminate, parValue, FloatFormatter(value)); \
	}

N_FLOAT_TEXT_FUNCTIONS(Single, NSingle)
N_FLOAT_TEXT_FUNCTIONS(Double, NDouble)
