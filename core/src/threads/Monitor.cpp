#include <NMonitor.h>
#include <NScoped.hpp>
#include <pthread.h>
#include <time.h>

#include "errors/HeldReports.h"

// The monitor is a recursive pthread mutex placed in the caller's bytes.
static_assert(sizeof(pthread_mutex_t) == N_MONITOR_SIZE, "N_MONITOR_SIZE must be the platform mutex size");
static_assert(alignof(pthread_mutex_t) <= alignof(NMonitor));

static pthread_mutex_t *MutexOf(NMonitor *pMonitor) noexcept
{
	return reinterpret_cast<pthread_mutex_t *>(pMonitor);
}

void NMonitorInit(NMonitor *pMonitor) noexcept
{
	pthread_mutexattr_t attributes;
	pthread_mutexattr_init(&attributes);
	pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(MutexOf(pMonitor), &attributes);
	pthread_mutexattr_destroy(&attributes);
}

void NMonitorDispose(NMonitor *pMonitor) noexcept
{
	pthread_mutex_destroy(MutexOf(pMonitor));
}

// Every hold is counted and listed for the thread (errors/HeldReports.h).
static NBool Entered(NMonitor *pMonitor, int result) noexcept
{
	if (result != 0) return NFalse;
	NErrorsMonitorEntered(pMonitor);
	return NTrue;
}

void NMonitorEnter(NMonitor *pMonitor) noexcept
{
	Entered(pMonitor, pthread_mutex_lock(MutexOf(pMonitor)));
}

NBool NMonitorTryEnter(NMonitor *pMonitor) noexcept
{
	return Entered(pMonitor, pthread_mutex_trylock(MutexOf(pMonitor)));
}

// Timed on the monotonic clock, so that a step of the system clock neither
// stretches nor cuts the wait.  ThreadSanitizer knows only the wall-clock
// form of the bounded lock (it would miss the lock taken otherwise), so its
// builds wait on that clock.
#if defined(__SANITIZE_THREAD__)
constexpr clockid_t lockClock = CLOCK_REALTIME;
#else
constexpr clockid_t lockClock = CLOCK_MONOTONIC;
#endif

NBool NMonitorTryEnterFor(NMonitor *pMonitor, NInt32 microseconds) noexcept
{
	timespec deadline{};
	clock_gettime(lockClock, &deadline);
	const long nanoseconds = deadline.tv_nsec + static_cast<long>(microseconds > 0 ? microseconds : 0) * 1000L;
	deadline.tv_sec += nanoseconds / 1000000000L;
	deadline.tv_nsec = nanoseconds % 1000000000L;
#if defined(__SANITIZE_THREAD__)
	return Entered(pMonitor, pthread_mutex_timedlock(MutexOf(pMonitor), &deadline));
#else
	return Entered(pMonitor, pthread_mutex_clocklock(MutexOf(pMonitor), lockClock, &deadline));
#endif
}

void NMonitorExit(NMonitor *pMonitor) noexcept
{
	pthread_mutex_unlock(MutexOf(pMonitor));
	NErrorsMonitorLeft(pMonitor);
}
