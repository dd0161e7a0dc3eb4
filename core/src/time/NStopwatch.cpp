/*
 * Measures elapsed time over any number of start and stop runs, in counts of the core timer.
 * Finished runs are summed in elapsed, and a run in progress is added from its start timestamp
 * when the time is read. Counts become time-span ticks only on the way out, so no rounding builds
 * up between runs. No lock guards the fields, so threads sharing a stopwatch must take turns.
 */
#include "NTime.h"
#include "NModules.h"
#include "NTypeDefinition.h"
#include <NCreateVerified.h>
#include "time/Calendar.h"
#include "time/TimeInit.h"

namespace
{
	struct NStopwatchInstance
	{
		NObject header;
		NInt64 elapsed; // in timestamp counts, over the finished runs
		// The start field below has a meaning only while this is true.
		NBool isRunning;
		NInt64 start;   // timestamp of the current run
	};

	NType stopwatchTypeRecord;

	// Obtaining the core module starts the core, and with it the timer.
	NResult CheckCoreModule() noexcept
	{
		N_CHECK(NModuleCheckInit(NCoreModuleOf(), NFalse));
		return N_OK;
	}

	// Only casts, so the handle's type must already be checked or known.
	NStopwatchInstance *InstanceOf(HNStopwatch hStopwatch) noexcept
	{
		return reinterpret_cast<NStopwatchInstance *>(hStopwatch);
	}

	void Clear(NStopwatchInstance *pStopwatch) noexcept
	{
		pStopwatch->elapsed = 0;
		pStopwatch->isRunning = NFalse;
		pStopwatch->start = 0;
	}

	// Adds the current run without ending it, so a running stopwatch can be read again and again.
	NResult GetElapsedCounts(HNStopwatch hStopwatch, NInt64 *pValue) noexcept
	{
		N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
		N_CHECK_NULL(pValue);
		NStopwatchInstance *pStopwatch = InstanceOf(hStopwatch);
		NInt64 elapsed = pStopwatch->elapsed;
		if (pStopwatch->isRunning)
		{
			NInt64 now;
			N_CHECK(NTimerGetTimestamp(&now));
			elapsed += now - pStopwatch->start;
		}
		*pValue = elapsed;
		return N_OK;
	}

	// Whole ticks, truncated toward zero; exact for any frequency.
	NTimeSpan CountsToTicks(NInt64 counts) noexcept
	{
		const NTimerState &timer = NTimerGetState();
		// Without high resolution the counts are already ticks.
		if (!timer.highResolution) return counts;
		// The 128-bit product matters: at a frequency of 1000000000, a 64-bit one would overflow
		// after about 922 seconds. 1599 counts at that frequency give 15 ticks.
		return (NTimeSpan)((__int128)counts * Calendar::TicksPerSecond / timer.frequency);
	}
}

HNType NStopwatchTypeOf(void) noexcept
{
	return NTypeDefine<NStopwatchInstance>(stopwatchTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NStopwatch"});
}

NResult NStopwatchCreate(HNStopwatch *phStopwatch) noexcept
{
	N_CHECK_NULL(phStopwatch);
	return NCreateVerified(NStopwatchTypeOf(), phStopwatch, [](HNObject hObject) noexcept
	{
		Clear(InstanceOf(hObject));
		return N_OK;
	});
}

NResult NStopwatchStartNew(HNStopwatch *phStopwatch) noexcept
{
	N_CHECK_NULL(phStopwatch);
	*phStopwatch = nullptr;
	N_CHECK(CheckCoreModule());
	N_CHECK(NStopwatchCreate(phStopwatch));
	NResult result = NStopwatchStart(*phStopwatch);
	// A stopwatch that could not be started is not handed out: it is freed and the output is null
	// again.
	if (N_FAILED(result))
	{
		NObjectFree(*phStopwatch);
		*phStopwatch = nullptr;
	}
	return result;
}

// Also stops a running stopwatch, unlike NStopwatchRestart, which leaves it running from zero.
NResult NStopwatchReset(HNStopwatch hStopwatch) noexcept
{
	N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
	Clear(InstanceOf(hStopwatch));
	return N_OK;
}

NResult NStopwatchRestart(HNStopwatch hStopwatch) noexcept
{
	N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
	NInt64 now;
	// Read before any field changes, so a timer failure leaves the stopwatch as it was.
	N_CHECK(NTimerGetTimestamp(&now));
	NStopwatchInstance *pStopwatch = InstanceOf(hStopwatch);
	pStopwatch->elapsed = 0;
	pStopwatch->isRunning = NTrue;
	pStopwatch->start = now;
	return N_OK;
}

NResult NStopwatchStart(HNStopwatch hStopwatch) noexcept
{
	N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
	NStopwatchInstance *pStopwatch = InstanceOf(hStopwatch);
	// Taking a new start here would lose the time of the run in progress.
	if (pStopwatch->isRunning) return N_OK;
	N_CHECK(NTimerGetTimestamp(&pStopwatch->start));
	pStopwatch->isRunning = NTrue;
	return N_OK;
}

NResult NStopwatchStop(HNStopwatch hStopwatch) noexcept
{
	N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
	NStopwatchInstance *pStopwatch = InstanceOf(hStopwatch);
	// A second stop must not add the same run to elapsed again.
	if (!pStopwatch->isRunning) return N_OK;
	NInt64 now;
	N_CHECK(NTimerGetTimestamp(&now));
	pStopwatch->elapsed += now - pStopwatch->start;
	pStopwatch->isRunning = NFalse;
	return N_OK;
}

NResult NStopwatchIsRunning(HNStopwatch hStopwatch, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hStopwatch, NStopwatchTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InstanceOf(hStopwatch)->isRunning;
	return N_OK;
}

// Gives raw timer counts, not time-span ticks: with a high-resolution timer of frequency
// 1000000000, one second is 1000000000 here but 10000000 from NStopwatchGetElapsed.
NResult NStopwatchGetElapsedTicks(HNStopwatch hStopwatch, NInt64 *pValue) noexcept
{
	N_CHECK(GetElapsedCounts(hStopwatch, pValue));
	return N_OK;
}

NResult NStopwatchGetElapsed(HNStopwatch hStopwatch, NTimeSpan *pValue) noexcept
{
	NInt64 counts = 0;
	// A null pValue is passed on as null, so that GetElapsedCounts reports it after checking the
	// type and the write below is not reached.
	N_CHECK(GetElapsedCounts(hStopwatch, pValue ? &counts : nullptr));
	*pValue = CountsToTicks(counts);
	return N_OK;
}

// Truncates to whole milliseconds: 12345678 ticks give 1234.
NResult NStopwatchGetElapsedMilliseconds(HNStopwatch hStopwatch, NInt64 *pValue) noexcept
{
	NInt64 counts = 0;
	N_CHECK(GetElapsedCounts(hStopwatch, pValue ? &counts : nullptr));
	*pValue = CountsToTicks(counts) / Calendar::TicksPerMillisecond;
	return N_OK;
}

NResult NStopwatchGetTimestamp(NInt64 *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCoreModule());
	N_CHECK(NTimerGetTimestamp(pValue));
	return N_OK;
}

NResult NStopwatchIsHighResolution(NBool *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCoreModule());
	*pValue = NTimerGetState().highResolution ? NTrue : NFalse;
	return N_OK;
}

NResult NStopwatchGetFrequency(NInt64 *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	// The timer state is read only after the core has started, as starting it sets up the timer.
	N_CHECK(CheckCoreModule());
	*pValue = NTimerGetState().frequency;
	return N_OK;
}
