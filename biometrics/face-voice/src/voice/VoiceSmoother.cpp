#include <NCheck.h>

#include "voice/VoiceAnalysis.h"

#include <cmath>

// The exponential local-regression smoother: a two-sided kernel d^|k| run as
// a forward and a backward recursion, giving a smoothed value whose weights
// sum to 1 and a second-derivative estimate whose weights sum to 0.

namespace Biometrics
{

void VoiceSmootherClear(VoiceSmoother *pSmoother) noexcept
{
	*pSmoother = VoiceSmoother{};
}

NResult VoiceSmootherInit(VoiceSmoother *pSE, double alpha) noexcept
{
	if (!pSE) return NSetError(N_E_ARGUMENT_NULL, "One of pSE elements is NULL", "pSE");
	VoiceSmoother &s = *pSE;
	s.alpha = alpha;
	s.g0 = s.a = s.b = s.c0 = s.d = s.e = s.decay = s.w = 0.0;
	if (!(alpha > voiceEpsilon)) return N_OK;
	const double d = std::exp(-1.0 / alpha);
	const double e = 1.0 - d;
	const double e2 = e * e;
	if (e2 * e2 < voiceEpsilon) return NSetError(N_E_ARITHMETIC);
	// Moments of the kernel: sum d^|k|, sum |k| d^|k|, sum k^2 d^|k|,
	// sum |k|^3 d^|k|.
	const double m0 = (1.0 + d) / e;
	const double m1 = 2.0 * d / e2;
	const double m2 = 2.0 * d * (1.0 + d) / (e2 * e);
	const double m3 = 2.0 * d * (1.0 + 4.0 * d + d * d) / (e2 * e2);
	const double M[4] = {m0, m1, m2, m3};
	double x[2] = {};
	const double unit[2] = {1.0, 0.0};
	// The first solve only tells a singular system early.
	N_CHECK(VoiceSolve2x2(x, M, unit));
	const double second[2] = {0.0, 2.0};
	N_CHECK(VoiceSolve2x2(x, M, second));
	s.g0 = 1.0 / e;
	s.c0 = d / e2;
	s.decay = d;
	s.w = m1;
	s.a = 1.0 / (m1 / alpha + m0);
	s.d = s.a / alpha;
	s.b = x[0];
	s.e = x[1];
	return N_OK;
}

NResult VoiceSmootherRun(VoiceSmoother *pSmoother, const double *pValues, NInt count) noexcept
{
	VoiceSmoother &s = *pSmoother;
	if (count <= 0)
	{
		s.length = 0;
		return N_OK;
	}
	bool made = s.capacity >= count;
	for (double *p : s.pBlocks) made = made && p;
	if (!made)
	{
		for (double *&p : s.pBlocks)
		{
			NInt capacity = 0;
			N_CHECK(VoiceGrow(p, capacity, static_cast<NSizeType>(count)));
		}
		s.capacity = count;
	}
	s.length = count;
	double *y1 = s.pBlocks[0], *y2 = s.pBlocks[1], *z1 = s.pBlocks[2], *z2 = s.pBlocks[3];
	double *out1 = s.pBlocks[4], *out2 = s.pBlocks[5];
	const double *x = pValues;
	const double d = s.decay;
	y1[0] = s.g0 * x[0];
	y2[0] = s.c0 * x[0];
	for (NInt k = 1; k < count; ++k)
	{
		y1[k] = d * y1[k - 1] + x[k];
		y2[k] = d * (y1[k - 1] + y2[k - 1]);
	}
	const NInt last = count - 1;
	z1[last] = s.g0 * x[last];
	z2[last] = s.c0 * x[last];
	for (NInt k = last - 1; k >= 0; --k)
	{
		z1[k] = d * z1[k + 1] + x[k];
		z2[k] = d * (z1[k + 1] + z2[k + 1]);
	}
	for (NInt k = 0; k < count; ++k)
	{
		const double t = y1[k] + z1[k] - x[k];
		const double o = y2[k] + z2[k];
		out1[k] = s.d * o + s.a * t;
		out2[k] = s.e * o + s.b * t;
	}
	return N_OK;
}

}
