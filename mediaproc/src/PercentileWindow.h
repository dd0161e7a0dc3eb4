#ifndef N_MEDIA_PROC_PERCENTILE_WINDOW_H_INCLUDED
#define N_MEDIA_PROC_PERCENTILE_WINDOW_H_INCLUDED

// What a local percentile filter writes for each window, and its 3 x 3 path.

#include <NTypes.h>

namespace MediaProc
{

enum class PercentileOutput
{
	lower,
	upper,
	range,
	stretch
};

// The local percentile filter of any window: one histogram per output row,
// slid along it.
NResult RunSlidingHistogram(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst,
	NSizeType dstStride, NUInt32 window, NInt32 percent, bool inPlace, PercentileOutput output) noexcept;

// The local percentile filter of window 1 (3 x 3), with the results of the
// sliding histogram: the nine values of inner windows are sorted sixteen
// windows at a time by a network of minimum/maximum steps in vector
// registers, and the percentiles read off at the ranks the target count
// gives.  Windows cut by the border are sorted one by one.
// inPlace: src and dst are the same memory.
NResult RunPercentileWindow3x3(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst,
	NSizeType dstStride, NInt32 percent, bool inPlace, PercentileOutput output) noexcept;

} // namespace MediaProc

#endif
