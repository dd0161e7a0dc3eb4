#ifndef N_MONITOR_H_INCLUDED
#define N_MONITOR_H_INCLUDED

#include <NTypes.h>

/* A re-entrant lock that the caller embeds in its own memory (a member of
   its structures or a static).  It holds the platform's recursive mutex in
   place, so N_MONITOR_SIZE is exactly that mutex's size; core start-up
   verifies it.  A monitor is usable between NMonitorInit and
   NMonitorDispose; every enter needs a matching exit on the same thread.

   While a thread holds a monitor, the result codes it drops (NErrorSuppress,
   by the program or by the kit) do not reach the error-report callbacks at
   once: each is kept, with the thread's error record as it stood, and all
   are raised on that thread, in the order dropped, when it lets go of its
   last monitor.  None is lost, however many are dropped under one hold. */
#define N_MONITOR_SIZE 40

typedef struct NMonitor_
{
	NUInt64 reserved[N_MONITOR_SIZE / 8];
} NMonitor;

N_BEGIN_C

N_API void NMonitorInit(NMonitor *pMonitor) N_NOEXCEPT;
N_API void NMonitorDispose(NMonitor *pMonitor) N_NOEXCEPT;
N_API void NMonitorEnter(NMonitor *pMonitor) N_NOEXCEPT;
/* Never blocks: nonzero when the monitor was entered. */
N_API NBool NMonitorTryEnter(NMonitor *pMonitor) N_NOEXCEPT;
/* Waits for the monitor as NMonitorEnter does, queued with the other
   waiters, but at most the given number of microseconds: nonzero when the
   monitor was entered. */
N_API NBool NMonitorTryEnterFor(NMonitor *pMonitor, NInt32 microseconds) N_NOEXCEPT;
N_API void NMonitorExit(NMonitor *pMonitor) N_NOEXCEPT;

N_END_C

#endif
