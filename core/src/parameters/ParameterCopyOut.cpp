/*
 * Copies a stored value into a caller's buffer and answers its size in bytes, or a negative error
 * code. CopyOut settles type and size first, then writes text, converts characters or copies raw
 * bytes, depending on the type.
 */
#include <string.h>
#include <NCheck.h>
#include "parameters/ParameterChars.h"
#include "parameters/ParameterText.h"

namespace NParams
{

template <typename TChar>
static NResult CharsToCaller(const void *pParamValue, void *pValue, NInt count) noexcept
{
	const NWChar *stored = static_cast<const NWChar *>(pParamValue);
	TChar *values = static_cast<TChar *>(pValue);
	for (NInt i = 0; i < count; ++i)
	{
		NWChar unit;
		// The stored unit is copied by bytes, as its place may lack the alignment of NWChar.
		memcpy(&unit, stored + i, sizeof(unit));
		N_CHECK(FromStoredChar(unit, values + i));
	}
	return 0;
}

template <typename TChar>
NInt CopyOut(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count, const void *pParamValue,
	NInt typeId) noexcept
{
	NInt size = 0;
	// The size is checked against valueSize only when there is a buffer to fill.
	N_CHECK(GetValueSize<TChar>(typeId, parameterTypeId, valueSize, count, pValue != nullptr, &size));
	if (parameterTypeId == nptString)
	{
		if (valueSize < 0) return NSetError(N_E_OVERFLOW);
		if (!pParamValue) return NSetErrorArgNull("pParamValue");
		// The place holds a pointer to the text, not the text itself, and the answer includes the
		// terminator.
		const NInt answer = TextToCaller<TChar>(StoredText(pParamValue), pValue, valueSize);
		return answer < 0 ? NPassError(answer) : answer;
	}
	if (!pParamValue) return NSetErrorArgNull("pParamValue");
	// Without a buffer the call only measures.
	if (!pValue) return size;
	// The byte size turns back into a character count: an array of three is 6 bytes in wide calls,
	// 3 in narrow ones.
	if (BaseTypeOf(parameterTypeId) == nptChar)
		N_CHECK(CharsToCaller<TChar>(pParamValue, pValue, size / static_cast<NInt>(sizeof(TChar))));
	else
		memcpy(pValue, pParamValue, static_cast<size_t>(size));
	return size;
}

template NInt CopyOut<NAChar>(NInt, NInt, void *, NInt, const void *, NInt) noexcept;
template NInt CopyOut<NWChar>(NInt, NInt, void *, NInt, const void *, NInt) noexcept;

}

NInt NParameterCopyOutA(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count, const void *pParamValue,
	NInt typeId) noexcept
{
	return NParams::CopyOut<NAChar>(valueSize, parameterTypeId, pValue, count, pParamValue, typeId);
}

NInt NParameterCopyOutW(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count, const void *pParamValue,
	NInt typeId) noexcept
{
	return NParams::CopyOut<NWChar>(valueSize, parameterTypeId, pValue, count, pParamValue, typeId);
}
