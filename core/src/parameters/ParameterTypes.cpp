/*
 * Works out how many bytes a value takes in a call and checks the caller's type id and size
 * against that. GetValueSize is the shared gate for reading and writing; the exported functions
 * wrap it and answer the size directly. Width matters only for characters.
 */
#include <NErrors.h>
#include <NCheck.h>
#include "parameters/ParameterInternal.h"

namespace NParams
{

// Bytes of one element in a call of this width; 0 for type ids without a
// fixed size (structs, strings, unknown ids).
template <typename TChar>
static NInt ElementSize(NInt baseType) noexcept
{
	switch (baseType)
	{
	case nptUInt8:
	case nptInt8: return 1;
	case nptUInt16:
	case nptInt16: return 2;
	case nptUInt32:
	case nptInt32:
	case nptBoolean:
	case nptSingle: return 4;
	case nptUInt64:
	case nptInt64:
	case nptDouble: return 8;
	// The one type whose size depends on the caller's width, although it is stored wide in both
	// cases.
	case nptChar: return static_cast<NInt>(sizeof(TChar));
	default: return 0;
	}
}

template <typename TChar>
NResult GetValueSize(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, bool check, NInt *pSize) noexcept
{
	// A typeId of -1 means the caller does not name a type, so any parameter type is accepted.
	if (typeId != -1 && typeId != parameterTypeId)
		return NSetError(N_E_ARGUMENT, "Requested parameter value type id does not match parameter type id", "typeId");
	NInt size = 0;
	if (parameterTypeId == nptString)
		size = valueSize;
	else
	{
		const NInt elementSize = ElementSize<TChar>(BaseTypeOf(parameterTypeId));
		if (elementSize == 0) return NSetError(N_E_NOT_IMPLEMENTED);
		// Only arrays use count. Testing it against N_INT_MAX / elementSize catches an overflow
		// before the multiplication; ten doubles give 80.
		if (!IsArray(parameterTypeId))
			size = elementSize;
		else if (count < 0 || count > N_INT_MAX / elementSize)
			return NSetError(N_E_OVERFLOW);
		else
			size = elementSize * count;
	}
	// A size of -1 leaves the check out. A String always passes, since its size is valueSize
	// itself.
	if (check && valueSize != -1 && valueSize != size)
		return NSetError(N_E_ARGUMENT, "valueSize is not equal to expected size", "valueSize");
	*pSize = size;
	return 0;
}

template NResult GetValueSize<NAChar>(NInt, NInt, NInt, NInt, bool, NInt *) noexcept;
template NResult GetValueSize<NWChar>(NInt, NInt, NInt, NInt, bool, NInt *) noexcept;

template <typename TChar>
static NInt ValueSizeOrFailure(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, bool check) noexcept
{
	NInt size = 0;
	// The failure code and the size share one return value here.
	N_CHECK(GetValueSize<TChar>(typeId, parameterTypeId, valueSize, count, check, &size));
	return size;
}

}

NInt NParameterGetValueSizeA(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, NBool check) noexcept
{
	return NParams::ValueSizeOrFailure<NAChar>(typeId, parameterTypeId, valueSize, count, check != 0);
}

NInt NParameterGetValueSizeW(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, NBool check) noexcept
{
	return NParams::ValueSizeOrFailure<NWChar>(typeId, parameterTypeId, valueSize, count, check != 0);
}
