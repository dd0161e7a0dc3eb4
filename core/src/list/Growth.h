#ifndef N_GROWTH_H_INCLUDED
#define N_GROWTH_H_INCLUDED

// The growth rule of the core's growable records: from capacity, add steps
// until needed fits.  A positive growth is the step; a negative growth -k
// makes each step capacity / k of the capacity before growing.  A step that
// comes to 0 (an empty record, or k above the capacity) becomes minStep, so
// that growth always reaches the need.

#include <NTypes.h>

inline NInt64 NGrownCapacity(NInt64 capacity, NInt32 growth, NInt64 needed, NInt64 minStep) noexcept
{
	NInt64 step = growth > 0 ? growth : capacity / -static_cast<NInt64>(growth);
	if (step < 1) step = minStep;
	return capacity + (needed - capacity + step - 1) / step * step;
}

#endif
