#ifndef VOICE_ANALYSIS_H_INCLUDED
#define VOICE_ANALYSIS_H_INCLUDED

// The numeric building blocks of voice extraction and phrase matching:
// packed symmetric matrices (lower triangle by rows, element (i, j), j <= i,
// at i(i+1)/2 + j), the LPC analyser of one frame and the exponential
// local-regression smoother.  Results are 0 or a recorded failure; a
// success flag of 0 with result 0 is an ordinary outcome.

#include "voice/VoiceExtractState.h"

namespace Biometrics
{

// The analyser and smoother are the extractor state's analysis area and
// LPC work area.
using VoiceLpcAnalyzer = VoiceAnalysisState;
using VoiceSmoother = VoiceLpcArea;

constexpr double voiceEpsilon = 2.220446049250313e-16;
constexpr double voiceTinyPivot = 1.1754944e-38;

inline NSizeType PackedIndex(NInt i, NInt j) noexcept
{
	return static_cast<NSizeType>(i) * (i + 1) / 2 + j;
}

// L (m x m, row-major, upper part zero) with A = L L^T; succeed 0 when a
// pivot is not positive.
NResult VoiceCholesky(NInt m, const double *pA, double *pL, double *pDet, NInt *pSucceed) noexcept;
// X := A^-1 X for X m x m; succeed 0 on a vanishing diagonal of L.
NResult VoiceCholeskySolve(NInt m, double *pX, const double *pL, NInt *pSucceed) noexcept;
// The packed inverse of packed A; pDet is written only on success.
NResult VoiceInvertPacked(NInt m, const double *a, double *a1, double *wrk, double *wrk1, double *pDet,
	NInt *pSucceed) noexcept;
// x := M^-1 b for M row-major 2 x 2; -17 when det(M) is below epsilon.
NResult VoiceSolve2x2(double *x, const double *M, const double *b) noexcept;

// Clears every field (frees nothing).
void VoiceSmootherClear(VoiceSmoother *pSmoother) noexcept;
NResult VoiceSmootherInit(VoiceSmoother *pSE, double alpha) noexcept;
// Smooths count values; the outputs and ramp sums stay readable.
NResult VoiceSmootherRun(VoiceSmoother *pSmoother, const double *pValues, NInt count) noexcept;
inline double *SmootherForwardRamp(const VoiceSmoother &s) noexcept { return s.pBlocks[1]; }
inline double *SmootherBackwardRamp(const VoiceSmoother &s) noexcept { return s.pBlocks[3]; }
inline double *SmootherOutput1(const VoiceSmoother &s) noexcept { return s.pBlocks[4]; }
inline double *SmootherOutput2(const VoiceSmoother &s) noexcept { return s.pBlocks[5]; }

// Coefficient rows of the analyser.
enum VoiceLpcRow
{
	lpcPredictor,
	lpcPrevious,
	lpcWork,
	lpcErrors,
	lpcReflections,
	lpcCepstrum,
	lpcAutocorrelation
};
inline double *LpcRow(const VoiceLpcAnalyzer &lpc, VoiceLpcRow row) noexcept { return lpc.pCoefficients[row]; }

// Clears every field (frees nothing).
void VoiceLpcInit(VoiceLpcAnalyzer *pLpc) noexcept;
// Seven rows of order + 1 doubles; nothing when the order is already set.
NResult VoiceLpcAllocate(VoiceLpcAnalyzer *pLpc, NInt order) noexcept;
// Zeroes the seven rows.
void VoiceLpcClearRows(VoiceLpcAnalyzer &lpc) noexcept;
// Frame matrices of rows x at least columns doubles (raw, smoothed,
// deviations), row stride frameCapacity.
NResult VoiceLpcFrameMatrices(VoiceLpcAnalyzer &lpc, NInt rows, NInt columns) noexcept;
// r[0..p] of the frame [frameStart, frameEnd) of pSamples (total samples).
NResult VoiceAutocorrelation(VoiceLpcAnalyzer *pLpc, const double *pSamples, NInt total) noexcept;
NResult VoiceLevinsonDurbin(VoiceLpcAnalyzer *pLpc, NInt order, NInt *pSucceed) noexcept;
// The frame's cepstrum c_1..c_count at index 0..count-1 of the cepstrum row;
// with NULL samples only recomputes it from the stored coefficients.
NResult VoiceLpcCepstrum(const double *pSamples, VoiceLpcAnalyzer *pLpc, NInt total, NInt frameStart, NInt frameEnd,
	NInt count, NInt *pSucceed) noexcept;

// A block of count elements of T that only grows: *pp is replaced by a
// zeroed one when *pCapacity is below count.
NResult VoiceGrow(void **pp, NInt *pCapacity, NSizeType count, NSizeType elementSize) noexcept;
template <typename T>
NResult VoiceGrow(T *&p, NInt &capacity, NSizeType count) noexcept
{
	void *pBlock = p;
	const NResult result = VoiceGrow(&pBlock, &capacity, count, sizeof(T));
	p = static_cast<T *>(pBlock);
	return result;
}

}

#endif
