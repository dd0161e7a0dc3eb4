#ifndef N_TIME_INIT_H_INCLUDED
#define N_TIME_INIT_H_INCLUDED

// The process-wide timer behind stopwatches: whether a high-resolution
// counter exists and how many counts it makes per second.  Core start-up
// calls NTimerInit as one of its steps; every reader also makes sure it ran,
// so the timer works before or without start-up.  It never fails.

#include "NTypes.h"

struct NTimerState
{
	bool highResolution;
	NInt64 frequency; // counts per second
};

// A start-up step; always succeeds.
NResult NTimerInit() noexcept;
const NTimerState &NTimerGetState() noexcept;

// The counter's current count (the UTC clock in ticks without a counter).
NResult NTimerGetTimestamp(NInt64 *pValue) noexcept;

#endif
