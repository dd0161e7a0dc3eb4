/*
 * Picks the process's timer source once and reads counts from it. The choice, made under
 * pthread_once, sets both the flag that NTimerGetTimestamp follows and the matching frequency, so
 * that counts and frequency share a unit: nanoseconds of the monotonic clock, or ticks of the UTC
 * clock when there is none.
 */
#include "time/TimeInit.h"
#include "time/Calendar.h"
#include "NTime.h"
#include <NCheck.h>
#include "files/SystemErrors.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

namespace
{
	constexpr NInt64 NanosecondsPerSecond = 1000000000;

	pthread_once_t timerOnce = PTHREAD_ONCE_INIT;
	NTimerState timerState;

	void InitOnce() noexcept
	{
		struct timespec resolution;
		if (clock_getres(CLOCK_MONOTONIC, &resolution) == 0)
		{
			timerState.highResolution = true;
			timerState.frequency = NanosecondsPerSecond;
		}
		else
		{
			timerState.highResolution = false;
			timerState.frequency = Calendar::TicksPerSecond;
		}
	}
}

NResult NTimerInit() noexcept
{
	pthread_once(&timerOnce, InitOnce);
	return N_OK;
}

const NTimerState &NTimerGetState() noexcept
{
	// Concurrent first callers wait here until InitOnce has returned, so none sees timerState half
	// filled.
	NTimerInit();
	return timerState;
}

NResult NTimerGetTimestamp(NInt64 *pValue) noexcept
{
	if (!NTimerGetState().highResolution)
	{
		NDateTime now;
		N_CHECK(NDateTimeGetUtcNow(&now));
		*pValue = (NInt64)now;
		return N_OK;
	}
	struct timespec now;
	if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return NSetErrorFromErrno(errno, "   at QueryPerformanceCounter");
	*pValue = (NInt64)now.tv_sec * NanosecondsPerSecond + now.tv_nsec;
	return N_OK;
}
