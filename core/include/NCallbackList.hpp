#ifndef N_CALLBACK_LIST_HPP_INCLUDED
#define N_CALLBACK_LIST_HPP_INCLUDED

// A list of {procedure, parameter} pairs that an object raises in
// registration order, for the core and every library above it.  Empty at
// first; the first addition makes room for 4 and a full list grows by half
// its capacity.  The owner guards the list with its own lock.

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
};

// The capacity after the next growth step from capacity: 4 from none, else
// half as much again; -8 is recorded and returned past the 32-bit range.
N_CLASS_EXPORT NResult NCallbackGrownCapacity(NInt32 capacity, NInt32 *pNewCapacity) noexcept;

// A NULL procedure fails with -11 "pCallback is NULL" (no parameter name).
N_CLASS_EXPORT NResult NCallbackListAdd(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept;
// Removes the last-added equal pair; none is no failure.
N_CLASS_EXPORT NResult NCallbackListRemove(NCallbackList *pList, void (*pCallback)(), void *pParam) noexcept;
N_CLASS_EXPORT void NCallbackListDispose(NCallbackList *pList) noexcept;

// Calls every procedure as TProc(args..., pParam), for a list guarded by
// pLock.  The list is read afresh for every call, so a procedure may add or
// remove entries meanwhile; each entry is read under the lock and its
// procedure runs outside it, so that a procedure may take locks of its own
// (the class layer's) without a lock-order cycle against this one.
template <typename TProc, typename... TArgs>
void NCallbackListRaiseLocked(const NCallbackList &list, NMonitor *pLock, TArgs... args) noexcept
{
	for (NInt32 i = 0;; ++i)
	{
		NCallbackEntry entry;
		{
			NMonitorLock lock(pLock);
			if (i >= list.count) return;
			entry = list.entries[i];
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
