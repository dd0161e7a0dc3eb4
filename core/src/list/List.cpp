/*
 * Implements a growable array of untyped, fixed-size items, kept contiguous from index 0. The
 * element size is not stored, so the caller must pass the same one throughout a list's life.
 * Insertions and count changes first go through Grow, which rounds the need up to whole growth
 * steps and hands the result to ApplyCapacity for the limit checks and to Reallocate for the
 * storage. The alignment field decides which allocator owns the items, and must not change while
 * they exist.
 */
#include <NList.h>
#include <NMemory.h>
#include <NCheck.h>

#include <string.h>

namespace
{

char *ItemAt(const NList *pList, NSizeType elementSize, NInt index) noexcept
{
	return static_cast<char *>(pList->items) + static_cast<NSizeType>(index) * elementSize;
}

NResult SetIndexError(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message);
}

// An index of an existing item.
NResult CheckIndex(const NList *pList, NInt index) noexcept
{
	if (index < 0) return SetIndexError("index is less than zero");
	if (index >= pList->count) return SetIndexError("index is greater than or equal to NList.Count");
	return N_OK;
}

// An index where an item may go: 0..count.
NResult CheckPosition(const NList *pList, NInt index) noexcept
{
	if (index < 0) return SetIndexError("index is less than zero");
	if (index > pList->count) return SetIndexError("index is greater than NList.Count");
	return N_OK;
}

// Moves count items from index `from` to index `to`.
void MoveItems(NList *pList, NSizeType elementSize, NInt to, NInt from, NInt count) noexcept
{
	// Source and destination usually overlap when items shift by a few places, which memmove
	// allows and memcpy does not.
	if (count > 0 && elementSize != 0)
		memmove(ItemAt(pList, elementSize, to), ItemAt(pList, elementSize, from), static_cast<NSizeType>(count) * elementSize);
}

void ClearItems(NList *pList, NSizeType elementSize, NInt index, NInt count) noexcept
{
	if (count > 0 && elementSize != 0) memset(ItemAt(pList, elementSize, index), 0, static_cast<NSizeType>(count) * elementSize);
}

// A null pItem stores zero bytes. memmove also allows pItem to be the slot itself, as when an item
// is set to its own value.
void StoreItem(void *pSlot, const void *pItem, NSizeType elementSize) noexcept
{
	if (elementSize == 0) return;
	if (pItem)
		memmove(pSlot, pItem, elementSize);
	else
		memset(pSlot, 0, elementSize);
}

// Moves the items to storage for capacity items.  An aligned list's items
// are copied, and the old block released only once the new one exists.
NResult Reallocate(NList *pList, NSizeType elementSize, NInt capacity) noexcept
{
	// On failure the reallocation leaves the old pointer in place, so the list stays usable.
	if (pList->alignment == 0)
	{
		N_CHECK(NReAllocRowRaw(&pList->items, static_cast<NSizeType>(capacity), elementSize));
	}
	else
	{
		void *items;
		N_CHECK(NAlignedOffsetAllocRowRaw(static_cast<NSizeType>(capacity), static_cast<NSizeType>(pList->alignment), 0,
			elementSize, &items));
		// A list being initialized has no items and a null block; the copy is then skipped, and
		// NAlignedFree accepts the null.
		if (pList->count != 0 && elementSize != 0)
			memcpy(items, pList->items, static_cast<NSizeType>(pList->count) * elementSize);
		NAlignedFree(pList->items);
		pList->items = items;
	}
	pList->capacity = capacity;
	return N_OK;
}

// A capacity past the 32-bit range wraps below zero, and is refused as such.
NResult ApplyCapacity(NList *pList, NSizeType elementSize, NInt64 value) noexcept
{
	if (value < 0 || value > N_INT32_MAX) return SetIndexError("value is less than zero");
	if (value < pList->count) return SetIndexError("value is less than NList.Count");
	if (value > pList->maxCapacity) return SetIndexError("value is greater than NList.MaxCapacity");
	const NInt capacity = value < N_LIST_MIN_CAPACITY ? N_LIST_MIN_CAPACITY : static_cast<NInt>(value);
	// After a dispose items is null, and storage must be allocated whatever the capacity says.
	if (capacity == pList->capacity && pList->items) return N_OK;
	return Reallocate(pList, elementSize, capacity);
}

NResult Grow(NList *pList, NSizeType elementSize, NInt64 needed) noexcept
{
	if (needed <= pList->capacity) return N_OK;
	if (pList->growth == 0) return NSetError(N_E_INVALID_OPERATION, "NList is not growable");
	// A positive growth is the step itself; a negative one divides the capacity, so growth -2 at
	// capacity 10 gives a step of 5.
	NInt64 step = pList->growth > 0 ? pList->growth : pList->capacity / -static_cast<NInt64>(pList->growth);
	// A step of 0 (an empty or small list with a large negative growth)
	// would never reach the need; the minimum capacity covers it.
	if (step < 1) step = 1;
	// Rounds up to whole steps: from capacity 10 with step 5, a need of 17 takes (7 + 4) / 5 = 2
	// steps and gives 20.
	const NInt64 steps = (needed - pList->capacity + step - 1) / step;
	return ApplyCapacity(pList, elementSize, pList->capacity + steps * step);
}

}

