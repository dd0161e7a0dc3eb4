/*
 * Inverts packed symmetric matrices and supplies the growing buffers used by the voice code.
 * VoiceInvertPacked chains the other steps: VoiceCholesky factors the matrix into a full square,
 * and VoiceCholeskySolve applies that factor to an identity matrix. A matrix that is not positive
 * definite is reported by *pSucceed at 0 with N_OK, so callers must test both.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "voice/VoiceAnalysis.h"

#include <cmath>

// Packed symmetric matrices: Cholesky factor with determinant, solve,
// inverse, and the 2x2 solve of the smoother's coefficients.

namespace Biometrics
{

NResult VoiceGrow(void **pp, NInt *pCapacity, NSizeType count, NSizeType elementSize) noexcept
{
	if (*pp && static_cast<NSizeType>(*pCapacity) >= count) return N_OK;
	// Tested before the free, so an oversized request leaves the old block intact. Past this point
	// the old contents are lost, and a failed allocation leaves null with capacity 0.
	if (count > static_cast<NSizeType>(N_INT32_MAX)) return NSetError(N_E_OVERFLOW);
	NFree(*pp);
	*pp = nullptr;
	*pCapacity = 0;
	N_CHECK(NCAllocRowRaw(count == 0 ? 1 : count, elementSize, pp));
	*pCapacity = static_cast<NInt>(count);
	return N_OK;
}

NResult VoiceCholesky(NInt m, const double *pA, double *pL, double *pDet, NInt *pSucceed) noexcept
{
	*pSucceed = 0;
	double logSum = 0.0;
	// The input is the lower triangle row by row and is read once in sequence. For 4, 2, 5 the
	// factor rows are 2, 0 and 1, 2, with determinant 16.
	const double *a = pA;
	for (NInt b = 0; b < m; ++b)
	{
		double *row = pL + static_cast<NSizeType>(b) * m;
		for (NInt j = 0; j < b; ++j)
		{
			const double *other = pL + static_cast<NSizeType>(j) * m;
			double sum = *a++;
			for (NInt k = 0; k < j; ++k) sum -= row[k] * other[k];
			row[j] = sum / other[j];
		}
		double pivot = *a++;
		for (NInt j = 0; j < b; ++j) pivot -= row[j] * row[j];
		// Also catches NaN. The factor is then only partly written and *pDet untouched.
		if (!(pivot > 0.0)) return N_OK;
		row[b] = std::sqrt(pivot);
		// Summing logarithms keeps a long product of pivots from overflowing or underflowing
		// midway.
		logSum += std::log(row[b]);
		for (NInt j = b + 1; j < m; ++j) row[j] = 0.0;
	}
	*pDet = std::exp(2.0 * logSum);
	*pSucceed = 1;
	return N_OK;
}

NResult VoiceCholeskySolve(NInt m, double *pX, const double *pL, NInt *pSucceed) noexcept
{
	*pSucceed = 0;
	const auto L = [&](NInt i, NInt j) { return pL[static_cast<NSizeType>(i) * m + j]; };
	// Each column of X is solved in place, forwards with L and then backwards with its transpose.
	// The backward pass divides by diagonals already checked in the forward one.
	for (NInt j = 0; j < m; ++j)
	{
		const auto X = [&](NInt i) -> double & { return pX[static_cast<NSizeType>(i) * m + j]; };
		for (NInt i = 0; i < m; ++i)
		{
			if (L(i, i) < voiceTinyPivot) return N_OK;
			double sum = X(i);
			for (NInt k = 0; k < i; ++k) sum -= L(i, k) * X(k);
			X(i) = sum / L(i, i);
		}
		for (NInt h = m - 1; h >= 0; --h)
		{
			double sum = X(h);
			for (NInt l = h + 1; l < m; ++l) sum -= L(l, h) * X(l);
			X(h) = sum / L(h, h);
		}
	}
	*pSucceed = 1;
	return N_OK;
}

NResult VoiceInvertPacked(NInt m, const double *a, double *a1, double *wrk, double *wrk1, double *pDet,
	NInt *pSucceed) noexcept
{
	N_CHECK_NULL(a);
	N_CHECK_NULL(a1);
	N_CHECK_NULL(wrk);
	N_CHECK_NULL(wrk1);
	N_CHECK_NULL(pDet);
	N_CHECK_NULL(pSucceed);
	*pSucceed = 0;
	double det = -1.0;
	NInt succeed = 0;
	N_CHECK(VoiceCholesky(m, a, wrk, &det, &succeed));
	if (!succeed) return N_OK;
	for (NInt i = 0; i < m; ++i)
		for (NInt j = 0; j < m; ++j) wrk1[static_cast<NSizeType>(i) * m + j] = i == j ? 1.0 : 0.0;
	N_CHECK(VoiceCholeskySolve(m, wrk1, wrk, &succeed));
	if (!succeed) return N_OK;
	// Only the lower triangle is stored, as the inverse is symmetric too.
	for (NInt i = 0; i < m; ++i)
		for (NInt j = 0; j <= i; ++j) a1[PackedIndex(i, j)] = wrk1[static_cast<NSizeType>(i) * m + j];
	*pDet = det;
	*pSucceed = 1;
	return N_OK;
}

NResult VoiceSolve2x2(double *x, const double *M, const double *b) noexcept
{
	const double det = M[0] * M[3] - M[1] * M[2];
	// A negative determinant is refused as well as a tiny one, and so is NaN.
	if (!(det >= voiceEpsilon)) return NSetError(N_E_ARITHMETIC);
	x[0] = (M[3] * b[0] - M[1] * b[1]) / det;
	x[1] = (M[0] * b[1] - M[2] * b[0]) / det;
	return N_OK;
}

}
