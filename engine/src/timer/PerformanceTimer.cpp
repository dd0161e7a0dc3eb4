/*
 * Takes raw tick counts from the steady clock at start and stop and divides their difference by
 * the tick rate fixed at construction.
 */
#include "timer/PerformanceTimer.h"

#include <chrono>

namespace Tessivar::Lumivane::Internal
{

namespace
{

using Clock = std::chrono::steady_clock;

NInt64 Counter() noexcept
{
	return static_cast<NInt64>(Clock::now().time_since_epoch().count());
}

}

// Ticks per second: a clock period of 1/1000 would give 1000.
PerformanceTimer::PerformanceTimer() noexcept
	: frequency_(static_cast<NInt64>(Clock::period::den / Clock::period::num))
{
}

void PerformanceTimer::Start() noexcept
{
	start_ = Counter();
}

void PerformanceTimer::Stop() noexcept
{
	stop_ = Counter();
}

NDouble PerformanceTimer::GetElapsed() const noexcept
{
	return static_cast<NDouble>(stop_ - start_) / static_cast<NDouble>(frequency_);
}

}
