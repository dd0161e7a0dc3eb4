#ifndef N_LIST_H_INCLUDED
#define N_LIST_H_INCLUDED

#include <NTypes.h>

/* The core's growable array, kept inline in the records that use it.  The
   element size is passed to every operation.  Growth: a positive value adds
   that many places, a negative value -k adds capacity / k places (-1
   doubles), 0 makes the list not growable.  The capacity is never below 16
   once items are allocated; with a nonzero alignment the items are an
   aligned block of that alignment. */
typedef struct NList_
{
	NInt maxCapacity;
	NInt growth;
	NInt capacity;
	NInt count;
	NInt alignment;
	void *items;
} NList;

#define N_LIST_MIN_CAPACITY 16

N_BEGIN_C

/* Maximum capacity N_INT_MAX, growth -1, no alignment, room for 16. */
N_API NResult NListInit(NList *pList, NSizeType elementSize) N_NOEXCEPT;
N_API NResult NListInitEx(NList *pList, NSizeType elementSize, NInt maxCapacity, NInt growth, NInt alignment) N_NOEXCEPT;
/* Frees the items; the list is empty (and unusable until initialised). */
N_API void NListDispose(NList *pList) N_NOEXCEPT;

/* The address of the item at index, inside the list. */
N_API NResult NListGet(const NList *pList, NSizeType elementSize, NInt index, void **ppItem) N_NOEXCEPT;
N_API NResult NListSet(NList *pList, NSizeType elementSize, NInt index, const void *pItem) N_NOEXCEPT;
/* Inserts a copy of *pItem at index (0..count), or a zero-filled item when
   pItem is NULL. */
N_API NResult NListInsert(NList *pList, NSizeType elementSize, NInt index, const void *pItem) N_NOEXCEPT;
N_API NResult NListAdd(NList *pList, NSizeType elementSize, const void *pItem) N_NOEXCEPT;
N_API NResult NListRemoveAt(NList *pList, NSizeType elementSize, NInt index) N_NOEXCEPT;
N_API NResult NListRemoveRange(NList *pList, NSizeType elementSize, NInt index, NInt count) N_NOEXCEPT;
/* Grows the capacity by the growth rule until it holds capacity items. */
N_API NResult NListEnsureCapacity(NList *pList, NSizeType elementSize, NInt capacity) N_NOEXCEPT;
/* Sets the capacity (at least the count, at most the maximum; below 16
   taken as 16). */
N_API NResult NListSetCapacity(NList *pList, NSizeType elementSize, NInt value) N_NOEXCEPT;
/* Shortens the list or extends it with zero-filled items. */
N_API NResult NListSetCount(NList *pList, NSizeType elementSize, NInt count) N_NOEXCEPT;

N_END_C

#endif
