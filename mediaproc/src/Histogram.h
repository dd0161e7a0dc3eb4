#ifndef N_MEDIA_PROC_HISTOGRAM_H_INCLUDED
#define N_MEDIA_PROC_HISTOGRAM_H_INCLUDED

// The percentile searches over a 256-counter histogram, shared by the
// global and the windowed percentile operations.

#include <cstdint>

namespace MediaProc
{

struct Histogram
{
	uint32_t counts[256] = {};

	// The first value from 0 upwards at which the running count reaches t.
	int Lower(uint64_t t) const noexcept
	{
		uint64_t sum = 0;
		for (int v = 0; v < 255; ++v)
		{
			sum += counts[v];
			if (sum >= t) return v;
		}
		return 255;
	}

	// The first value from 255 downwards at which the running count reaches
	// t, not searched below floor.
	int Upper(uint64_t t, int floor = 0) const noexcept
	{
		uint64_t sum = 0;
		for (int v = 255; v > floor; --v)
		{
			sum += counts[v];
			if (sum >= t) return v;
		}
		return floor;
	}
};

// The target count of n pixels at percent.
constexpr uint64_t PercentileTarget(uint64_t n, int32_t percent) noexcept
{
	return (n * static_cast<uint64_t>(percent) + 50) / 100;
}

} // namespace MediaProc

#endif
