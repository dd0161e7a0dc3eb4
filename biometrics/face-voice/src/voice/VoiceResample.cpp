/*
 * Turns 16-bit samples at one rate into doubles at another, in a buffer the caller passes in again
 * on later calls. A rate ratio within a millionth of a whole number picks single samples, and
 * other ratios weigh up to six neighbours with a windowed sinc. VoiceResampleSamples checks its
 * out pointers first. When the conversion fails it frees the buffer and zeroes both lengths, so
 * the three stay consistent.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "voice/VoiceFeatures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Bringing sound to the working sample rate.

namespace Biometrics
{

double VoiceLanczosKernel(double a, double x) noexcept
{
	if (std::fabs(x) < 1.1920929e-7) return 1.0;
	if (std::fabs(x) >= a) return 0.0;
	const double px = std::numbers::pi * x;
	return std::sin(px) / px * (std::sin(px / a) / (px / a));
}

namespace
{

NResult Resample(const NInt16 *pSamples, NInt count, double srcRate, double dstRate, double **ppOut, NInt *pLength,
	NInt *pAllocatedLength) noexcept
{
	if (!(srcRate > 0.0 && std::isfinite(srcRate))) return NSetError(N_E_ARGUMENT, "srcRate is invalid", "srcRate");
	if (!(dstRate > 0.0 && std::isfinite(dstRate))) return NSetError(N_E_ARGUMENT, "dstRate is invalid", "dstRate");
	const double ratio = srcRate / dstRate;
	const double length = std::trunc(std::max(count, 0) / ratio);
	// Checked before the cast, because converting a double outside the range of NInt is undefined.
	if (length > static_cast<double>(N_INT32_MAX)) return NSetError(N_E_OVERFLOW);
	const NInt n = static_cast<NInt>(length);
	N_CHECK(VoiceGrow(*ppOut, *pAllocatedLength, static_cast<NSizeType>(n)));
	*pLength = n;
	double *out = *ppOut;
	std::fill_n(out, n, 0.0);
	const double whole = std::trunc(ratio);
	if (std::fabs(ratio - whole) < 1e-6 && whole >= 1.0)
	{
		const NInt64 step = static_cast<NInt64>(whole);
		for (NInt i = 0; i < n; ++i) out[i] = pSamples[i * step];
		return N_OK;
	}
	for (NInt i = 0; i < n; ++i)
	{
		const double f = ratio * i;
		const NInt64 g = static_cast<NInt64>(f);
		// For f = 10.4 the sum covers samples 8 to 13, the ones less than 3 away; near the ends it
		// uses fewer.
		const NInt64 last = std::min<NInt64>(count - 1, g + 3);
		double sum = 0.0;
		for (NInt64 j = std::max<NInt64>(0, g - 2); j <= last; ++j)
			sum += VoiceLanczosKernel(3.0, f - static_cast<double>(j)) * pSamples[j];
		out[i] = std::clamp(sum, -2147483648.0, 2147483647.0);
	}
	return N_OK;
}

}

NResult VoiceResampleSamples(const NInt16 *pSamples, NInt count, double srcRate, double dstRate, double **ppOut,
	NInt *pLength, NInt *pAllocatedLength) noexcept
{
	N_CHECK_NULL(ppOut);
	N_CHECK_NULL(pLength);
	N_CHECK_NULL(pAllocatedLength);
	const NResult result = Resample(pSamples, count, srcRate, dstRate, ppOut, pLength, pAllocatedLength);
	if (N_FAILED(result))
	{
		NFree(*ppOut);
		*ppOut = nullptr;
		*pLength = 0;
		*pAllocatedLength = 0;
	}
	return result;
}

}
