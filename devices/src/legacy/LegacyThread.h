#ifndef N_LEGACY_THREAD_H_INCLUDED
#define N_LEGACY_THREAD_H_INCLUDED

// The capture thread of a legacy object: it exists from its start until the
// stop collects it, and the failure it ends with waits there for the stop.

#include <NErrors.h>
#include <NThreads.h>

struct LegacyDeferredFree;

struct LegacyThread
{
	// Written by the start and the collection, read by anyone asking whether
	// the object captures: atomic.
	HNThread hThread;
	NResult errorCode;
	HNError hError;
	NThreadStartProc pStart;
	void *pParam; // the object whose thread it is
	// Whether a holder of the plug-in lock waits for the thread (atomic).
	NBool awaitedUnderLock;
	LegacyDeferredFree *pDeferred; // frees the collector makes after the join
};

// Whether the capture thread is the calling one.
bool LegacyThreadIsCurrent(const LegacyThread &thread) noexcept;

// On the thread itself without reading the handle, which the starting thread
// may not have stored yet.
inline bool LegacyThreadExists(const LegacyThread &thread) noexcept
{
	return LegacyThreadIsCurrent(thread) || __atomic_load_n(&thread.hThread, __ATOMIC_ACQUIRE) != nullptr;
}

// The flags a legacy object shares with its capture and preview threads and
// with other callers.
inline bool LegacyFlagLoad(const NBool &flag) noexcept
{
	return __atomic_load_n(&flag, __ATOMIC_ACQUIRE) != 0;
}

inline void LegacyFlagStore(NBool &flag, bool value) noexcept
{
	__atomic_store_n(&flag, value ? NTrue : NFalse, __ATOMIC_RELEASE);
}

// Sets the flag; true when it changed.
inline bool LegacyFlagExchange(NBool &flag, bool value) noexcept
{
	return (__atomic_exchange_n(&flag, value ? NTrue : NFalse, __ATOMIC_ACQ_REL) != 0) != value;
}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept;
// On the thread, as it ends: keeps a failure and the thread's error record.
void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept;
// Waits for the thread and frees it; its kept failure becomes the caller's
// current error and result.  Without a thread: success.  On the thread
// itself (a callback stopping or freeing its own object) it fails at once
// with -7: a thread cannot wait for itself to end.  A thread holding the
// plug-in lock (a scanner's removal, FPScannerMan's last uninitialisation)
// marks the thread awaited meanwhile: its waits for the library's locks
// give way (DevicesEnterLock), so a callback calling the library fails at
// once instead of waiting for the collector.
NResult LegacyThreadCollect(LegacyThread &thread) noexcept;
// Whether the calling thread is a capture thread being collected so.
bool LegacyThreadAwaitedHere() noexcept;
// On such a thread: leaves pFree(hObject) to the collector, which makes it
// once the thread has ended, with the plug-in lock it holds.  False on any
// other thread, or without memory for it.
bool LegacyThreadDeferFree(HNObject hObject, void (*pFree)(HNObject)) noexcept;
// The object whose capture thread calls, or NULL on any other thread.
const void *LegacyThreadCurrentObject() noexcept;
// Frees a failure that no stop collected.
void LegacyThreadDispose(LegacyThread &thread) noexcept;

#endif
