#include <NMemory.h>
#include "NCheck.h"
#include "objects/ObjectInternal.h"
#include <NParameters.h>

// Levels initialise from NObject down to the object's type, each after its
// base; the first failure stops the chain.
static NResult InitLevels(const NType *pType, HNObject hObject) noexcept
{
	if (!pType) return NSetError(N_E_ARGUMENT_NULL, "pType is NULL", "pType");
	if (pType->hBaseType) N_CHECK(InitLevels(TypeRecordOf(pType->hBaseType), hObject));
	if (pType->pInit) N_CHECK(pType->pInit(hObject));
	return N_OK;
}

void ObjectDisposeLevels(HNObject hObject) noexcept
{
	const NType *pType = TypeRecordOfObject(hObject);
	if (pType->pParameters && !TypeHasPartZero(pType))
		NParameterFreeValues(pType->pParameters->pRootDescriptor, ParameterDataOf(pType, hObject));
	for (const NType *pLevel = pType; pLevel; pLevel = TypeRecordOf(pLevel->hBaseType))
		if (pLevel->pDispose) pLevel->pDispose(hObject);
}

NResult NObjectInit(HNType hType, HNObject hObject) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_NULL(hObject);
	if (TypeRecordOf(hType)->isAbstract) return NSetError(N_E_ARGUMENT, "hType is an abstract NType", "hType");

	__atomic_store_n(&hObject->live, 1, __ATOMIC_RELAXED);
	hObject->hType = hType;
	NResult result = InitLevels(TypeRecordOf(hType), hObject);
	if (N_FAILED(result))
	{
		// Every dispose procedure accepts a level that never initialised.
		ObjectDisposeLevels(hObject);
		return NPassError(result);
	}
	return N_OK;
}

NResult NObjectDispose(HNObject hObject) noexcept
{
	if (!hObject) return N_OK;
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	ObjectDisposeLevels(hObject);
	return N_OK;
}

NResult ObjectCreateDefault(HNType hType, HNObject *phObject) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_NULL(phObject);
	*phObject = nullptr;
	void *pBlock;
	N_CHECK(NCAlloc(TypeRecordOf(hType)->instanceSize, &pBlock));
	HNObject hObject = static_cast<HNObject>(pBlock);
	NResult result = NObjectInit(hType, hObject);
	if (N_FAILED(result))
	{
		NFree(pBlock);
		return NPassError(result);
	}
	*phObject = hObject;
	return N_OK;
}

void ObjectFreeDefault(HNObject hObject) noexcept
{
	ObjectDisposeLevels(hObject);
	NFree(hObject);
}

NResult NObjectCreate(HNType hType, HNObject *phObject) noexcept
{
	// The out-handle is cleared before the type is checked, so that every
	// failure leaves it NULL.
	N_CHECK_NULL(phObject);
	*phObject = nullptr;
	N_CHECK_TYPE(hType, NTypeTypeOf);
	HNObject hObject = nullptr;
	NResult result = TypeRecordOf(hType)->pCreate(hType, &hObject);
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		return NPassError(result);
	}
	*phObject = hObject;
	return N_OK;
}

// Only the caller whose exchange of the live flag succeeds frees; a second
// or concurrent free finds the flag 0 and does nothing.
NBool NObjectFree(HNObject hObject) noexcept
{
	if (!hObject) return NTrue;
	if (hObject->hOwner) return NFalse;
	NInt32 live = __atomic_load_n(&hObject->live, __ATOMIC_RELAXED);
	if (live == 0 || !__atomic_compare_exchange_n(&hObject->live, &live, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
		return NFalse;
	TypeRecordOfObject(hObject)->pFree(hObject);
	return NTrue;
}

NResult NObjectFreeArrayItems(HNObject *arhObjects, NInt count) noexcept
{
	if (count < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count");
	if (arhObjects)
		for (NInt i = 0; i < count; ++i)
			if (arhObjects[i]) NObjectFree(arhObjects[i]);
	return N_OK;
}

NResult NObjectFreeArray(HNObject *arhObjects, NInt count) noexcept
{
	if (!arhObjects) return N_OK;
	N_CHECK(NObjectFreeArrayItems(arhObjects, count));
	NFree(arhObjects);
	return N_OK;
}

// An object may be made its own owner: the thread's current error record
// owns itself that way.
NResult NObjectOwn(HNObject hObject, HNObject hOtherObject) noexcept
{
	N_CHECK_NULL(hObject);
	N_CHECK_TYPE(hOtherObject, NObjectTypeOf);
	if (hOtherObject->hOwner) return NSetError(N_E_ARGUMENT, "The specified hOtherObject already has an owner");
	hOtherObject->hOwner = hObject;
	return N_OK;
}

void NObjectDisown(HNObject hOwner, HNObject hObject) noexcept
{
	if (hObject && hObject->hOwner == hOwner) hObject->hOwner = nullptr;
}

// Owners free their children with this from their dispose procedures.
void NObjectFreeOwned(HNObject hOwner, HNObject hObject) noexcept
{
	if (!hObject || (hObject->hOwner && hObject->hOwner != hOwner)) return;
	hObject->hOwner = nullptr;
	NObjectFree(hObject);
}
