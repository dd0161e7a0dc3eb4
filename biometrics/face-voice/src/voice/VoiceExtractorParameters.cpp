/*
 * Maps parameter ids onto the extractor's fields by byte offset and keeps the values derived from
 * them in step. A write to a setting that the frame length, stream factors or block sizes depend
 * on goes through SetRefreshing, which stores it and calls VoiceExtractorRecompute.
 * VoiceExtractorInit and CopyExtractorParameters write the settings directly, so they recompute
 * once after the last field and then reset the stream. The stream's started flag is the shared
 * state by which CheckBeforeSet and the copy refuse changes.
 */
#include <NCheck.h>
#include <NParameters.h>

#include "voice/VoiceAnalysis.h"
#include "voice/VoiceExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

// The voice extractor's parameters: defaults, the setters that recompute
// the derived values, and the check and copy procedures, which refuse to
// change an extractor while it collects a phrase.

namespace Biometrics
{

namespace
{

constexpr NInt32 lpcOrder = 24;
constexpr NInt32 cepstralDimension = 24;
constexpr double oneThird = 1.0 / 3.0;

// Sets a value and recomputes what derives from it when it changed.
template <typename T, T VoiceExtractSettings::*field>
NResult SetRefreshing(void *pBase, const void *pValue, NInt) noexcept
{
	// The base is the extract group, not the whole extractor, which is why SETTING measures its
	// offsets from VoiceExtractState.
	VoiceExtractState &extract = *static_cast<VoiceExtractState *>(pBase);
	T value;
	// The value arrives untyped, so a byte copy avoids assuming its alignment.
	memcpy(&value, pValue, sizeof(value));
	// An unchanged value returns early and so skips the resizing of blocks.
	if (extract.settings.*field == value) return N_OK;
	extract.settings.*field = value;
	return VoiceExtractorRecompute(extract);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#define EXTRACTOR(name) static_cast<NInt32>(offsetof(VoiceExtractorData, name))
#define SETTING(name) static_cast<NInt32>(offsetof(VoiceExtractState, settings) + offsetof(VoiceExtractSettings, name))

constexpr double zero = 0.0;
constexpr double largest = std::numeric_limits<double>::max();

// The limits run from zero to the largest finite double, so negative and infinite values lie
// outside them.
constexpr NParameterDescriptor Factor(NUInt32 id, const NChar *szName, NInt32 offset, NParameterSetValueProc pSet)
{
	const NParameterDescriptor value = NParameterValue(id, nptDouble, szName, offset);
	return NParameterWithSetter(NParameterWithLimits(value, NParameterLimitAt<zero>, NParameterLimitAt<largest>), pSet);
}

// MaxPhraseDuration and UseDefaultSampleRate have no setter because VoiceExtractorRecompute reads
// neither. The LPC order and cepstral dimension have no entry here; VoiceExtractorInit and the
// copy procedure set them.
constexpr NParameterDescriptor extractParameters[] = {
	NParameterWithLimits(NParameterValue(34037, nptInt32, u"MaxPhraseDuration", SETTING(maxPhraseDuration)),
		NParameterLimit<NInt32, 500>, NParameterLimit<NInt32, 30000>),
	NParameterWithSetter(NParameterWithLimits(NParameterValue(34038, nptInt32, u"MaxBinFrames", SETTING(maxBinFrames)),
							 NParameterLimit<NInt32, 0>, NParameterLimit<NInt32, N_INT32_MAX>),
		SetRefreshing<NInt32, &VoiceExtractSettings::maxBinFrames>),
	Factor(34039, u"Lambda0", SETTING(lambda0), SetRefreshing<double, &VoiceExtractSettings::lambda0>),
	Factor(34040, u"Lambda1", SETTING(lambda1), SetRefreshing<double, &VoiceExtractSettings::lambda1>),
	Factor(34041, u"Sigma0", SETTING(sigma0), SetRefreshing<double, &VoiceExtractSettings::sigma0>),
	Factor(34042, u"Sigma1", SETTING(sigma1), SetRefreshing<double, &VoiceExtractSettings::sigma1>),
	Factor(34043, u"FrameDurationSec", SETTING(frameDurationSec),
		SetRefreshing<double, &VoiceExtractSettings::frameDurationSec>),
	Factor(34044, u"FrameStepSec", SETTING(frameStepSec), SetRefreshing<double, &VoiceExtractSettings::frameStepSec>),
	NParameterValue(34045, nptBoolean, u"UseDefaultSampleRate", SETTING(useDefaultSampleRate)),
	Factor(34046, u"DefaultSampleRate", SETTING(defaultSampleRate),
		SetRefreshing<double, &VoiceExtractSettings::defaultSampleRate>),
};

constexpr NParameterDescriptor generalizationParameters[] = {
	NParameterValue(35501, nptInt32, u"Unused", 0),
};

constexpr NParameterDescriptor streamParameters[] = {
	NParameterValue(35001, nptInt32, u"Unused", static_cast<NInt32>(offsetof(VoiceStream, unused))),
};

// A group's offset locates its block within the extractor, and the entries inside count from that
// block's start.
constexpr NParameterDescriptor extractorParameters[] = {
	NParameterGroup(34036, u"Extract", EXTRACTOR(extract), extractParameters),
	NParameterGroup(35500, u"Generalization", EXTRACTOR(generalizationUnused), generalizationParameters),
	NParameterGroup(35000, u"Stream", EXTRACTOR(stream), streamParameters),
};

#undef SETTING
#undef EXTRACTOR
#pragma GCC diagnostic pop

constexpr NParameterDescriptor extractorParameterRoot = NParameterRoot(extractorParameters);

void ResetExtractorParameters(HNObject hObject)
{
	if (hObject) NSExtractorResetParameters(hObject);
}

NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	// A null object has no stream to consult, so it passes.
	if (hObject && VoiceExtractorOf(hObject).stream.started) return NSetError(N_E_INVALID_OPERATION);
	return N_OK;
}

// The values behind setters, which the core's plain copy passes over.
NResult CopyExtractorParameters(HNObject hDstObject, HNObject hSrcObject)
{
	VoiceExtractorData &destination = VoiceExtractorOf(hDstObject);
	// Refused before the first field is written, so a collecting destination keeps its settings
	// whole.
	if (destination.stream.started) return NSetError(N_E_INVALID_OPERATION);
	VoiceExtractSettings &to = destination.extract.settings;
	const VoiceExtractSettings &from = VoiceExtractorOf(hSrcObject).extract.settings;
	// Order and dimension are copied although no parameter names them, since the block sizes
	// depend on both. Derived fields such as lambdas and frameLength are left to the recomputation
	// below.
	to.maxPhraseDuration = from.maxPhraseDuration;
	to.order = from.order;
	to.dimension = from.dimension;
	to.maxBinFrames = from.maxBinFrames;
	to.lambda0 = from.lambda0;
	to.lambda1 = from.lambda1;
	to.sigma0 = from.sigma0;
	to.sigma1 = from.sigma1;
	to.frameDurationSec = from.frameDurationSec;
	to.frameStepSec = from.frameStepSec;
	to.defaultSampleRate = from.defaultSampleRate;
	N_CHECK(VoiceExtractorRecompute(destination.extract));
	return VoiceStreamReset(&destination.stream);
}

// Nearest integer, halves away from zero, held within 32 bits.
NInt32 RoundedLength(double value) noexcept
{
	const double rounded = std::round(value);
	// The negated test also sends NaN to 0; a product below 0.5 gives 0 as well.
	if (!(rounded > 0.0)) return 0;
	// The bound is tested before the cast, because converting an out-of-range double to an integer
	// is undefined.
	return rounded >= static_cast<double>(N_INT32_MAX) ? N_INT32_MAX : static_cast<NInt32>(rounded);
}

} // namespace

NResult VoiceExtractorRecompute(VoiceExtractState &extract) noexcept
{
	VoiceExtractSettings &settings = extract.settings;
	settings.streamCount = 2;
	settings.lambdas[0] = settings.lambda0;
	settings.lambdas[1] = settings.lambda1;
	settings.sigmas[0] = settings.sigma0;
	settings.sigmas[1] = settings.sigma1;
	// With the defaults, 11025 * 0.025 = 275.625 gives a frame of 276 samples.
	settings.frameLength = RoundedLength(settings.defaultSampleRate * settings.frameDurationSec);
	return VoiceExtractSizeBlocks(extract, settings.dimension, settings.maxBinFrames, settings.order);
}

NResult VoiceExtractorInit(VoiceExtractorData &extractor) noexcept
{
	// Block pointers held here are overwritten, not released, so an extractor that still owns
	// blocks must have them freed beforehand.
	extractor.extract = VoiceExtractState{};
	extractor.generalizationUnused = 0;
	extractor.stream = VoiceStream{};
	VoiceExtractSettings &settings = extractor.extract.settings;
	settings.maxPhraseDuration = 10000;
	settings.phraseId = N_INT32_MIN;
	settings.order = lpcOrder;
	settings.dimension = cepstralDimension;
	settings.maxBinFrames = 1024;
	settings.lambda0 = 0.0;
	settings.lambda1 = oneThird;
	settings.sigma0 = oneThird;
	settings.sigma1 = oneThird;
	settings.frameDurationSec = 0.025;
	settings.frameStepSec = 0.01;
	settings.useDefaultSampleRate = NTrue;
	settings.defaultSampleRate = 11025.0;
	VoiceLpcInit(&extractor.extract.analysisState);
	VoiceSmootherClear(&extractor.extract.lpcArea);
	// Comes after the defaults, since the frame length and block sizes are computed from them.
	N_CHECK(VoiceExtractorRecompute(extractor.extract));
	return VoiceStreamReset(&extractor.stream);
}

const NTypeParameters voiceExtractorTypeParameters = {&extractorParameterRoot, ResetExtractorParameters,
	CheckBeforeSet, nullptr, nullptr, nullptr, nullptr, CopyExtractorParameters};

}
