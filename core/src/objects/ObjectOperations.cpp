/*
 * Answers the calls that work on an object of any type. Header fields are read straight from the
 * object, while equality, hash code, text and cloning go through the operation slots of the record
 * its hType points to. The object is checked first in each call, because the slot can only be
 * found through that field. A slot the type did not set holds the one inherited from its base, so
 * dispatch is a single indirect call with no walk up the chain.
 */
#include <NCheck.h>
#include "objects/ObjectInternal.h"

// The reads of one header field.
template <typename TValue, typename TRead>
static NResult ObjectField(HNObject hObject, TValue *pValue, TRead read) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = read(*hObject);
	return N_OK;
}

NResult NObjectGetType(HNObject hObject, HNType *pValue) noexcept
{
	return ObjectField(hObject, pValue, [](const NObject &object) { return object.hType; });
}

NResult NObjectGetOwner(HNObject hObject, HNObject *pValue) noexcept
{
	return ObjectField(hObject, pValue, [](const NObject &object) { return object.hOwner; });
}

NResult NObjectGetFlags(HNObject hObject, NUInt *pValue) noexcept
{
	return ObjectField(hObject, pValue, [](const NObject &object) { return object.flags; });
}

// hOtherObject goes to the type's operation unchecked.
NResult NObjectEquals(HNObject hObject, HNObject hOtherObject, NBool *pResult) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	N_CHECK_NULL(pResult);
	N_CHECK(TypeRecordOfObject(hObject)->pEquals(hObject, hOtherObject, pResult));
	return N_OK;
}

NResult NObjectGetHashCode(HNObject hObject, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	N_CHECK_NULL(pValue);
	N_CHECK(TypeRecordOfObject(hObject)->pGetHashCode(hObject, pValue));
	return N_OK;
}

// The member pointer picks the narrow or wide slot, and TChar makes the buffers match it.
template <typename TChar, typename TToString>
static NInt ObjectToString(HNObject hObject, const TChar *szFormat, TChar *szValue, NInt valueSize,
	TToString NType::*pToString) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	// One NInt carries both outcomes: a failure code, or the slot's own count, which is returned
	// unchanged.
	NInt result = (TypeRecordOfObject(hObject)->*pToString)(hObject, szFormat, szValue, valueSize);
	return N_FAILED(result) ? NPassError(result) : result;
}

NInt NObjectToStringA(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueSize) noexcept
{
	return ObjectToString(hObject, szFormat, szValue, valueSize, &NType::pToStringA);
}

NInt NObjectToStringW(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueSize) noexcept
{
	return ObjectToString(hObject, szFormat, szValue, valueSize, &NType::pToStringW);
}

NResult NObjectClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	N_CHECK_NULL(phClonedObject);
	*phClonedObject = nullptr;
	const NType *pType = TypeRecordOfObject(hObject);
	if (!pType->isCloneable) return NSetError(N_E_NOT_SUPPORTED, "The specified object does not support cloning");
	HNObject hClone = nullptr;
	NResult result = pType->pClone(hObject, &hClone);
	if (N_FAILED(result))
	{
		// A failing clone operation may already have handed back an object. It is freed here
		// unless it has an owner, and the caller's handle stays NULL.
		if (hClone && !hClone->hOwner) NObjectFree(hClone);
		return NPassError(result);
	}
	*phClonedObject = hClone;
	return N_OK;
}
