/*
 * Checks the stopwatch API against real time, by sleeping for a few milliseconds and reading the
 * counters. The first test fixes the clock at a thousand million ticks a second, and the tick
 * figures in the others rest on that. Time is checked mostly from below, because a sleep may
 * overrun on a busy machine. The handles are freed by their owner objects, except for one event
 * that a test frees itself.
 */
#include <NTime.h>
#include <NThreads.h>
#include <NObject.h>
#include <KitTest.h>
#include <KitMessages.h>
#include <KitOwned.h>

namespace StopwatchCases
{

namespace
{

NInt64 ElapsedTicks(HNStopwatch hStopwatch)
{
	// Starts at -1, which no elapsed time can be, so a call that does not write shows up in the
	// comparison.
	NInt64 value = -1;
	EXPECT_EQ(NStopwatchGetElapsedTicks(hStopwatch, &value), N_OK);
	return value;
}

TEST(Stopwatch, TimerIsTheMonotonicClock)
{
	NBool highResolution = NFalse;
	NInt64 frequency = 0, first = 0, second = 0;
	ASSERT_EQ(NStopwatchIsHighResolution(&highResolution), N_OK);
	ASSERT_EQ(NStopwatchGetFrequency(&frequency), N_OK);
	EXPECT_TRUE(highResolution);
	// One tick is therefore one nanosecond, and 5 ms are 5,000,000 ticks.
	EXPECT_EQ(frequency, 1000000000);
	ASSERT_EQ(NStopwatchGetTimestamp(&first), N_OK);
	ASSERT_EQ(NStopwatchGetTimestamp(&second), N_OK);
	// Two readings may fall on the same tick, so equal values are allowed.
	EXPECT_LE(first, second);
	EXPECT_EQ(NStopwatchGetTimestamp(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
}

TEST(Stopwatch, RunsAddUpUntilReset)
{
	KitTest::OwnedHandle stopwatch;
	ASSERT_EQ(NStopwatchCreate(stopwatch.out()), N_OK);
	NBool running = NTrue;
	ASSERT_EQ(NStopwatchIsRunning(stopwatch.get(), &running), N_OK);
	EXPECT_FALSE(running);
	EXPECT_EQ(ElapsedTicks(stopwatch.get()), 0);

	ASSERT_EQ(NStopwatchStart(stopwatch.get()), N_OK);
	ASSERT_EQ(NThreadSleep(5), N_OK);
	ASSERT_EQ(NStopwatchStop(stopwatch.get()), N_OK);
	const NInt64 firstRun = ElapsedTicks(stopwatch.get());
	EXPECT_GE(firstRun, 5000000);
	// Stopping a stopped stopwatch changes nothing.
	ASSERT_EQ(NStopwatchStop(stopwatch.get()), N_OK);
	// Equal to the last tick, which also shows that no time is added while the stopwatch stands
	// still.
	EXPECT_EQ(ElapsedTicks(stopwatch.get()), firstRun);

	ASSERT_EQ(NStopwatchStart(stopwatch.get()), N_OK);
	ASSERT_EQ(NThreadSleep(5), N_OK);
	// Starting a running stopwatch keeps its run going.
	ASSERT_EQ(NStopwatchStart(stopwatch.get()), N_OK);
	ASSERT_EQ(NStopwatchIsRunning(stopwatch.get(), &running), N_OK);
	EXPECT_TRUE(running);
	ASSERT_EQ(NStopwatchStop(stopwatch.get()), N_OK);
	const NInt64 bothRuns = ElapsedTicks(stopwatch.get());
	// The second run is added to the first; had the second start begun a new run, the sleep before
	// it would be lost.
	EXPECT_GE(bothRuns, firstRun + 5000000);

	NTimeSpan elapsed;
	NInt64 milliseconds;
	ASSERT_EQ(NStopwatchGetElapsed(stopwatch.get(), &elapsed), N_OK);
	// Time spans count units of 100 ns and both conversions cut off the remainder: 12,345,678
	// ticks give 123,456 units and 12 ms.
	EXPECT_EQ(elapsed, bothRuns / 100);
	ASSERT_EQ(NStopwatchGetElapsedMilliseconds(stopwatch.get(), &milliseconds), N_OK);
	EXPECT_EQ(milliseconds, bothRuns / 1000000);
	EXPECT_GE(milliseconds, 10);

	ASSERT_EQ(NStopwatchReset(stopwatch.get()), N_OK);
	EXPECT_EQ(ElapsedTicks(stopwatch.get()), 0);
	ASSERT_EQ(NStopwatchIsRunning(stopwatch.get(), &running), N_OK);
	EXPECT_FALSE(running);
}

TEST(Stopwatch, RestartAndStartNewRun)
{
	KitTest::OwnedHandle stopwatch;
	ASSERT_EQ(NStopwatchStartNew(stopwatch.out()), N_OK);
	NBool running = NFalse;
	ASSERT_EQ(NStopwatchIsRunning(stopwatch.get(), &running), N_OK);
	EXPECT_TRUE(running);
	ASSERT_EQ(NThreadSleep(5), N_OK);
	ASSERT_EQ(NStopwatchStop(stopwatch.get()), N_OK);
	const NInt64 before = ElapsedTicks(stopwatch.get());
	EXPECT_GE(before, 5000000);
	ASSERT_EQ(NStopwatchRestart(stopwatch.get()), N_OK);
	ASSERT_EQ(NStopwatchIsRunning(stopwatch.get(), &running), N_OK);
	EXPECT_TRUE(running);
	ASSERT_EQ(NStopwatchStop(stopwatch.get()), N_OK);
	// A restart drops the earlier time. If it kept it, the total could not be below the first run;
	// the new run has no sleep in it and so should stay shorter.
	EXPECT_LT(ElapsedTicks(stopwatch.get()), before);
}

TEST(Stopwatch, HandleChecks)
{
	// A valid object of another type, to tell a wrong type from a null handle.
	HNSyncEvent hEvent;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, &hEvent), N_OK);
	using Operation = NResult (*)(HNStopwatch);
	// These four share one signature, so the same two handle checks run over all of them.
	for (Operation operation : {NStopwatchReset, NStopwatchRestart, NStopwatchStart, NStopwatchStop})
	{
		EXPECT_EQ(operation(nullptr), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::HStopwatchIsNull, "hStopwatch");
		EXPECT_EQ(operation(hEvent), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HStopwatchTypeIsNotExpected, "hStopwatch");
	}
	NInt64 value;
	EXPECT_EQ(NStopwatchGetElapsed(hEvent, &value), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HStopwatchTypeIsNotExpected, "hStopwatch");
	// Held as a plain handle, so it has to be freed by hand.
	NObjectFree(hEvent);

	KitTest::OwnedHandle stopwatch;
	ASSERT_EQ(NStopwatchCreate(stopwatch.out()), N_OK);
	EXPECT_EQ(NStopwatchGetElapsedMilliseconds(stopwatch.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NStopwatchIsRunning(stopwatch.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_EQ(NStopwatchCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhStopwatchIsNull, "phStopwatch");
}

}

} // namespace StopwatchCases
