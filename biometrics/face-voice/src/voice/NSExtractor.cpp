/*
 * Turns sound into a voice record, either in steps or in one call. Start opens a session and
 * empties the collected sound, Next appends to it until the phrase limit is reached, and End
 * closes the session, resamples and passes the samples to VoiceExtractRecord. NSExtractorExtract
 * runs the same three steps on one buffer. The session flag, collected buffer and resampled
 * samples live in the extractor's stream, so the calls of one phrase must go to the same extractor
 * in that order.
 */
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "voice/VoiceExtractor.h"
#include "voice/VoiceFeatures.h"

#include <algorithm>
#include <cmath>

// The voice extractor object and its handle API: sound is collected into a
// 16-bit mono buffer up to the longest phrase, then resampled to the
// working rate and extracted.

using namespace Biometrics;

namespace
{

NType extractorTypeRecord;

void DisposeExtractor(HNObject hObject) noexcept
{
	VoiceExtractorFreeState(hObject);
}

void SetExtractorSlots(NType &type) noexcept
{
	type.pDispose = DisposeExtractor;
	type.pParameters = &voiceExtractorTypeParameters;
}

// Next creates the collected buffer in this format, and End compares against it before reading
// samples as NInt16.
NSoundFormat Mono16() noexcept
{
	NSoundFormat format = 0;
	NSoundFormatMake(nstMono, 1, ncfSigned, 16, &format);
	return format;
}

// The public functions that take an extractor handle run this before VoiceExtractorOf turns the
// handle into data.
NResult CheckExtractor(HNSExtractor hExtractor) noexcept
{
	N_CHECK_TYPE(hExtractor, NSExtractorTypeOf);
	return N_OK;
}

NResult Start(VoiceExtractorData &extractor, NInt32 phraseId) noexcept
{
	if (extractor.stream.started) return NSetError(N_E_INVALID_OPERATION);
	// The buffer is emptied but kept, along with its sample rate; Next replaces it if the new
	// sound has another rate. A failure here leaves the session closed.
	if (extractor.stream.hSoundBuffer) N_CHECK(NSoundBufferClear(extractor.stream.hSoundBuffer));
	extractor.extract.settings.phraseId = phraseId;
	extractor.stream.started = 1;
	return N_OK;
}

NResult CheckPhraseId(NInt32 phraseId) noexcept
{
	if (phraseId < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "phraseId is less than one", "phraseId");
	return N_OK;
}

// Duration in whole milliseconds.
NInt64 DurationOf(NInt length, NInt rate) noexcept
{
	// Multiplies in 64 bits and rounds down: 7999 samples at 16000 Hz are 499 ms, 8000 are 500.
	// Callers must rule out a zero rate first.
	return static_cast<NInt64>(length) * 1000 / rate;
}

NResult Next(VoiceExtractorData &extractor, HNSoundBuffer hSoundBuffer, NInt32 *pStatus) noexcept
{
	if (!extractor.stream.started) return NSetError(N_E_INVALID_OPERATION);
	NInt rate = 0, length = 0;
	N_CHECK(NSoundBufferGetSampleRate(hSoundBuffer, &rate));
	N_CHECK(NSoundBufferGetLength(hSoundBuffer, &length));
	// A rate of 0 or less would divide by zero in every duration.
	if (rate <= 0) return NSetError(N_E_ARGUMENT, "hSoundBuffer sample rate is invalid", "hSoundBuffer");
	// A reference, so that freeing and creating below change the extractor's own handle.
	HNSoundBuffer &hCollected = extractor.stream.hSoundBuffer;
	if (hCollected)
	{
		NInt collectedRate = 0, collectedLength = 0;
		N_CHECK(NSoundBufferGetSampleRate(hCollected, &collectedRate));
		N_CHECK(NSoundBufferGetLength(hCollected, &collectedLength));
		if (collectedRate != rate)
		{
			// Samples of two rates cannot be joined in one buffer, so the rate may change only
			// while nothing has been collected.
			if (collectedLength != 0) return NSetError(N_E_INVALID_OPERATION);
			NObjectFree(hCollected);
			// Cleared at once, so that a failed creation below leaves no handle to a freed buffer.
			hCollected = nullptr;
		}
	}
	if (!hCollected) N_CHECK(NSoundBufferCreate(Mono16(), rate, 0, 0, &hCollected));
	NInt collected = 0;
	N_CHECK(NSoundBufferGetLength(hCollected, &collected));
	const NInt32 maxDuration = extractor.extract.settings.maxPhraseDuration;
	// The phrase is already full: the new sound is ignored and the call still succeeds.
	if (DurationOf(collected, rate) >= maxDuration)
	{
		*pStatus = NSE_STATUS_RECORD;
		return N_OK;
	}
	// The extra sample makes up for rounding down. For 1001 ms at 11025 Hz the division gives
	// 11036 samples, which last only 1000 whole ms; 11037 reach 1001.
	const NInt64 room = static_cast<NInt64>(maxDuration) * rate / 1000 + 1 - collected;
	const NInt count = static_cast<NInt>(std::clamp<NInt64>(room, 0, length));
	if (count > 0)
	{
		HNSoundBuffer hPart = nullptr;
		N_CHECK(NSoundBufferCreateWrapperForSoundBuffer(hSoundBuffer, 0, count, 0, &hPart));
		const NResult appended = NSoundBufferAppend(hCollected, hPart);
		// Released before the append result is checked, so a failed append does not leak the
		// wrapper.
		NObjectFree(hPart);
		N_CHECK(appended);
	}
	*pStatus = DurationOf(collected + count, rate) >= maxDuration ? NSE_STATUS_RECORD : NSE_STATUS_MORE_SOUND;
	return N_OK;
}

NResult End(VoiceExtractorData &extractor, NInt32 *pStatus, HNSRecord *phRecord) noexcept
{
	VoiceStream &stream = extractor.stream;
	// Closed before anything can fail, so a new Start is possible whatever the outcome.
	stream.started = 0;
	NSoundFormat format = 0;
	N_CHECK(NSoundBufferGetSoundFormat(stream.hSoundBuffer, &format));
	if (format != Mono16()) return NSetError(N_E_INVALID_OPERATION);
	NInt rate = 0, length = 0;
	void *pSamples = nullptr;
	N_CHECK(NSoundBufferGetSampleRate(stream.hSoundBuffer, &rate));
	N_CHECK(NSoundBufferGetLength(stream.hSoundBuffer, &length));
	N_CHECK(NSoundBufferGetSamples(stream.hSoundBuffer, &pSamples));
	// Under half a second is an ordinary result: success, a too-short status and no record. The
	// rate is tested first because DurationOf divides by it.
	if (rate <= 0 || DurationOf(length, rate) < 500)
	{
		*pStatus = NSE_STATUS_TOO_SHORT;
		return N_OK;
	}
	const VoiceExtractSettings &settings = extractor.extract.settings;
	// Without the default rate the target equals the sound's own rate.
	const double target = settings.useDefaultSampleRate ? std::round(settings.defaultSampleRate) : rate;
	N_CHECK(VoiceResampleSamples(static_cast<const NInt16 *>(pSamples), length, rate, target, &stream.pSamples,
		&stream.length, &stream.allocatedLength));
	// VoiceExtractRecord overwrites the first and last sample, which touches the resampled copy
	// and not the collected sound.
	return VoiceExtractRecord(&extractor.extract, stream.pSamples, stream.length, pStatus, phRecord);
}

// Runs an operation that hands out a status and a record: on failure both
// are cleared and a record made on the way is freed.
template <typename TWork>
NResult WithOutputs(NInt32 *pStatus, HNSRecord *phRecord, TWork work) noexcept
{
	*pStatus = NSE_STATUS_MORE_SOUND;
	*phRecord = nullptr;
	// The record must be null by now, since VoiceExtractRecord refuses a non-null one.
	const NResult result = work();
	if (N_FAILED(result))
	{
		NObjectFree(*phRecord);
		*phRecord = nullptr;
		*pStatus = NSE_STATUS_MORE_SOUND;
	}
	return result;
}

} // namespace

