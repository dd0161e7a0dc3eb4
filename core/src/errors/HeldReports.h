#ifndef N_ERRORS_HELD_REPORTS_H_INCLUDED
#define N_ERRORS_HELD_REPORTS_H_INCLUDED

// Report callbacks may call any function of the kit, so none runs while the
// dropping thread holds a monitor: a callback waiting for a lock whose holder
// waits for this thread's would hang both, and one that frees what the
// locked code walks would crash it.  The monitors count themselves for the
// thread that holds them; a code dropped under one is kept for the thread
// and reported when it lets go of the last.

#include <NErrors.h>

#include <NMonitor.h>

void NErrorsMonitorEntered(NMonitor *pMonitor) noexcept;
void NErrorsMonitorLeft(NMonitor *pMonitor) noexcept;

// A copy of the thread's current error, unowned, for a kept report: the
// callbacks read the record of the code they are given (NULL when there is
// none or it cannot be copied).
HNError NErrorCopyCurrent() noexcept;

#endif
