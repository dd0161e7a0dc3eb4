#ifndef N_DEADLINE_H_INCLUDED
#define N_DEADLINE_H_INCLUDED

// Time-outs in milliseconds as absolute points on the monotonic clock, so
// that setting the wall clock neither shortens nor stretches a wait.

#include "NTypes.h"

#include <pthread.h>
#include <time.h>

struct Deadline
{
	bool infinite;
	struct timespec at;
};

// -1 means no limit.
Deadline DeadlineAfter(NInt32 timeOutMilliseconds) noexcept;

// A condition variable whose timed waits count on the monotonic clock.
int MonotonicCondInit(pthread_cond_t *pCond) noexcept;

// Waits once on the condition: 0 when woken (perhaps spuriously), ETIMEDOUT
// when the deadline has passed.
int CondWaitUntil(pthread_cond_t *pCond, pthread_mutex_t *pMutex, const Deadline &deadline) noexcept;

#endif
