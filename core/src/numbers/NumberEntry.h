#ifndef N_NUMBER_ENTRY_H_INCLUDED
#define N_NUMBER_ENTRY_H_INCLUDED

// What every exported number parser and formatter does around its text work:
// the argument checks in their order, the Parse or TryParse outcome, and the
// delivery of a formatted text into a caller buffer or a new block.

#include <NCheck.h>
#include "NumberFormat.h"
#include "text/TextOut.h"

#include <NNumbers.h>

namespace NNumbers
{

inline NResult RecordStatus(const NumberStatus &status)
{
	return NSetError(status.code, status.message, status.param);
}

// The argument checks that every parser makes first, in their order.
template <typename C, typename T>
NResult CheckParseArguments(const C *arValue, NInt valueLength, T *pValue, NBool *pResult, bool isTry) noexcept
{
	if (valueLength < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::ValueLengthLessThanMinusOne, "valueLength");
	if (!arValue && valueLength != -1 && valueLength != 0) return NSetErrorArgNull("arValue");
	N_CHECK_NULL(pValue);
	if (isTry) N_CHECK_NULL(pResult);
	return N_OK;
}

// parse: NumberStatus (const TextArg<C> &, T *). styleValid is decided by the
// caller, but reported only after the other arguments were checked.
template <typename C, typename T, typename TParse>
NResult ParseEntry(const C *arValue, NInt valueLength, bool styleValid, T *pValue, NBool *pResult, bool isTry,
	TParse &&parse) noexcept
{
	if (NResult result = CheckParseArguments(arValue, valueLength, pValue, pResult, isTry); result < 0) return result;
	if (!styleValid) return NSetError(N_E_ARGUMENT, Messages::StyleInvalid, "style");

	*pValue = T(0);
	if (isTry) *pResult = NFalse;
	NumberStatus status = parse(MakeTextArg(arValue, valueLength), pValue);
	if (!status.Ok())
	{
		*pValue = T(0);
		return isTry ? N_OK : RecordStatus(status);
	}
	if (isTry) *pResult = NTrue;
	return N_OK;
}

// format: NumberStatus (const NumberFormat &, C *text, NInt *length), the
// text written into a buffer of the entry's capacity.
template <typename C, typename TFormat>
NumberStatus FormatWith(const C *szFormat, bool pointerDefaults, TFormat &format, C *text, NInt *length)
{
	NumberFormat parsed;
	NumberStatus status = ParseNumberFormat(szFormat, pointerDefaults, &parsed);
	return status.Ok() ? format(parsed, text, length) : status;
}

template <int kCapacity, typename C, typename TFormat>
NResult ToStringDstEntry(const C *szFormat, bool pointerDefaults, C *arValue, NInt valueLength, NBool bTerminate,
	TFormat &&format) noexcept
{
	C text[kCapacity];
	NInt length = 0;
	NumberStatus status = FormatWith(szFormat, pointerDefaults, format, text, &length);
	if (!status.Ok()) return RecordStatus(status);
	return NText::TextToDst<C>(NText::CopyOf(text, NSizeType(length)), arValue, valueLength, bTerminate != 0,
		Messages::ValueLengthInsufficient, "valueLength");
}

template <int kCapacity, typename C, typename TFormat>
NResult ToStringEntry(const C *szFormat, bool pointerDefaults, NBool bTerminate, C **parValue, TFormat &&format) noexcept
{
	N_CHECK_NULL(parValue);
	*parValue = nullptr;
	C text[kCapacity];
	NInt length = 0;
	NumberStatus status = FormatWith(szFormat, pointerDefaults, format, text, &length);
	if (!status.Ok()) return RecordStatus(status);
	return NText::TextToAllocated<C>(NText::CopyOf(text, NSizeType(length)), parValue, bTerminate != 0);
}

} // namespace NNumbers

// The eight exported functions of a type word: Parse and TryParse, caller
// buffer and allocated ToString, each narrow and wide. Parse is called as
// Parse(arValue, valueLength, style, pValue, pResult, isTry); Formatter(value)
// gives the format callable of NumberEntry's ToString entries.
#define N_NUMBER_TEXT_FUNCTIONS(Word, Type, Parse, Formatter, capacity, pointerDefaults) \
	NResult N##Word##ParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return Parse(arValue, valueLength, style, pValue, nullptr, false); \
	} \
	NResult N##Word##ParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue) noexcept \
	{ \
		return Parse(arValue, valueLength, style, pValue, nullptr, false); \
	} \
	NResult N##Word##TryParseA(const NAChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return Parse(arValue, valueLength, style, pValue, pResult, true); \
	} \
	NResult N##Word##TryParseW(const NWChar *arValue, NInt valueLength, NNumberStyle style, Type *pValue, \
		NBool *pResult) noexcept \
	{ \
		return Parse(arValue, valueLength, style, pValue, pResult, true); \
	} \
	NResult N##Word##ToStringDstA(Type value, const NAChar *szFormat, NAChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return NNumbers::ToStringDstEntry<capacity>(szFormat, pointerDefaults, arValue, valueLength, bTerminate, \
			Formatter(value)); \
	} \
	NResult N##Word##ToStringDstW(Type value, const NWChar *szFormat, NWChar *arValue, NInt valueLength, \
		NBool bTerminate) noexcept \
	{ \
		return NNumbers::ToStringDstEntry<capacity>(szFormat, pointerDefaults, arValue, valueLength, bTerminate, \
			Formatter(value)); \
	} \
	NResult N##Word##ToStringA(Type value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) noexcept \
	{ \
		return NNumbers::ToStringEntry<capacity>(szFormat, pointerDefaults, bTerminate, parValue, Formatter(value)); \
	} \
	NResult N##Word##ToStringW(Type value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) noexcept \
	{ \
		return NNumbers::ToStringEntry<capacity>(szFormat, pointerDefaults, bTerminate, parValue, Formatter(value)); \
	}

#endif
