#ifndef N_LEGACY_THREAD_H_INCLUDED
#define N_LEGACY_THREAD_H_INCLUDED

// The capture thread of a legacy object: it exists from its start until the
// stop collects it, and the failure it ends with waits there for the stop.
// Exactly one party collects (joins and frees) a thread: the program's stop
// and the object's going (a scanner's removal, a free) may come at once, on
// any threads; whoever comes second waits until the first has collected it.

#include <NDeviceModule.h>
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
	// From the start until the collection (atomic): a second start fails.
	NBool begun;
	// Set by the thread as it returns (atomic).
	NBool ended;
	// Under the collections' lock: a party is joining the thread.
	NBool collecting;
};

// Whether the capture thread is the calling one.
bool LegacyThreadIsCurrent(const LegacyThread &thread) noexcept;

// On the thread itself without reading the handle, which the starting thread
// may not have stored yet.
inline bool LegacyThreadExists(const LegacyThread &thread) noexcept
{
	return LegacyThreadIsCurrent(thread) || __atomic_load_n(&thread.begun, __ATOMIC_ACQUIRE) != 0;
}

// Claims the thread for a start: false while one exists (of two callers at
// once, one only begins).  A begun start that does not start its thread
// gives the claim back with LegacyThreadAbandon.
bool LegacyThreadBegin(LegacyThread &thread) noexcept;
void LegacyThreadAbandon(LegacyThread &thread) noexcept;
// Whether the thread has run to its end while its device went: the stop
// cannot reach the device any more, but it no longer has to.
bool LegacyThreadOutlivedItsDevice(const LegacyThread &thread, HNDevice hDevice) noexcept;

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

// Starts the thread (begun or not); a failed start leaves none begun.
NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept;
// On the thread, as it ends: keeps a failure and the thread's error record.
void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept;
// Waits for the thread and frees it; its kept failure becomes the caller's
// current error and result.  Without a thread: success.  While another
// party collects it, waits until that one has and succeeds: the failure is
// that party's (a removal hands it to the error-report callbacks).  On the thread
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