HNType NSExtractorTypeOf(void) noexcept
{
	return NTypeDefine<VoiceExtractorData>(extractorTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NSExtractor", .pSetSlots = SetExtractorSlots});
}

NResult NSExtractorCreate(HNSExtractor *phExtractor) noexcept
{
	N_CHECK_NULL(phExtractor);
	return NCreateVerified(NSExtractorTypeOf(), phExtractor,
		[](HNObject hObject) noexcept { return VoiceExtractorInit(VoiceExtractorOf(hObject)); });
}

// Frees the state with the same function as disposal, then sets it up as creation does.
NResult NSExtractorResetParameters(HNSExtractor hExtractor) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	VoiceExtractorFreeState(hExtractor);
	return VoiceExtractorInit(VoiceExtractorOf(hExtractor));
}

NResult NSExtractorExtractStart(HNSExtractor hExtractor, NInt32 phraseId) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(CheckPhraseId(phraseId));
	return Start(VoiceExtractorOf(hExtractor), phraseId);
}

NResult NSExtractorExtractNext(HNSExtractor hExtractor, HNSoundBuffer hSoundBuffer, NInt32 *pStatus) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK_NULL(hSoundBuffer);
	N_CHECK_NULL(pStatus);
	*pStatus = NSE_STATUS_MORE_SOUND;
	// Next sets the status only when it succeeds, so after a failure it still asks for more sound.
	return Next(VoiceExtractorOf(hExtractor), hSoundBuffer, pStatus);
}

NResult NSExtractorExtractEnd(HNSExtractor hExtractor, NInt32 *pStatus, HNSRecord *phRecord) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK_NULL(pStatus);
	N_CHECK_NULL(phRecord);
	VoiceExtractorData &extractor = VoiceExtractorOf(hExtractor);
	// Tested ahead of WithOutputs, so without a session the caller's status and record stay
	// untouched.
	if (!extractor.stream.started) return NSetError(N_E_INVALID_OPERATION);
	return WithOutputs(pStatus, phRecord, [&]() noexcept { return End(extractor, pStatus, phRecord); });
}

NResult NSExtractorExtract(HNSExtractor hExtractor, NInt32 phraseId, HNSoundBuffer hSoundBuffer, NInt32 *pStatus,
	HNSRecord *phRecord) noexcept
{
	// Cleared ahead of the checks, so even a rejected argument leaves defined outputs; null
	// pointers are skipped here and reported below.
	if (pStatus) *pStatus = NSE_STATUS_MORE_SOUND;
	if (phRecord) *phRecord = nullptr;
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(CheckPhraseId(phraseId));
	N_CHECK_NULL(hSoundBuffer);
	N_CHECK_NULL(pStatus);
	N_CHECK_NULL(phRecord);
	VoiceExtractorData &extractor = VoiceExtractorOf(hExtractor);
	return WithOutputs(pStatus, phRecord, [&]() noexcept {
		// Fails if a stepwise session is open, before its collected sound is touched.
		N_CHECK(Start(extractor, phraseId));
		// Not passed on: sound below the phrase limit is extracted too, and sound beyond it is
		// dropped. End sets the caller's status.
		NInt32 appendStatus = 0;
		N_CHECK(Next(extractor, hSoundBuffer, &appendStatus));
		return End(extractor, pStatus, phRecord);
	});
}
