/*
 * Implements a double-ended queue of untyped, fixed-size entries in a circular buffer. The record
 * holds the head slot and the count, and the caller passes the same element size to each call that
 * takes one. Adding goes through GrowForOneMore and ApplyCapacity to Reallocate, which also
 * straightens a wrapped buffer; removing only moves the head or lowers the count, so storage does
 * not shrink by itself.
 */
#include <NDeque.h>
#include <NMemory.h>

#include <NCheck.h>
#include "list/Growth.h"

#include <string.h>

namespace {

// The entry at logical index i (0 = first).
char *EntryAt(const NDeque *pDeque, NSizeType elementSize, NInt i) noexcept
{
	// One subtraction is enough to wrap, because i does not exceed the capacity: with capacity 4
	// and head 3, index 2 gives slot 5, which becomes slot 1.
	NInt slot = pDeque->head + i;
	if (slot >= pDeque->capacity) slot -= pDeque->capacity;
	return static_cast<char *>(pDeque->items) + static_cast<NSizeType>(slot) * elementSize;
}

NResult CheckNotEmpty(const NDeque *pDeque) noexcept
{
	return pDeque->count == 0 ? NSetError(N_E_INVALID_OPERATION, "NDeque is empty") : N_OK;
}

NResult SetCapacityError(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message);
}

// New storage with the entries in order from its start.
NResult Reallocate(NDeque *pDeque, NSizeType elementSize, NInt capacity) noexcept
{
	void *items;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(capacity), elementSize, &items));
	if (elementSize != 0)
	{
		// The first part runs from the head to the end of the storage at most; the rest has
		// wrapped to slot 0. With capacity 4, head 3 and count 3, one entry is copied from slot 3
		// and then two from slot 0.
		const NInt firstPart = pDeque->count < pDeque->capacity - pDeque->head ? pDeque->count
			: pDeque->capacity - pDeque->head;
		char *dst = static_cast<char *>(items);
		if (firstPart > 0) memcpy(dst, EntryAt(pDeque, elementSize, 0), static_cast<NSizeType>(firstPart) * elementSize);
		if (pDeque->count > firstPart)
			memcpy(dst + static_cast<NSizeType>(firstPart) * elementSize, pDeque->items,
				static_cast<NSizeType>(pDeque->count - firstPart) * elementSize);
	}
	// The old storage goes only after the new one is allocated and filled, so a failed allocation
	// leaves the deque unchanged.
	NFree(pDeque->items);
	pDeque->items = items;
	pDeque->capacity = capacity;
	pDeque->head = 0;
	return N_OK;
}

NResult ApplyCapacity(NDeque *pDeque, NSizeType elementSize, NInt64 value) noexcept
{
	// The value arrives in 64 bits, so a grown capacity past the 32-bit range is caught here
	// before it is narrowed.
	if (value < 0 || value > N_INT32_MAX) return SetCapacityError("value is less than zero");
	if (value < pDeque->count) return SetCapacityError("value is less than NDeque.Count");
	if (value > pDeque->maxCapacity) return SetCapacityError("value is greater than NDeque.MaxCapacity");
	const NInt capacity = value < N_DEQUE_MIN_CAPACITY ? N_DEQUE_MIN_CAPACITY : static_cast<NInt>(value);
	// The items test makes a deque without storage allocate even if its capacity already matches.
	if (capacity == pDeque->capacity && pDeque->items) return N_OK;
	return Reallocate(pDeque, elementSize, capacity);
}

NResult GrowForOneMore(NDeque *pDeque, NSizeType elementSize) noexcept
{
	const NInt64 needed = static_cast<NInt64>(pDeque->count) + 1;
	if (needed <= pDeque->capacity) return N_OK;
	if (pDeque->growth == 0) return NSetError(N_E_INVALID_OPERATION, "NDeque is not growable");
	// A growth of -1 makes the step equal to the capacity: at capacity 4 with 5 entries needed,
	// the result is 8.
	return ApplyCapacity(pDeque, elementSize, NGrownCapacity(pDeque->capacity, pDeque->growth, needed, 1));
}

