/*
 * Writes a parameter's value after checking it against the descriptor. SetParameter finds the
 * parameter, refuses structs and read-only ones, verifies type and size, and applies the limits;
 * only then does it call the custom setter or store the value in place. The order matters: the
 * limit checks and the copying rely on the size already verified, and a refused value never
 * reaches the setter or the storage.
 */
#include <string.h>
#include <NCheck.h>
#include "parameters/ParameterChars.h"
#include "parameters/ParameterText.h"

using namespace NParams;

// Minimum, maximum and standard values, each only when the type gives it.
template <typename TChar>
static NResult CheckLimits(const NParameterDescriptor &parameter, const void *pValue, NInt valueSize) noexcept
{
	NInt result;
	if (parameter.pGetMinValue)
	{
		// Compare gives the sign of the limit against the value: minimum 5 and value 3 yield 1,
		// which is refused. An equal value passes, and so does a NaN, which compares as equal.
		N_CHECK(Compare<TChar>(parameter.typeId, valueSize, pValue, parameter.count, parameter.pGetMinValue(), &result));
		if (result > 0)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is less than minimal parameter value");
	}
	if (parameter.pGetMaxValue)
	{
		// The sign is reversed here: maximum 10 against value 12 yields -1, which is refused.
		N_CHECK(Compare<TChar>(parameter.typeId, valueSize, pValue, parameter.count, parameter.pGetMaxValue(), &result));
		if (result < 0)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is greater than maximal parameter value");
	}
	// The test for the getter is needed because IsStandardValue answers NFalse for a parameter
	// without a list, which would refuse every value.
	if (parameter.pGetStandardValues)
	{
		NBool isStandard;
		N_CHECK(IsStandardValue<TChar>(&parameter, pValue, valueSize, &isStandard));
		if (!isStandard)
			return NSetError(N_E_ARGUMENT, "Value pValue points to is not in parameter standard values list");
	}
	return 0;
}

// Every element converts before any is stored, so a failure stores nothing.
template <typename TChar>
static NResult StoreChars(void *pPlace, const void *pValue, NInt count) noexcept
{
	const TChar *values = static_cast<const TChar *>(pValue);
	NWChar unit;
	// This pass only looks for failures; the converted units are thrown away.
	for (NInt i = 0; i < count; ++i) N_CHECK(ToStoredChar(values[i], &unit));
	NWChar *stored = static_cast<NWChar *>(pPlace);
	for (NInt i = 0; i < count; ++i)
	{
		// The result can be ignored, as the same characters have converted in the first pass.
		ToStoredChar(values[i], &unit);
		memcpy(stored + i, &unit, sizeof(unit));
	}
	return 0;
}

template <typename TChar>
static NResult StoreValue(const NParameterDescriptor &parameter, void *pPlace, const void *pValue, NInt valueSize,
	NInt size) noexcept
{
	// The place is NULL when a static parameter has no storage or when the containing struct's
	// data is missing.
	if (!pPlace) return NSetError(N_E_ARGUMENT, "Pointer to parameter value is NULL");
	if (parameter.typeId == nptString)
	{
		// The size is about to become an unsigned length, so a negative one would turn into a huge
		// count.
		if (valueSize < 0) return NSetError(N_E_OVERFLOW);
		N_CHECK(StoreText(pPlace, static_cast<const TChar *>(pValue), CallerTextLength<TChar>(valueSize)));
	}
	else if (BaseTypeOf(parameter.typeId) == nptChar)
		N_CHECK(StoreChars<TChar>(pPlace, pValue, size / static_cast<NInt>(sizeof(TChar))));
	else
		memcpy(pPlace, pValue, static_cast<size_t>(size));
	return 0;
}

template <typename TChar>
static NResult SetParameter(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	// Only the value itself can be written; the codes for names, limits and other properties are
	// for reading.
	if (N_PARAMETER_GET_CODE(parameterId) != npcValue || N_PARAMETER_GET_INDEX(parameterId) != 0)
		return NSetError(N_E_PARAMETER, "Parameter code or index is not zero");
	const NParameterDescriptor *pParameter = pRootDescriptor;
	void *pBase = nullptr;
	const NInt found = NParameterFind(parameterId, &pParameter, &pBase, pRootParameterData);
	if (found < 0) return NPassError(found);
	if (!found) return NSetError(N_E_PARAMETER, "Parameter with the specified id not found");
	const NParameterDescriptor &parameter = *pParameter;
	if (IsStruct(parameter)) return NSetError(N_E_PARAMETER, "Setting value for struct parameter is not supported");
	if (parameter.isReadOnly) return NSetError(N_E_PARAMETER_READ_ONLY);
	const bool isString = parameter.typeId == nptString;
	// A NULL string is the empty text only with size 0.
	if (!pValue && (!isString || valueSize > 0)) return NSetErrorArgNull("pValue");
	// A static value lives outside the caller's data, so only the others need it.
	if (!parameter.isStatic && !pRootParameterData) return NSetErrorArgNull("pRootParameterData");
	NInt size;
	// From here on size is the byte count that will be copied. A valueSize of -1 skips the
	// comparison with it for types of fixed size.
	N_CHECK(GetValueSize<TChar>(typeId, parameter.typeId, valueSize, parameter.count, pValue != nullptr, &size));
	N_CHECK(CheckLimits<TChar>(parameter, pValue, valueSize));

	// As with reading, the setter must match the call's width; a setter for the other width alone
	// does not stop the direct store.
	const NParameterSetValueProc pSetValue = IsNarrow<TChar> ? parameter.pSetValueA : parameter.pSetValueW;
	if (pSetValue)
	{
		// Wide string setters take units, so 6 bytes become 3. The special size -1 must not be
		// halved, as the division would make it 0, an empty text.
		const bool halve = isString && !IsNarrow<TChar> && valueSize != -1;
		// The setter gets the containing struct's data, while StoreValue gets the exact place of
		// the value.
		N_CHECK(pSetValue(pBase, pValue, halve ? valueSize / 2 : valueSize));
	}
	else
		N_CHECK(StoreValue<TChar>(parameter, PlaceOf(parameter, pBase), pValue, valueSize, size));
	return 0;
}

NResult NParameterSetA(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	return SetParameter<NAChar>(parameterId, typeId, pValue, valueSize, pRootDescriptor, pRootParameterData);
}

NResult NParameterSetW(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const NParameterDescriptor *pRootDescriptor, void *pRootParameterData) noexcept
{
	return SetParameter<NWChar>(parameterId, typeId, pValue, valueSize, pRootDescriptor, pRootParameterData);
}
