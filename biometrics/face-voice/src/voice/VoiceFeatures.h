#ifndef VOICE_FEATURES_H_INCLUDED
#define VOICE_FEATURES_H_INCLUDED

// Speech of one phrase to one voice record: resampling to the working rate,
// then the frames that carry speech analysed in two streams (differing in
// warping and windowing) into a weighted covariance of cepstral deviations
// and one binary word per selected frame.

#include <NSRecord.h>

#include "voice/VoiceAnalysis.h"

namespace Biometrics
{

// Extraction statuses: no record, a record made, too little usable sound.
constexpr NInt voiceStatusNone = 0;
constexpr NInt voiceStatusRecord = 1;
constexpr NInt voiceStatusTooShort = 90;
constexpr NUInt16 voiceProductType = 0x700;
constexpr NInt voiceStreamCount = 2;

// Lanczos-3 resampling (plain decimation for whole ratios) into a double
// buffer that only grows; on failure the buffer is freed and both lengths
// are 0.
NResult VoiceResampleSamples(const NInt16 *pSamples, NInt count, double srcRate, double dstRate, double **ppOut,
	NInt *pLength, NInt *pAllocatedLength) noexcept;
double VoiceLanczosKernel(double a, double x) noexcept;

// The record of the samples (changed at both ends) under the extract
// block's settings; status 90 and no record for too little usable sound.
NResult VoiceExtractRecord(VoiceExtractState *pParams, double *pData, NInt count, NInt *pStatus,
	HNSRecord *phRecord) noexcept;

}

#endif