void CopyOut(void *pItem, const void *pEntry, NSizeType elementSize) noexcept
{
	if (pItem && elementSize != 0) memcpy(pItem, pEntry, elementSize);
}

}

NResult NDequeInitEx(NDeque *pDeque, NSizeType elementSize, NInt capacity, NInt maxCapacity, NInt growth) noexcept
{
	N_CHECK_NULL(pDeque);
	*pDeque = {0, 0, 0, maxCapacity, growth, nullptr};
	// ApplyCapacity reads count, maxCapacity and items, so the record has to be filled in before
	// this call.
	N_CHECK(ApplyCapacity(pDeque, elementSize, capacity));
	return N_OK;
}

NResult NDequeInit(NDeque *pDeque, NSizeType elementSize) noexcept
{
	return NDequeInitEx(pDeque, elementSize, N_DEQUE_MIN_CAPACITY, N_INT32_MAX, -1);
}

void NDequeDispose(NDeque *pDeque) noexcept
{
	// The growth settings outlive the storage, so a disposed deque with a nonzero growth can be
	// added to again.
	if (!pDeque) return;
	NFree(pDeque->items);
	*pDeque = {0, 0, 0, pDeque->maxCapacity, pDeque->growth, nullptr};
}

NResult NDequeAddLast(NDeque *pDeque, NSizeType elementSize, const void *pItem) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK(GrowForOneMore(pDeque, elementSize));
	// The slot may be looked up only after growing, since a reallocation changes both the storage
	// and the head. Logical index count is the first free slot.
	char *pEntry = EntryAt(pDeque, elementSize, pDeque->count);
	if (elementSize != 0)
	{
		// A null pItem appends an entry of zero bytes.
		if (pItem)
			memcpy(pEntry, pItem, elementSize);
		else
			memset(pEntry, 0, elementSize);
	}
	pDeque->count++;
	return N_OK;
}

NResult NDequeRemoveFirst(NDeque *pDeque, NSizeType elementSize, void *pItem) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK(CheckNotEmpty(pDeque));
	CopyOut(pItem, EntryAt(pDeque, elementSize, 0), elementSize);
	pDeque->head = pDeque->head + 1 == pDeque->capacity ? 0 : pDeque->head + 1;
	pDeque->count--;
	return N_OK;
}

NResult NDequeRemoveLast(NDeque *pDeque, NSizeType elementSize, void *pItem) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK(CheckNotEmpty(pDeque));
	CopyOut(pItem, EntryAt(pDeque, elementSize, pDeque->count - 1), elementSize);
	pDeque->count--;
	return N_OK;
}

// The pointer handed out leads into the deque's own storage, so it dangles once the deque
// reallocates or is disposed.
NResult NDequePeekFirst(const NDeque *pDeque, NSizeType elementSize, void **ppItem) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK_NULL(ppItem);
	N_CHECK(CheckNotEmpty(pDeque));
	*ppItem = EntryAt(pDeque, elementSize, 0);
	return N_OK;
}

NResult NDequePeekLast(const NDeque *pDeque, NSizeType elementSize, void **ppItem) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK_NULL(ppItem);
	N_CHECK(CheckNotEmpty(pDeque));
	*ppItem = EntryAt(pDeque, elementSize, pDeque->count - 1);
	return N_OK;
}

void NDequeClear(NDeque *pDeque) noexcept
{
	if (!pDeque) return;
	// The storage and capacity are kept for reuse.
	pDeque->count = 0;
	pDeque->head = 0;
}

NResult NDequeSetCapacity(NDeque *pDeque, NSizeType elementSize, NInt value) noexcept
{
	N_CHECK_NULL(pDeque);
	N_CHECK(ApplyCapacity(pDeque, elementSize, value));
	return N_OK;
}
