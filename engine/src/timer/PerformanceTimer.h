#ifndef LV_PERFORMANCE_TIMER_H_INCLUDED
#define LV_PERFORMANCE_TIMER_H_INCLUDED

// A stopwatch over the monotonic high-resolution clock, read in counts.
// Elapsed is (stop - start) / frequency: negative between a Start and the
// next Stop, because stop still holds its older value.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

class PerformanceTimer
{
public:
	PerformanceTimer() noexcept;

	void Start() noexcept;
	void Stop() noexcept;
	// Seconds.
	NDouble GetElapsed() const noexcept;

private:
	NInt64 frequency_;
	NInt64 start_ = 0;
	NInt64 stop_ = 0;
};

}

#endif
