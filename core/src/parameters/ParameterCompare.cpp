/*
 * Orders a caller's value against a stored one and tests whether it is in a parameter's standard
 * values list. Compare picks the element type from the type id and sends strings down their own
 * path, since their length comes from valueSize and not from the type. The sign is that of the
 * stored side against the given one, and it travels in *pResult, apart from the result code.
 * IsStandardValue runs Compare over the listed values until one is equal. The exported A and W
 * functions only fix the caller's character width.
 */
#include <NMemory.h>
#include <string.h>
#include <NCheck.h>
#include "parameters/ParameterChars.h"
#include "parameters/ParameterText.h"
#include "text/EncodedText.h"

namespace NParams
{

// The stored side comes first, so stored 10 against given 12 yields -1.
template <typename T>
static NInt Sign(T stored, T given) noexcept
{
	// A NaN is neither greater nor smaller, so it compares equal.
	return stored > given ? 1 : stored < given ? -1 : 0;
}

template <typename T>
static T Element(const void *pValues, NInt index) noexcept
{
	T value;
	// Copying the bytes keeps the read valid when the caller's buffer is not aligned for T.
	memcpy(&value, static_cast<const char *>(pValues) + index * static_cast<NInt>(sizeof(T)), sizeof(T));
	return value;
}

template <typename T>
static NInt CompareElements(const void *pParamValue, const void *pValue, NInt count) noexcept
{
	// The first unequal pair decides: stored {1, 5, 0} against given {1, 3, 9} yields 1 at index
	// 1, and the last pair is not read. With count 0 the arrays are equal.
	for (NInt i = 0; i < count; ++i)
	{
		const NInt sign = Sign(Element<T>(pParamValue, i), Element<T>(pValue, i));
		if (sign != 0) return sign;
	}
	return 0;
}

template <typename TChar>
static NResult CompareChars(const void *pParamValue, const void *pValue, NInt count, NInt *pResult) noexcept
{
	*pResult = 0;
	// The stored side is wide already, so only the given character converts. Conversion goes on
	// just as far as the first difference, so a bad narrow byte after it goes unnoticed here,
	// while one before it fails the call.
	for (NInt i = 0; i < count; ++i)
	{
		NWChar given;
		N_CHECK(ToStoredChar(Element<TChar>(pValue, i), &given));
		*pResult = Sign(Element<NWChar>(pParamValue, i), given);
		if (*pResult != 0) break;
	}
	return 0;
}

// Code unit order; the stored text ends at its terminator, the given one
// after length units.
static NInt CompareTexts(const NWChar *stored, const NWChar *given, NSizeType length) noexcept
{
	for (NSizeType i = 0;; ++i)
	{
		// A stored NULL is the empty text, so it ends at once. The given text is bounded by length
		// alone; a zero unit inside it counts as a character.
		const bool storedEnds = !stored || !stored[i];
		const bool givenEnds = i == length;
		// A text that is a prefix of the other is the smaller one: stored "ab" against given "abc"
		// ends first at index 2 and yields -1.
		if (storedEnds || givenEnds) return storedEnds == givenEnds ? 0 : storedEnds ? -1 : 1;
		const NInt sign = Sign(stored[i], given[i]);
		if (sign != 0) return sign;
	}
}

template <typename TChar>
static NResult CompareString(NInt valueSize, const TChar *value, const void *pParamValue, NInt *pResult) noexcept
{
	const NSizeType length = CallerTextLength<TChar>(valueSize);
	if constexpr (IsNarrow<TChar>)
	{
		NWChar *wide;
		// The narrow text is converted to a temporary wide copy, so both widths share one
		// comparison. A negative length is an error code, and *pResult is then not written.
		const NResult wideLength =
			NText::TextToAllocated(NText::StrictlyConverted<NWChar>(value, static_cast<NSSizeType>(length)), &wide, false);
		if (wideLength < 0) return NPassError(wideLength);
		*pResult = CompareTexts(StoredText(pParamValue), wide, static_cast<NSizeType>(wideLength));
		// The copy belongs to this function and is needed only until the comparison is done.
		NFree(wide);
	}
	else
		*pResult = CompareTexts(StoredText(pParamValue), value, length);
	return 0;
}

template <typename TChar>
NResult Compare(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count, const void *pParamValue,
	NInt *pResult) noexcept
{
	if (IsString(parameterTypeId))
	{
		if (IsArray(parameterTypeId)) return NSetError(N_E_NOT_IMPLEMENTED);
		// The size becomes an unsigned length further on, so a negative one, -1 included, has to
		// stop here.
		if (valueSize < 0) return NSetError(N_E_OVERFLOW);
		if (!pParamValue) return NSetErrorArgNull("pParamValue");
		// A NULL value with size 0 passes as the empty text.
		if (!pValue && valueSize > 0) return NSetErrorArgNull("pValue");
		N_CHECK_NULL(pResult);
		N_CHECK(CompareString(valueSize, static_cast<const TChar *>(pValue), pParamValue, pResult));
		return 0;
	}
	N_CHECK_NULL(pParamValue);
	N_CHECK_NULL(pValue);
	N_CHECK_NULL(pResult);
	// For a scalar, count is ignored and exactly one element is compared.
	const NInt elements = IsArray(parameterTypeId) ? count : 1;
	switch (BaseTypeOf(parameterTypeId))
	{
	case nptUInt8: *pResult = CompareElements<NUInt8>(pParamValue, pValue, elements); break;
	case nptInt8: *pResult = CompareElements<NInt8>(pParamValue, pValue, elements); break;
	case nptUInt16: *pResult = CompareElements<NUInt16>(pParamValue, pValue, elements); break;
	case nptInt16: *pResult = CompareElements<NInt16>(pParamValue, pValue, elements); break;
	case nptUInt32: *pResult = CompareElements<NUInt32>(pParamValue, pValue, elements); break;
	case nptInt32:
	// Booleans are compared as whole 32-bit integers, not by truth, so 1 and 2 differ.
	case nptBoolean: *pResult = CompareElements<NInt32>(pParamValue, pValue, elements); break;
	case nptUInt64: *pResult = CompareElements<NUInt64>(pParamValue, pValue, elements); break;
	case nptInt64: *pResult = CompareElements<NInt64>(pParamValue, pValue, elements); break;
	case nptSingle: *pResult = CompareElements<NSingle>(pParamValue, pValue, elements); break;
	case nptDouble: *pResult = CompareElements<NDouble>(pParamValue, pValue, elements); break;
	case nptChar: N_CHECK(CompareChars<TChar>(pParamValue, pValue, elements, pResult)); break;
	// Structs and unknown type ids have no order.
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
	return 0;
}

template <typename TChar>
NResult IsStandardValue(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) noexcept
{
	N_CHECK_NULL(pParameter);
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	const NParameterGetStandardValuesProc pGetStandardValues = pParameter->pGetStandardValues;
	// Without a list the answer is NFalse with success, so a caller for whom a missing list means
	// no restriction must test for the getter first.
	if (!pGetStandardValues) return 0;
	// Index -1 asks the getter for the number of values; an index from 0 up asks for the value
	// itself.
	const NInt count = pGetStandardValues(-1, nullptr, nullptr);
	for (NInt i = 0; i < count; ++i)
	{
		const void *pStandardValue = nullptr;
		pGetStandardValues(i, &pStandardValue, nullptr);
		NInt result;
		// An error in one comparison ends the whole search, with *pResult still NFalse.
		N_CHECK(Compare<TChar>(pParameter->typeId, valueSize, pValue, pParameter->count, pStandardValue, &result));
		if (result == 0)
		{
			*pResult = NTrue;
			break;
		}
	}
	return 0;
}

// The templates are declared in the shared header but defined here, so both widths must be
// instantiated for the other source files to link.
template NResult Compare<NAChar>(NInt, NInt, const void *, NInt, const void *, NInt *) noexcept;
template NResult Compare<NWChar>(NInt, NInt, const void *, NInt, const void *, NInt *) noexcept;
template NResult IsStandardValue<NAChar>(const NParameterDescriptor *, const void *, NInt, NBool *) noexcept;
template NResult IsStandardValue<NWChar>(const NParameterDescriptor *, const void *, NInt, NBool *) noexcept;

}

NResult NParameterCompareA(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count,
	const void *pParamValue, NInt *pResult) noexcept
{
	return NParams::Compare<NAChar>(parameterTypeId, valueSize, pValue, count, pParamValue, pResult);
}

NResult NParameterCompareW(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count,
	const void *pParamValue, NInt *pResult) noexcept
{
	return NParams::Compare<NWChar>(parameterTypeId, valueSize, pValue, count, pParamValue, pResult);
}

NResult NParameterIsStandardValueA(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) noexcept
{
	return NParams::IsStandardValue<NAChar>(pParameter, pValue, valueSize, pResult);
}

NResult NParameterIsStandardValueW(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) noexcept
{
	return NParams::IsStandardValue<NWChar>(pParameter, pValue, valueSize, pResult);
}