NResult NListInitEx(NList *pList, NSizeType elementSize, NInt maxCapacity, NInt growth, NInt alignment) noexcept
{
	N_CHECK_NULL(pList);
	*pList = {maxCapacity, growth, 0, 0, alignment, nullptr};
	// Reallocate reads the alignment, count and items, so the record is filled in first. Null
	// items make this a fresh allocation.
	N_CHECK(Reallocate(pList, elementSize, N_LIST_MIN_CAPACITY));
	return N_OK;
}

NResult NListInit(NList *pList, NSizeType elementSize) noexcept
{
	return NListInitEx(pList, elementSize, N_INT32_MAX, -1, 0);
}

void NListDispose(NList *pList) noexcept
{
	if (!pList) return;
	// An aligned item block does not start at its heap block's address, so it has to go back
	// through NAlignedFree.
	if (pList->alignment == 0)
		NFree(pList->items);
	else
		NAlignedFree(pList->items);
	// The limits, growth and alignment stay, so a list with a nonzero growth can be filled again
	// after this.
	pList->items = nullptr;
	pList->capacity = 0;
	pList->count = 0;
}

// The pointer handed out leads into the list's storage: a reallocation or a dispose makes it
// dangle, and an insertion or removal before it puts another item there.
NResult NListGet(const NList *pList, NSizeType elementSize, NInt index, void **ppItem) noexcept
{
	N_CHECK_NULL(pList);
	N_CHECK_NULL(ppItem);
	N_CHECK(CheckIndex(pList, index));
	*ppItem = ItemAt(pList, elementSize, index);
	return N_OK;
}

NResult NListSet(NList *pList, NSizeType elementSize, NInt index, const void *pItem) noexcept
{
	N_CHECK_NULL(pList);
	N_CHECK(CheckIndex(pList, index));
	StoreItem(ItemAt(pList, elementSize, index), pItem, elementSize);
	return N_OK;
}

NResult NListInsert(NList *pList, NSizeType elementSize, NInt index, const void *pItem) noexcept
{
	N_CHECK_NULL(pList);
	N_CHECK(CheckPosition(pList, index));
	// Growing comes before any item moves, so a refused or failed growth leaves the list as it
	// was.
	N_CHECK(Grow(pList, elementSize, static_cast<NInt64>(pList->count) + 1));
	// Opens a gap at index: with 5 items and index 2, items 2 to 4 move to 3 to 5.
	MoveItems(pList, elementSize, index + 1, index, pList->count - index);
	StoreItem(ItemAt(pList, elementSize, index), pItem, elementSize);
	++pList->count;
	return N_OK;
}

NResult NListAdd(NList *pList, NSizeType elementSize, const void *pItem) noexcept
{
	N_CHECK_NULL(pList);
	return NListInsert(pList, elementSize, pList->count, pItem);
}

NResult NListRemoveAt(NList *pList, NSizeType elementSize, NInt index) noexcept
{
	N_CHECK_NULL(pList);
	// The stricter check reports index == count as an index out of range; NListRemoveRange would
	// accept that position and complain about the count instead.
	N_CHECK(CheckIndex(pList, index));
	return NListRemoveRange(pList, elementSize, index, 1);
}

NResult NListRemoveRange(NList *pList, NSizeType elementSize, NInt index, NInt count) noexcept
{
	N_CHECK_NULL(pList);
	N_CHECK(CheckPosition(pList, index));
	if (count < 0) return SetIndexError("count is less than zero");
	// Subtracting avoids the overflow that index + count could have; index is already known to be
	// at most the list's count.
	if (count > pList->count - index) return NSetError(N_E_ARGUMENT, "index plus count is greater than NList.Count");
	// Closes the gap: removing 3 of 8 items at index 2 moves items 5 to 7 down to 2. The capacity
	// stays the same.
	MoveItems(pList, elementSize, index, index + count, pList->count - index - count);
	pList->count -= count;
	return N_OK;
}

NResult NListEnsureCapacity(NList *pList, NSizeType elementSize, NInt capacity) noexcept
{
	N_CHECK_NULL(pList);
	if (capacity < 0) return SetIndexError("capacity is less than zero");
	// Grow works in steps, so the capacity may end up above the request, and a request that
	// already fits changes nothing.
	return Grow(pList, elementSize, capacity);
}

NResult NListSetCapacity(NList *pList, NSizeType elementSize, NInt value) noexcept
{
	N_CHECK_NULL(pList);
	// Unlike NListEnsureCapacity this can also shrink the storage, though not below the count or
	// the minimum capacity.
	return ApplyCapacity(pList, elementSize, value);
}

NResult NListSetCount(NList *pList, NSizeType elementSize, NInt count) noexcept
{
	N_CHECK_NULL(pList);
	if (count < 0) return SetIndexError("count is less than zero");
	N_CHECK(Grow(pList, elementSize, count));
	// Slots past the count may still hold removed items, so newly exposed ones are zeroed. When
	// the count shrinks the length is negative and ClearItems does nothing.
	ClearItems(pList, elementSize, pList->count, count - pList->count);
	pList->count = count;
	return N_OK;
}
