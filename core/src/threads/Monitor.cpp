#include <NMonitor.h>
#include <pthread.h>
#include <time.h>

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

void NMonitorEnter(NMonitor *pMonitor) noexcept
{
	pthread_mutex_lock(MutexOf(pMonitor));
}

NBool NMonitorTryEnter(NMonitor *pMonitor) noexcept
{
	return pthread_mutex_trylock(MutexOf(pMonitor)) == 0 ? NTrue : NFalse;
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
	return pthread_mutex_timedlock(MutexOf(pMonitor), &deadline) == 0 ? NTrue : NFalse;
#else
	return pthread_mutex_clocklock(MutexOf(pMonitor), lockClock, &deadline) == 0 ? NTrue : NFalse;
#endif
}

void NMonitorExit(NMonitor *pMonitor) noexcept
{
	pthread_mutex_unlock(MutexOf(pMonitor));
}
