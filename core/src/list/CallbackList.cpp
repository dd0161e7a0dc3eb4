/*
 * Keeps an array of procedure and parameter pairs that may change while it is being walked. A walk
 * is bracketed by NCallbackListBeginRaise and NCallbackListEndRaise, with NCallbackListNext
 * handing out entries in between. While the raising count is above zero, a removal only blanks its
 * entry so that indexes stay put, and the outermost end squeezes the blanks out.
 */
#include "list/CallbackList.h"

#include <NMemory.h>
#include <NCheck.h>

NResult NCallbackGrownCapacity(NInt32 capacity, NInt32 *pNewCapacity) noexcept
{
	// Grows by half, 4, 6, 9, 13, in 64 bits so that the sum cannot wrap before the range test.
	const NInt64 newCapacity = capacity == 0 ? 4 : static_cast<NInt64>(capacity) + capacity / 2;
	if (newCapacity > N_INT32_MAX) return NSetError(N_E_OVERFLOW);
	*pNewCapacity = static_cast<NInt32>(newCapacity);
	return N_OK;
}

NResult NCallbackListAdd(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept
{
	if (!pCallback) return NSetError(N_E_ARGUMENT_NULL, "pCallback is NULL");
	if (pList->count == pList->capacity)
	{
		NInt32 capacity = 0;
		N_CHECK(NCallbackGrownCapacity(pList->capacity, &capacity));
		// A local pointer takes the reallocation, so a failure leaves entries and capacity as they
		// were.
		void *pBlock = pList->entries;
		N_CHECK(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(capacity), sizeof(NCallbackEntry)));
		pList->entries = static_cast<NCallbackEntry *>(pBlock);
		pList->capacity = capacity;
	}
	pList->entries[pList->count++] = {pCallback, pParam};
	return N_OK;
}

NResult NCallbackListRemove(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept
{
	if (!pCallback) return NSetError(N_E_ARGUMENT_NULL, "pCallback is NULL");
	// Searching from the end removes the latest of several equal entries, and just that one.
	for (NInt32 i = pList->count - 1; i >= 0; --i)
	{
		if (pList->entries[i].pCallback != pCallback || pList->entries[i].pParam != pParam) continue;
		if (pList->raising > 0)
			pList->entries[i] = {};
		else
		{
			for (NInt32 j = i; j < pList->count - 1; ++j) pList->entries[j] = pList->entries[j + 1];
			--pList->count;
		}
		break;
	}
	return N_OK;
}

void NCallbackListBeginRaise(NCallbackList *pList) noexcept
{
	++pList->raising;
}

// The index is left on the entry returned, so the caller must advance it before the next call. The
// entry is copied out, and so survives a reallocation of the list.
bool NCallbackListNext(const NCallbackList *pList, NInt32 *pIndex, NCallbackEntry *pEntry) noexcept
{
	for (; *pIndex < pList->count; ++*pIndex)
		if (pList->entries[*pIndex].pCallback)
		{
			*pEntry = pList->entries[*pIndex];
			return true;
		}
	return false;
}

void NCallbackListEndRaise(NCallbackList *pList) noexcept
{
	// A list disposed by a procedure meanwhile has nothing left to close.
	if (pList->raising == 0 || --pList->raising > 0) return;
	NInt32 kept = 0;
	for (NInt32 i = 0; i < pList->count; ++i)
		if (pList->entries[i].pCallback) pList->entries[kept++] = pList->entries[i];
	pList->count = kept;
}

void NCallbackListDispose(NCallbackList *pList) noexcept
{
	NFree(pList->entries);
	*pList = {};
}
