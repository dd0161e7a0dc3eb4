/*
 * Prepares a grey image for a finger/background split. A histogram supplies either two cut levels
 * for a linear stretch or a threshold for binarising. Stretching rewrites the pixels in place, so
 * the histogram must be taken again before a threshold is chosen from it.
 */
#include "finger/SlapContrast.h"

#include <algorithm>
#include <cmath>

namespace Biometrics
{

void SlapHistogramOf(const NByte *pixels, std::size_t count, SlapHistogram &histogram) noexcept
{
	std::fill(histogram, histogram + 256, 0u);
	for (std::size_t i = 0; i < count; ++i) ++histogram[pixels[i]];
}

void SlapStretchLevels(const SlapHistogram &histogram, NUInt64 lowCount, NUInt64 highCount, NInt32 *pLo,
	NInt32 *pHi) noexcept
{
	NUInt64 cumulative[256];
	NUInt64 sum = 0;
	for (int v = 0; v < 256; ++v) cumulative[v] = sum += histogram[v];
	*pLo = 255;
	for (int v = 0; v < 256; ++v)
	{
		if (cumulative[v] >= lowCount)
		{
			*pLo = v;
			break;
		}
	}
	*pHi = 0;
	for (int v = 255; v >= 0; --v)
	{
		if (cumulative[v] <= highCount)
		{
			*pHi = v;
			break;
		}
	}
}

void SlapStretch(NByte *pixels, std::size_t count, NInt32 lo, NInt32 hi) noexcept
{
	// With lo 50 and hi 178 the scale is 2: value 60 becomes 20, 178 gives 256 and is clamped to
	// 255, and whatever lies below 50 becomes 0.
	const double scale = 256.0 / (hi - lo);
	NByte table[256];
	for (int v = 0; v < 256; ++v) table[v] = static_cast<NByte>(std::clamp(std::trunc(scale * (v - lo)), 0.0, 255.0));
	for (std::size_t i = 0; i < count; ++i) pixels[i] = table[pixels[i]];
}

NInt32 SlapOtsuThreshold(const SlapHistogram &histogram) noexcept
{
	double total = 0, weighted = 0;
	for (int v = 0; v < 256; ++v)
	{
		total += histogram[v];
		weighted += static_cast<double>(v) * histogram[v];
	}
	const double mean = total > 0 ? weighted / total : 0;
	double omega = 0, moment = 0, best = 0;
	NInt32 threshold = 128;
	for (int t = 0; t < 256; ++t)
	{
		omega += histogram[t];
		moment += static_cast<double>(t) * histogram[t];
		// An empty class would make the divisor below zero. An empty or single-valued histogram is
		// skipped at each t and so keeps 128.
		if (omega <= 0 || omega >= total) continue;
		const double between = mean * omega - moment;
		const double value = between * between / (omega * (total - omega));
		if (value > best)
		{
			best = value;
			threshold = t;
		}
	}
	return threshold;
}

void SlapBinarize(const NByte *source, NByte *destination, std::size_t count, NInt32 threshold) noexcept
{
	for (std::size_t i = 0; i < count; ++i) destination[i] = source[i] >= threshold ? 255 : 0;
}

}
