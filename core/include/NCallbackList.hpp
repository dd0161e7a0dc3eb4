#ifndef N_CALLBACK_LIST_HPP_INCLUDED
#define N_CALLBACK_LIST_HPP_INCLUDED

// A list of {procedure, parameter} pairs that an object raises in
// registration order, for the core and every library above it.  Empty at
// first; the first addition makes room for 4 and a full list grows by half
// its capacity.  The owner guards the list with its own lock.

#include <NMonitor.h>
#include <NScoped.hpp>
#include <NTypes.h>

struct NCallbackEntry
{
	void (*pCallback)();
	void *pParam;
};

struct NCallbackList
{
	NInt32 capacity;
	NInt32 count;
	NCallbackEntry *entries;
	// Raises walking the list now.  While one does, a removed pair leaves an
	// empty slot (NULL procedure) rather than moving the later ones down, so
	// that no walk skips a pair; the last walk to end closes the gaps.
	NInt32 raising;
};

// The capacity after the next growth step from capacity: 4 from none, else
// half as much again; -8 is recorded and returned past the 32-bit range.
N_CLASS_EXPORT NResult NCallbackGrownCapacity(NInt32 capacity, NInt32 *pNewCapacity) noexcept;

// A NULL procedure fails with -11 "pCallback is NULL" (no parameter name).
N_CLASS_EXPORT NResult NCallbackListAdd(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept;
// Removes the last-added equal pair; none is no failure.
N_CLASS_EXPORT NResult NCallbackListRemove(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept;
N_CLASS_EXPORT void NCallbackListDispose(NCallbackList *pList) noexcept;

// A walk over a list for one raise, each step under the owner's lock: begin,
// then the next pair from *pIndex on (false at the end), then end.  Pairs
// added meanwhile are called too; removed ones are not, and no other is
// skipped.
N_CLASS_EXPORT void NCallbackListBeginRaise(NCallbackList *pList) noexcept;
N_CLASS_EXPORT bool NCallbackListNext(const NCallbackList *pList, NInt32 *pIndex, NCallbackEntry *pEntry) noexcept;
N_CLASS_EXPORT void NCallbackListEndRaise(NCallbackList *pList) noexcept;

// Calls every procedure as TProc(args..., pParam), for a list guarded by
// pLock.  Each entry is read under the lock and its procedure runs outside
// it, so that a procedure may take locks of its own (the class layer's)
// without a lock-order cycle against this one, and may add or remove
// entries meanwhile (itself included).
template <typename TProc, typename... TArgs>
void NCallbackListRaiseLocked(NCallbackList &list, NMonitor *pLock, TArgs... args) noexcept
{
	{
		NMonitorLock lock(pLock);
		NCallbackListBeginRaise(&list);
	}
	for (NInt32 i = 0;; ++i)
	{
		NCallbackEntry entry;
		{
			NMonitorLock lock(pLock);
			if (!NCallbackListNext(&list, &i, &entry))
			{
				NCallbackListEndRaise(&list);
				return;
			}
		}
		reinterpret_cast<TProc>(entry.pCallback)(args..., entry.pParam);
	}
}

template <typename TProc>
NResult NCallbackListAdd(NCallbackList *pList, TProc pCallback, void *pParam) noexcept
{
	return NCallbackListAdd(pList, reinterpret_cast<void (*)()>(pCallback), pParam);
}

template <typename TProc>
NResult NCallbackListRemove(NCallbackList *pList, TProc pCallback, void *pParam) noexcept
{
	return NCallbackListRemove(pList, reinterpret_cast<void (*)()>(pCallback), pParam);
}

#endif
