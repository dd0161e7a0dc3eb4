/*
 * Turns a relative time-out into an absolute monotonic time and waits on condition variables,
 * which must be initialised here so that their clock matches the deadline's.
 */
#include "threads/Deadline.h"

Deadline DeadlineAfter(NInt32 timeOutMilliseconds) noexcept
{
	Deadline deadline{};
	if (timeOutMilliseconds < 0)
	{
		deadline.infinite = true;
		return deadline;
	}
	clock_gettime(CLOCK_MONOTONIC, &deadline.at);
	deadline.at.tv_sec += timeOutMilliseconds / 1000;
	deadline.at.tv_nsec += (long)(timeOutMilliseconds % 1000) * 1000000L;
	// Both parts are below one second, so one carry is enough: 10.7 s plus 1500 ms gives 11 s and
	// 1200000000 ns, then 12.2 s.
	if (deadline.at.tv_nsec >= 1000000000L)
	{
		deadline.at.tv_sec++;
		deadline.at.tv_nsec -= 1000000000L;
	}
	return deadline;
}

int MonotonicCondInit(pthread_cond_t *pCond) noexcept
{
	pthread_condattr_t attributes;
	int err = pthread_condattr_init(&attributes);
	if (err) return err;
	err = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
	if (!err) err = pthread_cond_init(pCond, &attributes);
	pthread_condattr_destroy(&attributes);
	return err;
}

int CondWaitUntil(pthread_cond_t *pCond, pthread_mutex_t *pMutex, const Deadline &deadline) noexcept
{
	if (deadline.infinite) return pthread_cond_wait(pCond, pMutex);
	return pthread_cond_timedwait(pCond, pMutex, &deadline.at);
}
