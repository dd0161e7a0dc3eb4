#include <NScoped.hpp>
#include <NMemory.h>
#include "NCheck.h"
#include "list/CallbackList.h"
#include "objects/ObjectInternal.h"

// The callback count is also read without the lock (an empty list needs
// none), so it is accessed atomically; everything else of the list only
// under the object's lock.
static NInt32 CallbackCount(HNObject hObject) noexcept
{
	return __atomic_load_n(&hObject->callbackCount, __ATOMIC_RELAXED);
}

static void SetCallbackCount(HNObject hObject, NInt32 count) noexcept
{
	__atomic_store_n(&hObject->callbackCount, count, __ATOMIC_RELAXED);
}

NResult ObjectInitDefault(HNObject hObject) noexcept
{
	NMonitorInit(&hObject->lock);
	hObject->isLockInitialized = NTrue;
	return N_OK;
}

// Runs the callbacks last-added first, each outside the lock, so that a
// callback may add or remove entries meanwhile.
void ObjectDisposeDefault(HNObject hObject) noexcept
{
	if (!hObject->isLockInitialized) return;
	for (;;)
	{
		NDisposeCallbackEntry entry;
		{
			NMonitorLock lock(&hObject->lock);
			NInt32 count = CallbackCount(hObject);
			if (count <= 0) break;
			entry = hObject->arCallbacks[count - 1];
			SetCallbackCount(hObject, count - 1);
		}
		entry.pCallback(hObject, entry.pParam);
	}
	NFree(hObject->arCallbacks);
	hObject->arCallbacks = nullptr;
	hObject->callbackCapacity = 0;
	NMonitorDispose(&hObject->lock);
	hObject->isLockInitialized = NFalse;
}

static NResult AppendCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) noexcept
{
	if (!pCallback) return NSetError(N_E_ARGUMENT_NULL, "pCallback is NULL");
	NInt32 count = CallbackCount(hObject);
	if (count == hObject->callbackCapacity)
	{
		NInt32 newCapacity;
		N_CHECK(NCallbackGrownCapacity(hObject->callbackCapacity, &newCapacity));
		void *pBlock = hObject->arCallbacks;
		N_CHECK(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(newCapacity), sizeof(NDisposeCallbackEntry)));
		hObject->arCallbacks = static_cast<NDisposeCallbackEntry *>(pBlock);
		hObject->callbackCapacity = newCapacity;
	}
	hObject->arCallbacks[count] = {pCallback, pParam};
	SetCallbackCount(hObject, count + 1);
	return 1;
}

// Removes the last entry with this procedure and parameter; later entries
// keep their order.
static NResult RemoveCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) noexcept
{
	if (!pCallback) return NSetError(N_E_ARGUMENT_NULL, "pCallback is NULL");
	const NInt32 count = CallbackCount(hObject);
	for (NInt32 i = count - 1; i >= 0; --i)
	{
		const NDisposeCallbackEntry &entry = hObject->arCallbacks[i];
		if (entry.pCallback != pCallback || entry.pParam != pParam) continue;
		for (NInt32 j = i; j < count - 1; ++j) hObject->arCallbacks[j] = hObject->arCallbacks[j + 1];
		SetCallbackCount(hObject, count - 1);
		return 1;
	}
	return 0;
}

NResult NObjectAddDisposeCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	if (IsTypeObject(hObject)) return 0;
	NMonitorLock lock(&hObject->lock);
	return AppendCallback(hObject, pCallback, pParam);
}

NResult NObjectRemoveDisposeCallback(HNObject hObject, NDisposeCallback pCallback, void *pParam) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	if (IsTypeObject(hObject) || CallbackCount(hObject) == 0) return 0;
	NMonitorLock lock(&hObject->lock);
	return RemoveCallback(hObject, pCallback, pParam);
}
