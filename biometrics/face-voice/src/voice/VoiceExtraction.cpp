#include <NCheck.h>
#include <NMemory.h>

#include "features/NSRecordData.h"
#include "voice/VoiceFeatures.h"

#include <algorithm>
#include <cmath>
#include <limits>

// One phrase's samples to one voice record: the activity envelope picks the
// frames that carry speech, each stream turns them into LPC cepstra, and the
// deviations of the cepstra from their smoothed trajectories make the
// record's covariance and binary words.

namespace Biometrics
{

namespace
{

// The frames kept for analysis: their starts and activity values.
struct KeptFrames
{
	const double *pStarts;
	const double *pValues;
	NInt count;
	NInt length; // samples per frame
	double threshold;
};

NResult GrowPair(double *(&blocks)[2], NInt &capacity, NSizeType count) noexcept
{
	if (blocks[0] && blocks[1] && static_cast<NSizeType>(capacity) >= count) return N_OK;
	NInt first = 0, second = 0;
	NFree(blocks[0]);
	NFree(blocks[1]);
	blocks[0] = blocks[1] = nullptr;
	capacity = 0;
	N_CHECK(VoiceGrow(blocks[0], first, count));
	N_CHECK(VoiceGrow(blocks[1], second, count));
	capacity = first;
	return N_OK;
}

// Slope estimates around every fourth sample, smoothed into an envelope
// whose ramp sums mark where the sound rises above its surroundings.
NResult ActivityEnvelope(VoiceExtractState &state, const double *x, NInt q, NInt frameLength) noexcept
{
	N_CHECK(GrowPair(state.pBlockValues, state.blockValuesCapacity, static_cast<NSizeType>(q)));
	double *activity = state.pBlockValues[0];
	for (NInt i = 0; i < q; ++i)
	{
		const double *p = x + 4 * static_cast<NSizeType>(i);
		activity[i] = std::fabs(p[4] - p[2]) / 2 + std::fabs(p[5] - p[1]) / 3 + std::fabs(p[6] - p[0]) / 6;
	}
	VoiceSmoother &envelope = state.lpcArea;
	N_CHECK(VoiceSmootherInit(&envelope, frameLength / 2));
	N_CHECK(VoiceSmootherRun(&envelope, activity, q));
	const double *forward = SmootherForwardRamp(envelope), *backward = SmootherBackwardRamp(envelope);
	for (NInt i = 1; i < q - 1; ++i) activity[i] = 0.5 * std::min(forward[i], backward[i]) / envelope.w;
	activity[0] = activity[1] + 1;
	activity[q - 1] = activity[q - 2] + 1;
	return N_OK;
}

// Frames whose samples are not mostly runs of equal values, with their mean
// activity; step is the frame step in samples (at least 6).
NResult Framing(VoiceExtractState &state, const double *x, NInt n, NInt q, NInt frameLength, double step) noexcept
{
	const NSizeType reserve = static_cast<NSizeType>(n / step) + 2;
	N_CHECK(GrowPair(state.pFrameValues, state.frameValuesCapacity, reserve));
	const double *activity = state.pBlockValues[0];
	double *starts = state.pFrameValues[0], *values = state.pFrameValues[1];
	NInt kept = 0;
	state.frameValuesCount = 0;
	// A step as long as the signal leaves no frame (and no start to convert).
	if (!(step < n)) return N_OK;
	for (NInt64 k = 1;; ++k)
	{
		const NInt64 start = k == 1 ? static_cast<NInt64>(step) : static_cast<NInt64>(k * step + 1.5);
		const NInt64 end = start + frameLength;
		// The activity of the frame's last sample must exist too.
		if (!(end + step < n) || (end - 1) / 4 >= q || static_cast<NSizeType>(kept) >= reserve) break;
		double sum = activity[start / 4];
		NInt flat = 0;
		for (NInt64 i = start; i < end; ++i)
		{
			sum += activity[i / 4];
			if (x[i] == x[i - 1]) ++flat;
		}
		if (2 * flat >= frameLength) continue;
		starts[kept] = static_cast<double>(start);
		values[kept] = sum / frameLength;
		++kept;
	}
	state.frameValuesCount = kept;
	return N_OK;
}

// The value a frame needs to be used: 1.0, or the maxBinFrames-th largest
// when more frames than that reach 1.0.
double SelectionThreshold(VoiceExtractState &state, NInt maxBinFrames) noexcept
{
	const NInt count = state.frameValuesCount;
	const double *values = state.pFrameValues[1];
	NInt loud = 0;
	for (NInt f = 0; f < count; ++f) loud += values[f] >= 1.0;
	if (loud <= maxBinFrames) return 1.0;
	// No binary word allowed: no frame is used.
	if (maxBinFrames <= 0) return std::numeric_limits<double>::infinity();
	double *sorted = state.pBlockValues[1];
	std::copy_n(values, count, sorted);
	std::sort(sorted, sorted + count);
	return sorted[count - maxBinFrames];
}

double *MatrixRow(const VoiceLpcAnalyzer &lpc, NInt matrix, NInt row) noexcept
{
	return lpc.pFrameMatrices[matrix] + static_cast<NSizeType>(row) * lpc.frameCapacity;
}

enum FrameMatrix
{
	rawCepstra,
	smoothedCepstra,
	deviations
};

// The weighted covariance of the cepstral deviations of the selected frames,
// added into accumulator (c values).
NResult StreamFeatures(VoiceLpcAnalyzer &lpc, const double *signal, NInt n, const KeptFrames &frames,
	double *accumulator, NInt c) noexcept
{
	const NInt m = static_cast<NInt>((std::sqrt(8.0 * c + 1) - 1) / 2);
	if (c != m * (m + 1) / 2) return NSetError(N_E_INVALID_OPERATION);
	const NInt count = frames.count;
	N_CHECK(VoiceLpcFrameMatrices(lpc, m, count));
	for (NInt r = 0; r < m; ++r) std::fill_n(MatrixRow(lpc, rawCepstra, r), count, 0.0);
	for (NInt f = 0; f < count; ++f)
	{
		if (!(frames.pValues[f] > 0.0)) continue;
		VoiceLpcClearRows(lpc);
		const NInt start = static_cast<NInt>(frames.pStarts[f]);
		NInt succeed = 0;
		N_CHECK(VoiceLpcCepstrum(signal, &lpc, n, start, start + frames.length, m, &succeed));
		if (!succeed) continue;
		const double *cepstrum = LpcRow(lpc, lpcCepstrum);
		for (NInt r = 0; r < m; ++r) MatrixRow(lpc, rawCepstra, r)[f] = cepstrum[r];
	}
	// Trajectories decaying by 0.9 a frame.
	VoiceSmoother &smoother = lpc.lpc;
	N_CHECK(VoiceSmootherInit(&smoother, -1.0 / std::log(0.9)));
	for (NInt r = 0; r < m; ++r)
	{
		const double *raw = MatrixRow(lpc, rawCepstra, r);
		double *smoothed = MatrixRow(lpc, smoothedCepstra, r), *deviation = MatrixRow(lpc, deviations, r);
		N_CHECK(VoiceSmootherRun(&smoother, raw, count));
		std::copy_n(SmootherOutput1(smoother), count, smoothed);
		for (NInt f = 0; f < count; ++f) deviation[f] = std::sqrt(std::fabs(raw[f] - smoothed[f]));
		N_CHECK(VoiceSmootherRun(&smoother, deviation, count));
		std::copy_n(SmootherOutput1(smoother), count, deviation);
	}
	double e[voiceMaxFeatureDimension];
	for (NInt f = 0; f < count; ++f)
	{
		if (!(frames.pValues[f] >= frames.threshold)) continue;
		double v = 1e-6;
		for (NInt r = 0; r < m; ++r)
		{
			e[r] = MatrixRow(lpc, rawCepstra, r)[f] - MatrixRow(lpc, smoothedCepstra, r)[f];
			v += std::fabs(e[r]);
		}
		const double weight = v / m;
		for (NInt r = 0; r < m; ++r)
			for (NInt s = 0; s <= r; ++s) accumulator[PackedIndex(r, s)] += weight * e[r] * e[s];
	}
	return N_OK;
}

// One word per used frame: coefficient r's sign at bit r and its
// significance (deviation above the smoothed spread) at bit m + r.
NInt BinaryFeatures(const VoiceLpcAnalyzer &lpc, const KeptFrames &frames, NInt m, NUInt64 *slot,
	NInt maxWords) noexcept
{
	NInt words = 0;
	for (NInt f = 0; f < frames.count && words < maxWords; ++f)
	{
		if (frames.threshold > 0.0 && !(frames.pValues[f] >= frames.threshold)) continue;
		NUInt64 word = 0;
		for (NInt r = 0; r < m; ++r)
		{
			const double delta = MatrixRow(lpc, rawCepstra, r)[f] - MatrixRow(lpc, smoothedCepstra, r)[f];
			if (!(std::sqrt(std::fabs(delta)) > MatrixRow(lpc, deviations, r)[f])) continue;
			word |= NUInt64{1} << (m + r);
			if (delta > 0.0) word |= NUInt64{1} << r;
		}
		slot[words++] = word;
	}
	return words;
}

template <typename T>
NResult NewBlock(T *&p, NSizeType count) noexcept
{
	void *pBlock = nullptr;
	N_CHECK(NCAllocRowRaw(count == 0 ? 1 : count, sizeof(T), &pBlock));
	p = static_cast<T *>(pBlock);
	return N_OK;
}

NResult MakeRecord(const VoiceExtractState &state, NInt m, HNSRecord *phRecord) noexcept
{
	const VoiceExtractSettings &settings = state.settings;
	N_CHECK(NSRecordCreate(0, phRecord));
	NSRecordData &record = VoiceRecordOf(*phRecord);
	const NUInt32 c = static_cast<NUInt32>(state.featureColumns);
	const NUInt32 words = static_cast<NUInt32>(state.rowMatrixCount);
	record.phraseId = settings.phraseId;
	record.cbeffProductType = voiceProductType;
	record.featureCount = c;
	record.rowCount = words;
	record.featureDimension = static_cast<NUInt32>(m);
	record.extraValue =
		static_cast<NUInt32>(std::clamp(std::trunc(settings.defaultSampleRate), 0.0, 4294967295.0));
	N_CHECK(NListSetCount(&record.subrecords, sizeof(NSSubrecord), voiceStreamCount));
	record.usedSubrecordCount = voiceStreamCount;
	for (NInt k = 0; k < voiceStreamCount; ++k)
	{
		NSSubrecord &item = SubrecordsOf(record)[k];
		N_CHECK(NewBlock(item.pFeatures, c));
		N_CHECK(NewBlock(item.pRows, words));
		N_CHECK(NewBlock(item.pBits, 8 * static_cast<NSizeType>(words)));
		item.featuresCapacity = static_cast<NInt32>(c);
		item.rowsCapacity = static_cast<NInt32>(words);
		std::copy_n(state.pFeatureMatrix + static_cast<NSizeType>(k) * c, c, item.pFeatures);
		std::copy_n(state.pRowMatrix + static_cast<NSizeType>(k) * state.rowMatrixColumns, words, item.pRows);
	}
	return N_OK;
}

NResult Extract(VoiceExtractState &state, double *x, NInt n, NInt *pStatus, HNSRecord *phRecord) noexcept
{
	const VoiceExtractSettings &settings = state.settings;
	N_CHECK(VoiceExtractSizeBlocks(state, settings.dimension, settings.maxBinFrames, settings.order));
	const NInt c = state.featureColumns;
	std::fill_n(state.pFeatureMatrix, static_cast<NSizeType>(voiceStreamCount) * c, 0.0);
	const NInt frameLength = settings.frameLength;
	const double rate = settings.defaultSampleRate;
	const double step = rate * settings.frameStepSec;
	// Settings the limits let through but that leave no room for framing
	// (a step under 6 samples, a frame no longer than the LPC order) give
	// no record.
	if (!(step >= 6.0) || !std::isfinite(step) || frameLength <= settings.order + 1)
	{
		*pStatus = voiceStatusTooShort;
		return N_OK;
	}
	const NInt q = n >= 6 ? (n - 6) / 4 : -1;
	if (q < 4 * static_cast<NInt64>(frameLength))
	{
		*pStatus = voiceStatusTooShort;
		return N_OK;
	}
	x[0] = x[1];
	x[n - 1] = x[n - 2];
	N_CHECK(ActivityEnvelope(state, x, q, frameLength));
	N_CHECK(Framing(state, x, n, q, frameLength, step));
	const NInt kept = state.frameValuesCount;
	if (kept < 500 / (2000 * settings.frameStepSec))
	{
		*pStatus = voiceStatusTooShort;
		return N_OK;
	}
	const KeptFrames frames{state.pFrameValues[0], state.pFrameValues[1], kept, frameLength,
		SelectionThreshold(state, settings.maxBinFrames)};
	VoiceLpcAnalyzer &lpc = state.analysisState;
	VoiceSmoother &envelope = state.lpcArea;
	for (NInt k = 0; k < voiceStreamCount; ++k)
	{
		lpc.windowed = settings.lambdas[k] > 0.0;
		lpc.lambda = settings.lambdas[k];
		// The pre-emphasis (a smoothed second derivative) is made again
		// only when the time constant changes.
		if (k == 0 || settings.sigmas[k] != settings.sigmas[k - 1])
		{
			N_CHECK(VoiceSmootherInit(&envelope, settings.sigmas[k]));
			N_CHECK(VoiceSmootherRun(&envelope, x, n));
		}
		N_CHECK(StreamFeatures(lpc, SmootherOutput2(envelope), n, frames,
			state.pFeatureMatrix + static_cast<NSizeType>(k) * c, c));
		state.rowMatrixCount = BinaryFeatures(lpc, frames, settings.dimension,
			state.pRowMatrix + static_cast<NSizeType>(k) * state.rowMatrixColumns, settings.maxBinFrames);
	}
	N_CHECK(MakeRecord(state, settings.dimension, phRecord));
	*pStatus = voiceStatusRecord;
	return N_OK;
}

}

NResult VoiceExtractRecord(VoiceExtractState *pParams, double *pData, NInt count, NInt *pStatus,
	HNSRecord *phRecord) noexcept
{
	N_CHECK_NULL(pParams);
	N_CHECK_NULL(pData);
	N_CHECK_NULL(pStatus);
	N_CHECK_NULL(phRecord);
	*pStatus = voiceStatusNone;
	if (*phRecord) return NSetError(N_E_ARGUMENT, "Value phRecord points to is invalid", "phRecord");
	const NResult result = Extract(*pParams, pData, count, pStatus, phRecord);
	if (N_FAILED(result))
	{
		NObjectFree(*phRecord);
		*phRecord = nullptr;
		*pStatus = voiceStatusNone;
	}
	return result;
}

}
