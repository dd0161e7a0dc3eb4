/*
 * Checks that the timer reports its last stop minus its last start, in seconds, which gives zero
 * when new and a negative value between Start and Stop.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include "timer/PerformanceTimer.h"

using Tessivar::Lumivane::Internal::PerformanceTimer;

TEST(PerformanceTimerTest, ReportsStopMinusStart)
{
	PerformanceTimer timer;
	EXPECT_EQ(timer.GetElapsed(), 0.0);

	timer.Start();
	// stop still holds its older value.
	EXPECT_LT(timer.GetElapsed(), 0.0);

	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	timer.Stop();
	const double first = timer.GetElapsed();
	EXPECT_GE(first, 0.002);

	// Without another Start, the second reading spans both sleeps.
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
	timer.Stop();
	EXPECT_GT(timer.GetElapsed(), first);
}
