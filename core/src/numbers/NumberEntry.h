#ifndef N_NUMBER_ENTRY_H_INCLUDED
#define N_NUMBER_ENTRY_H_INCLUDED

// What every exported number parser and formatter does around its text work:
// the argument checks in their order, the Parse or TryParse outcome, and the
// delivery of a formatted text into a caller buffer or a new block.

#include "NCheck.h"
#include "NumberFormat.h"
#include "text/TextOut.h"

#include <NNumbers.h>

namespace NNumbers
{

inline NResult RecordStatus(const NumberStatus &status)
{
	return NSetError(status.code, status.message, status.param);
}

// parse: NumberStatus (const TextArg<C> &, T *). styleValid is decided by the
// caller, but reported only after the other arguments were checked.
template <typename C, typename T, typename TParse>
NResult ParseEntry(const C *arValue, NInt valueLength, bool styleValid, T *pValue, NBool *pResult, bool isTry,
	TParse &&parse) noexcept
{
	if (valueLength < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::ValueLengthLessThanMinusOne, "valueLength");
	if (!arValue && valueLength != -1 && valueLength != 0) return NSetErrorArgNull("arValue");
	N_CHECK_NULL(pValue);
	if (isTry) N_CHECK_NULL(pResult);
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

#endif
