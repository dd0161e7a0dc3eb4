#ifndef N_DEQUE_H_INCLUDED
#define N_DEQUE_H_INCLUDED

#include <NTypes.h>

/* The core's growable ring buffer of fixed-size entries, kept inline in the
   records that use it: queues take from the first entry, stacks from the
   last.  The element size is passed to every operation.  Growth as NList: a
   positive value adds that many places, a negative value -k adds
   capacity / k (-1 doubles), 0 makes the deque not growable.  The capacity
   is never below 16. */
typedef struct NDeque_
{
	NInt capacity;
	NInt count;
	NInt head; /* index of the first entry in items */
	NInt maxCapacity;
	NInt growth;
	void *items;
} NDeque;

#define N_DEQUE_MIN_CAPACITY 16

N_BEGIN_C

/* Room for 16, maximum capacity N_INT_MAX, growth -1. */
N_API NResult NDequeInit(NDeque *pDeque, NSizeType elementSize) N_NOEXCEPT;
N_API NResult NDequeInitEx(NDeque *pDeque, NSizeType elementSize, NInt capacity, NInt maxCapacity, NInt growth) N_NOEXCEPT;
/* Frees the entries; the deque is unusable until initialised again. */
N_API void NDequeDispose(NDeque *pDeque) N_NOEXCEPT;
/* Adds a copy of *pItem after the last entry (zero-filled when pItem is NULL). */
N_API NResult NDequeAddLast(NDeque *pDeque, NSizeType elementSize, const void *pItem) N_NOEXCEPT;
/* Remove the first or last entry, copying it to *pItem unless pItem is NULL. */
N_API NResult NDequeRemoveFirst(NDeque *pDeque, NSizeType elementSize, void *pItem) N_NOEXCEPT;
N_API NResult NDequeRemoveLast(NDeque *pDeque, NSizeType elementSize, void *pItem) N_NOEXCEPT;
/* The address of the first or last entry, inside the deque; valid until the
   deque next changes its capacity. */
N_API NResult NDequePeekFirst(const NDeque *pDeque, NSizeType elementSize, void **ppItem) N_NOEXCEPT;
N_API NResult NDequePeekLast(const NDeque *pDeque, NSizeType elementSize, void **ppItem) N_NOEXCEPT;
N_API void NDequeClear(NDeque *pDeque) N_NOEXCEPT;
/* Sets the capacity: at least the count, at most the maximum; below 16
   taken as 16. */
N_API NResult NDequeSetCapacity(NDeque *pDeque, NSizeType elementSize, NInt value) N_NOEXCEPT;

N_END_C

#endif
