#ifndef N_CHANNEL_NORMALISE_H_INCLUDED
#define N_CHANNEL_NORMALISE_H_INCLUDED

// The normalisation of one channel by its minimum m and maximum M, shared by
// the pixel row reader and the sound conversion: (x - m) / (M - m) in
// extended precision with x clamped between the bounds; every value 0 when
// the bounds are equal.

#include "formats/ChannelValues.h"

#include <algorithm>

namespace NMediaConversion
{

template <typename T>
void NormaliseChannel(const NByte *pChannel, NSizeType step, T m, T M, NInt length, double *pOut) noexcept
{
	using NMediaFormats::LoadChannel;
	if (m == M)
	{
		std::fill(pOut, pOut + length, 0.0);
		return;
	}
	const T lo = std::min(m, M), hi = std::max(m, M);
	const long double lm = static_cast<long double>(m);
	const long double range = static_cast<long double>(M) - lm;
	for (NInt i = 0; i < length; i++, pChannel += step)
	{
		T x = LoadChannel<T>(pChannel, 0);
		// A NaN sample clamps to the minimum: !(x >= lo) holds for it.
		if (!(x >= lo)) x = lo;
		else if (x > hi) x = hi;
		pOut[i] = static_cast<double>((static_cast<long double>(x) - lm) / range);
	}
}

}

#endif
