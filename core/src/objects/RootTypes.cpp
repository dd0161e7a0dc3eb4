#include <NTypeDefinition.h>
#include <NCheck.h>
#include "objects/ObjectInternal.h"

// The two root records.  Their addresses are the NObject and NType handles,
// so the object system compares against the records and never needs a
// getter to have run first.
NType nObjectTypeRecord;
NType nTypeTypeRecord;

static NResult ObjectEqualsDefault(HNObject hObject, HNObject hOtherObject, NBool *pResult) noexcept
{
	*pResult = hObject == hOtherObject ? NTrue : NFalse;
	return N_OK;
}

static NResult ObjectGetHashCodeDefault(HNObject hObject, NInt *pValue) noexcept
{
	*pValue = static_cast<NInt>(reinterpret_cast<NUIntPtr>(hObject));
	return N_OK;
}

// An object's default text is its type's name: the text of its type object.
static NInt ObjectToStringDefaultA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return NObjectToStringA(hObject->hType, nullptr, szValue, valueSize);
}

static NInt ObjectToStringDefaultW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return NObjectToStringW(hObject->hType, nullptr, szValue, valueSize);
}

static NResult ObjectCloneDefault(HNObject, HNObject *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

static NInt TypeToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return NTypeGetNameA(hObject, szValue, valueSize);
}

static NInt TypeToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return NTypeGetNameW(hObject, szValue, valueSize);
}

// NObject has no base to register against, so its record is filled here.
// Its type field is the NType record from the start; NType is registered
// right after, with NObject already live as its base.
HNType NObjectTypeOf(void) noexcept
{
	NObject *pHeader = &nObjectTypeRecord.object;
	if (!NTypeDefinitionDetail::IsLive(pHeader))
	{
		NType filled = {};
		filled.object.hType = &nTypeTypeRecord.object;
		filled.pModuleOf = NCoreModuleOf;
		filled.size = sizeof(NType);
		filled.instanceSize = sizeof(NObject);
		filled.isAbstract = NTrue;
		filled.szName = u"NObject";
		filled.pCreate = ObjectCreateDefault;
		filled.pFree = ObjectFreeDefault;
		filled.pInit = ObjectInitDefault;
		filled.pDispose = ObjectDisposeDefault;
		filled.pEquals = ObjectEqualsDefault;
		filled.pGetHashCode = ObjectGetHashCodeDefault;
		filled.pToStringA = ObjectToStringDefaultA;
		filled.pToStringW = ObjectToStringDefaultW;
		filled.pClone = ObjectCloneDefault;
		NTypeDefinitionDetail::Publish(&nObjectTypeRecord, &filled, sizeof(NType), nullptr);
		NTypeTypeOf();
	}
	return pHeader;
}

static void SetTypeSlots(NType &type) noexcept
{
	type.pToStringA = TypeToStringA;
	type.pToStringW = TypeToStringW;
}

// NType's own type is itself: registration sets every type's type field to
// the NType record.
HNType NTypeTypeOf(void) noexcept
{
	return NTypeDefine<NType>(nTypeTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NType", .pSetSlots = SetTypeSlots});
}
