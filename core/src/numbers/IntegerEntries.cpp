// The exported integer parsers and formatters: four parsers and four
// formatters per type word, each a thin entry over one template.

#include "IntegerFormat.h"
#include "IntegerParse.h"
#include "NumberEntry.h"

using namespace NNumbers;

namespace
{

template <typename C, typename T>
NResult ParseInteger(const C *arValue, NInt valueLength, NNumberStyle style, T *pValue, NBool *pResult, bool isTry,
	bool pointer) noexcept
{
	IntegerGrammar grammar;
	bool styleValid = DecodeIntegerStyle(style, pointer, &grammar);
	return ParseEntry(arValue, valueLength, styleValid, pValue, pResult, isTry,
		[&](const TextArg<C> &text, T *value) { return ParseIntegerText(text, grammar, value); });
}

template <typename T>
auto IntegerFormatter(T value)
{
	return [value](const NumberFormat &format, auto *text, NInt *length) {
		return FormatIntegerText(value, format, text, length);
	};
}

} // namespace

#define N_INTEGER_TEXT_FUNCTIONS(Word, Type, pointer) \
	NResult N##Word##ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return ParseInteger(arValue, valueLength, style, pValue, nullptr, false, pointer); \
	} \
	NResult N##Word##ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return ParseInteger(arValue, valueLength, style, pValue, nullptr, false, pointer); \
	} \
	NResult N##Word##TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return ParseInteger(arValue, valueLength, style, pValue, pResult, true, pointer); \
	} \
	NResult N##Word##TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return ParseInteger(arValue, valueLength, style, pValue, pResult, true, pointer); \
	} \
	NResult N##Word##ToStringDstA(Type value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return ToStringDstEntry<kMaxIntegerText>(szFormat, pointer, arValue, valueLength, bTerminate, \
			IntegerFormatter(value)); \
	} \
	NResult N##Word##ToStringDstW(Type value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return ToStringDstEntry<kMaxIntegerText>(szFormat, pointer, arValue, valueLength, bTerminate, \
			IntegerFormatter(value)); \
	} \
	NResult N##Word##ToStringA(Type value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) noexcept \
	{ \
		return ToStringEntry<kMaxIntegerText>(szFormat, pointer, bTerminate, parValue, IntegerFormatter(value)); \
	} \
	NResult N##Word##ToStringW(Type value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) noexcept \
	{ \
		return ToStringEntry<kMaxIntegerText>(szFormat, pointer, bTerminate, parValue, IntegerFormatter(value)); \
	}

N_INTEGER_TEXT_FUNCTIONS(UInt8, NUInt8, false)
N_INTEGER_TEXT_FUNCTIONS(Int8, NInt8, false)
N_INTEGER_TEXT_FUNCTIONS(UInt16, NUInt16, false)
N_INTEGER_TEXT_FUNCTIONS(Int16, NInt16, false)
N_INTEGER_TEXT_FUNCTIONS(UInt32, NUInt32, false)
N_INTEGER_TEXT_FUNCTIONS(Int32, NInt32, false)
N_INTEGER_TEXT_FUNCTIONS(UInt64, NUInt64, false)
N_INTEGER_TEXT_FUNCTIONS(Int64, NInt64, false)
N_INTEGER_TEXT_FUNCTIONS(SizeType, NSizeType, false)
N_INTEGER_TEXT_FUNCTIONS(SSizeType, NSSizeType, false)
N_INTEGER_TEXT_FUNCTIONS(IntPtr, NIntPtr, true)
