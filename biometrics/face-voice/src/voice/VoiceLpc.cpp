/*
 * Turns one frame of samples into cepstral coefficients. VoiceLpcCepstrum drives the chain: it
 * sets the frame bounds, has VoiceAutocorrelation fill the autocorrelation row, has
 * VoiceLevinsonDurbin turn that into a predictor, then runs the cepstral recursion. The stages
 * pass data through the analyzer's rows, so their order matters and one analyzer serves one frame
 * at a time. A frame that fails numerically gives N_OK with *pSucceed at 0, while error results
 * stand for bad arguments or failed allocation.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "voice/VoiceAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The LPC analysis of one frame: optional window, plain or warped
// autocorrelation, the Levinson-Durbin recursion and the LPC cepstrum.

namespace Biometrics
{

void VoiceLpcInit(VoiceLpcAnalyzer *pLpc) noexcept
{
	*pLpc = VoiceLpcAnalyzer{};
}

NResult VoiceLpcAllocate(VoiceLpcAnalyzer *pLpc, NInt order) noexcept
{
	if (!pLpc) return NSetError(N_E_ARGUMENT, "pLpc is invalid", "pLpc");
	return VoiceAnalyzerSetOrder(*pLpc, order);
}

void VoiceLpcClearRows(VoiceLpcAnalyzer &lpc) noexcept
{
	for (double *p : lpc.pCoefficients)
		if (p) std::fill_n(p, lpc.order + 1, 0.0);
}

NResult VoiceLpcFrameMatrices(VoiceLpcAnalyzer &lpc, NInt rows, NInt columns) noexcept
{
	// Rows must match exactly, while a wider capacity is reused. If growth fails part way below,
	// the null pointer left behind keeps this false on the next call, so the whole set is made
	// again.
	bool made = lpc.frameRows == rows && lpc.frameCapacity >= columns;
	for (double *p : lpc.pFrameMatrices) made = made && p;
	if (made) return N_OK;
	const NInt capacity = std::max(columns, 1);
	for (double *&p : lpc.pFrameMatrices)
	{
		NInt size = 0;
		NFree(p);
		p = nullptr;
		N_CHECK(VoiceGrow(p, size, static_cast<NSizeType>(rows) * static_cast<NSizeType>(capacity)));
	}
	lpc.frameRows = rows;
	lpc.frameCapacity = capacity;
	return N_OK;
}

NResult VoiceAutocorrelation(VoiceLpcAnalyzer *pLpc, const double *pSamples, NInt total) noexcept
{
	VoiceLpcAnalyzer &lpc = *pLpc;
	const NInt start = lpc.frameStart;
	const NInt n = lpc.frameEnd - start;
	const NInt p = lpc.order;
	// Together these bounds give n >= 3, which also keeps the window's division by n - 1 valid.
	if (!(1 < p && p < n)) return NSetError(N_E_INVALID_OPERATION);
	const NSizeType size = static_cast<NSizeType>(n) + 1;
	// One capacity covers both buffers. Clearing pAllPass before growing means that a failure
	// leaves it null and forces another attempt next time.
	if (!lpc.pFrame || !lpc.pAllPass || lpc.frameCopyCapacity < n + 1)
	{
		NInt capacity = 0;
		NFree(lpc.pAllPass);
		lpc.pAllPass = nullptr;
		N_CHECK(VoiceGrow(lpc.pFrame, lpc.frameCopyCapacity, size));
		N_CHECK(VoiceGrow(lpc.pAllPass, capacity, size));
	}
	double *copy = lpc.pFrame;
	const double *x = pSamples + start;
	if (lpc.windowed)
	{
		// The window rises from 0.12 to 1.0 over half a cosine period; the
		// cosine advances by a rotation.
		const double step = std::numbers::pi / (n - 1);
		const double cosStep = std::cos(step), sinStep = std::sin(step);
		double c = 1.0, s = 0.0;
		for (NInt k = 0; k < n; ++k)
		{
			copy[k] = (0.56 - 0.44 * c) * x[k];
			// Held in a temporary because the sine update still needs the old cosine.
			const double next = c * cosStep - s * sinStep;
			s = s * cosStep + c * sinStep;
			c = next;
		}
		copy[n] = 0.0;
	}
	else
	{
		// Samples past the end of the signal become zeros: with total 100, start 90 and n 30, ten
		// are copied and the rest filled.
		const NInt available = std::clamp<NInt>(total - start, 0, n + 1);
		std::copy_n(x, available, copy);
		std::fill(copy + available, copy + n + 1, 0.0);
	}
	double *r = LpcRow(lpc, lpcAutocorrelation);
	const double inverse = 1.0 / n;
	if (lpc.lambda == 0.0)
	{
		for (NInt k = 0; k <= p; ++k)
		{
			double sum = 0.0;
			for (NInt i = 0; i < n - k; ++i) sum += copy[i] * copy[i + k];
			// Dividing by n at each lag, not by n - k, keeps the sequence positive semidefinite,
			// so in exact arithmetic no reflection coefficient exceeds 1 in size.
			r[k] = sum * inverse;
		}
		return N_OK;
	}
	// Warped: each pass runs a first-order all-pass from the last sample to
	// the first, in place, with zero beyond the frame.
	double *y = lpc.pAllPass;
	std::copy_n(copy, n, y);
	double energy = 0.0;
	for (NInt i = 0; i < n; ++i) energy += copy[i] * copy[i];
	r[0] = energy * inverse;
	const double lambda = lpc.lambda;
	// The filter runs on what the previous pass left in y, so r[j] correlates the frame with
	// itself filtered j times. At lambda 0 a pass would be a shift by one sample, which is the
	// plain lag.
	for (NInt j = 1; j <= p; ++j)
	{
		double oldNext = 0.0, newNext = 0.0, sum = 0.0;
		for (NInt i = n - 1; i >= 0; --i)
		{
			const double old = y[i];
			// With lambda 0.5 and a frame ending in 4, 2, the last sample gives 0 - 0.5 * (2 - 0)
			// = -1 and the one before gives 2 - 0.5 * (4 + 1) = -0.5.
			const double value = oldNext - lambda * (old - newNext);
			y[i] = value;
			oldNext = old;
			newNext = value;
			sum += copy[i] * value;
		}
		r[j] = sum * inverse;
	}
	return N_OK;
}

NResult VoiceLevinsonDurbin(VoiceLpcAnalyzer *pLpc, NInt order, NInt *pSucceed) noexcept
{
	VoiceLpcAnalyzer &lpc = *pLpc;
	*pSucceed = 0;
	if (order != lpc.order || !lpc.pCoefficients[0]) N_CHECK(VoiceLpcAllocate(&lpc, order));
	double *a = LpcRow(lpc, lpcPredictor), *previous = LpcRow(lpc, lpcPrevious);
	double *errors = LpcRow(lpc, lpcErrors), *reflections = LpcRow(lpc, lpcReflections);
	const double *r = LpcRow(lpc, lpcAutocorrelation);
	std::fill_n(a, order + 1, 0.0);
	a[0] = 1.0;
	lpc.maxReflection = 0.0;
	double error = r[0];
	errors[0] = error;
	// A silent frame, or a NaN energy, ends here as failed before anything is divided by it.
	if (!(r[0] > 1e-11)) return N_OK;
	for (NInt i = 1; i <= order; ++i)
	{
		double s = 0.0;
		for (NInt j = 0; j < i; ++j) s += a[j] * r[i - j];
		// For r = 1, 0.5, 0.25 the first step gives k = -0.5 and error 0.75; the second sums 0.25
		// - 0.25 = 0, so k = 0 and a = 1, -0.5, 0.
		const double k = -s / error;
		if (std::fabs(k) > lpc.maxReflection)
		{
			lpc.maxReflection = std::fabs(k);
			if (std::fabs(k) > 1.0) return N_OK;
		}
		// NaN passes both comparisons above unnoticed, so it needs its own test.
		if (!std::isfinite(k)) return N_OK;
		reflections[i] = k;
		// The update reads the old coefficients from both ends, so it cannot work in place.
		std::copy_n(a, i, previous);
		previous[i] = 0.0;
		for (NInt j = 0; j <= i; ++j) a[j] = previous[j] + k * previous[i - j];
		error *= 1.0 - k * k;
		errors[i] = error;
	}
	*pSucceed = 1;
	return N_OK;
}

NResult VoiceLpcCepstrum(const double *pSamples, VoiceLpcAnalyzer *pLpc, NInt total, NInt frameStart, NInt frameEnd,
	NInt count, NInt *pSucceed) noexcept
{
	VoiceLpcAnalyzer &lpc = *pLpc;
	*pSucceed = 0;
	const NInt p = lpc.order;
	if (count > p + 1) return NSetError(N_E_INVALID_OPERATION);
	double *a = LpcRow(lpc, lpcPredictor);
	// Without samples the predictor row is used as it stands, and must already have the sign
	// convention set below.
	if (pSamples)
	{
		lpc.frameStart = frameStart;
		lpc.frameEnd = frameEnd;
		N_CHECK(VoiceAutocorrelation(&lpc, pSamples, total));
		NInt succeed = 0;
		N_CHECK(VoiceLevinsonDurbin(&lpc, p, &succeed));
		if (!succeed) return N_OK;
		// The predictor convention x[n] ~ sum a[k] x[n - k].
		for (NInt k = 1; k <= p; ++k) a[k] = -a[k];
	}
	double *c = LpcRow(lpc, lpcCepstrum);
	bool finite = true;
	for (NInt d = 1; d <= count; ++d)
	{
		// Coefficient d is stored at c[d - 1]. For a[1] = 0.5 and a[2] = 0, c[0] = 0.5 and c[1] =
		// (1 - 1/2) * 0.5 * 0.5 = 0.125.
		double value = d <= p ? a[d] : 0.0;
		for (NInt i = 1; i <= std::min(p, d - 1); ++i)
			value += (1.0 - static_cast<double>(i) / d) * a[i] * c[d - i - 1];
		c[d - 1] = value;
		finite = finite && std::isfinite(value);
	}
	// An unstable warping (a factor of 1 or more) can make the cepstrum
	// overflow: such a frame counts as failed.
	*pSucceed = finite ? 1 : 0;
	return N_OK;
}

}
