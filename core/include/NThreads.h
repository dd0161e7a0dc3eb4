#ifndef N_THREADS_H_INCLUDED
#define N_THREADS_H_INCLUDED

/* Threads and synchronisation objects.

   NSyncEvent, NSemaphore and NMutex derive from NWaitObject and are waited on
   with NWaitObjectWaitFor(Ex).  NThread is not a wait object: it is waited on
   with NThreadJoin, as often as wanted.  Freeing an NThread neither waits for
   nor stops its thread.  Threads started here do not set up the core's
   per-thread state; a procedure that needs it calls NCoreThreadInit itself.
   NMonitor (a re-entrant lock embedded in the caller's memory) is declared
   in NMonitor.h. */

#include "NTypes.h"
#include "NMonitor.h"

/* The procedure a thread runs; what it returns is ignored. */
typedef void *(*NThreadStartProc)(void *pParam);

N_BEGIN_C

N_API HNType NWaitObjectTypeOf(void) N_NOEXCEPT;
N_API HNType NSyncEventTypeOf(void) N_NOEXCEPT;
N_API HNType NSemaphoreTypeOf(void) N_NOEXCEPT;
N_API HNType NMutexTypeOf(void) N_NOEXCEPT;
N_API HNType NThreadTypeOf(void) N_NOEXCEPT;

/* timeOutMilliseconds -1 waits without limit, 0 only tests the state.
   *pResult is 1 when the object was signalled, 0 when the time ran out.  A
   mutex whose owner ended without releasing it fails with -25; the waiting
   thread then owns it. */
N_API NResult NWaitObjectWaitForEx(HNWaitObject hWaitObject, NInt timeOutMilliseconds, NBool *pResult) N_NOEXCEPT;
N_API NResult NWaitObjectWaitFor(HNWaitObject hWaitObject) N_NOEXCEPT;

/* A manual-reset event stays signalled until reset and releases every
   waiter; an automatic-reset event releases one waiter per set. */
N_API NResult NSyncEventCreate(NBool manualReset, NBool initialState, HNSyncEvent *phSyncEvent) N_NOEXCEPT;
N_API NResult NSyncEventSet(HNSyncEvent hSyncEvent) N_NOEXCEPT;
N_API NResult NSyncEventReset(HNSyncEvent hSyncEvent) N_NOEXCEPT;

/* Counts up to 2,147,483,647. */
N_API NResult NSemaphoreCreate(NInt initialCount, HNSemaphore *phSemaphore) N_NOEXCEPT;
N_API NResult NSemaphoreRelease(HNSemaphore hSemaphore) N_NOEXCEPT;

/* A recursive mutex: its owner may wait on it again and releases it as often. */
N_API NResult NMutexCreate(NBool initialOwner, HNMutex *phMutex) N_NOEXCEPT;
N_API NResult NMutexRelease(HNMutex hMutex) N_NOEXCEPT;

N_API NResult NThreadCreate(NThreadStartProc pThreadStart, void *pParam, HNThread *phThread) N_NOEXCEPT;
N_API NResult NThreadJoin(HNThread hThread) N_NOEXCEPT;
N_API NResult NThreadSleep(NInt milliseconds) N_NOEXCEPT;

N_END_C

#endif
