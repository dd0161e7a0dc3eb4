/*
 * Implements the audio media format: a subtype with channel count, sample rate and bits per
 * sample. NAudioFormatTypeOf registers the type and has SetAudioSlots install the text, clone and
 * compare functions, which are then reached through the type record. The public getters and
 * setters come from one macro, and its setters share SetCount for their range check.
 */
#include "media_formats/MediaFormatRecords.h"
#include "media_formats/SubtypeText.h"

#include <NMedia.h>
#include <NTypeDefinition.h>

#include "MediaText.h"

using namespace NMediaFormats;

namespace
{

NMediaFormatType audioFormatTypeRecord;
HNType hNAudioFormatType;

NAudioFormatInstance &AudioOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NAudioFormatInstance *>(hObject);
}

// CheckCompare validates both handles and fills a and b, so neither is read before it succeeds.
// All four fields must then match, each under the rule FieldMatches applies for strict.
NResult AudioCompare(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool strict, NBool *pResult) noexcept
{
	NAudioFormatInstance *a = nullptr, *b = nullptr;
	N_CHECK(CheckCompare(hFormat, hOtherFormat, pResult, NAudioFormatTypeOf, "hAudioFormat", "hOtherAudioFormat", a, b));
	*pResult = FieldMatches(a->base.mediaSubtype, b->base.mediaSubtype, strict)
		&& FieldMatches(a->channelCount, b->channelCount, strict) && FieldMatches(a->sampleRate, b->sampleRate, strict)
		&& FieldMatches(a->bitsPerSample, b->bitsPerSample, strict);
	return N_OK;
}

// The format argument is unnamed and has no effect. A failed type check returns its error code
// through the same NInt as the formatter's result.
template <typename TChar>
NInt AudioToString(HNObject hObject, const TChar *, TChar *szValue, NInt valueLength) noexcept
{
	N_CHECK_TYPE(hObject, NAudioFormatTypeOf);
	const NAudioFormatInstance &audio = AudioOf(hObject);
	// The subtype is passed along with a function that supplies its text. Bits come before the
	// rate, so the arguments must keep this order: 2, 16 and 44100 end as "2 channel, 16 bit,
	// 44100 Hz".
	return NMediaText::FormatDst(szValue, valueLength, N_MEDIA_LITERAL(TChar, "{I*}, {I} channel, {I} bit, {I} Hz"),
		static_cast<NInt32>(audio.base.mediaSubtype), SubtypeText<TChar, SubtypeKind::audio>, audio.channelCount,
		audio.bitsPerSample, audio.sampleRate);
}

NInt AudioToStringA(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueLength) noexcept
{
	return AudioToString(hObject, szFormat, szValue, valueLength);
}

NInt AudioToStringW(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueLength) noexcept
{
	return AudioToString(hObject, szFormat, szValue, valueLength);
}

// Creates a fresh format and copies the fields one by one. A field added to the record has to be
// added here and in AudioCompare too.
NResult AudioClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NAudioFormatTypeOf);
	N_CHECK(NAudioFormatCreate(phClonedObject));
	const NAudioFormatInstance &source = AudioOf(hObject);
	NAudioFormatInstance &clone = AudioOf(*phClonedObject);
	clone.base.mediaSubtype = source.base.mediaSubtype;
	clone.channelCount = source.channelCount;
	clone.sampleRate = source.sampleRate;
	clone.bitsPerSample = source.bitsPerSample;
	return N_OK;
}

// Takes the wider NMediaFormatType record because pCompare lives there, beside the general slots
// in type.
void SetAudioSlots(NMediaFormatType &record) noexcept
{
	record.type.isCloneable = NTrue;
	record.type.pToStringA = AudioToStringA;
	record.type.pToStringW = AudioToStringW;
	record.type.pClone = AudioClone;
	record.pCompare = AudioCompare;
}

// 0 up to maximum.
NResult SetCount(NInt32 &field, NInt value, NInt maximum) noexcept
{
	// Both tests come before the assignment, so a refused value leaves the field as it was.
	if (value < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than zero", "value");
	if (value > maximum) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	field = value;
	return N_OK;
}

} // namespace

HNType NAudioFormatTypeOf(void) noexcept
{
	// The third template argument makes the type record an NMediaFormatType, matching what
	// SetAudioSlots fills in.
	return NTypeDefine<NAudioFormatInstance, NMediaFormatInstance, NMediaFormatType>(audioFormatTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NMediaFormatTypeOf, .szName = u"NAudioFormat",
			.pSetSlots = SetAudioSlots, .phGlobal = &hNAudioFormatType});
}

NResult NAudioFormatCreate(HNAudioFormat *phAudioFormat) noexcept
{
	return CreateMediaFormat(NAudioFormatTypeOf(), nmtAudio, "phAudioFormat", phAudioFormat);
}

// Generates a getter and setter pair for one member of NAudioFormatInstance. The setter passes
// that member by reference, so SetCount can store into it directly.
#define N_AUDIO_FIELD(name, field, maximum) \
	NResult NAudioFormatGet##name(HNAudioFormat hAudioFormat, NInt *pValue) noexcept \
	{ \
		N_CHECK_TYPE(hAudioFormat, NAudioFormatTypeOf); \
		N_CHECK_NULL(pValue); \
		*pValue = AudioOf(hAudioFormat).field; \
		return N_OK; \
	} \
	NResult NAudioFormatSet##name(HNAudioFormat hAudioFormat, NInt value) noexcept \
	{ \
		N_CHECK_TYPE(hAudioFormat, NAudioFormatTypeOf); \
		return SetCount(AudioOf(hAudioFormat).field, value, (maximum)); \
	}

// Zero is accepted by all three setters and -1 by none. A value of 65536 is refused as a channel
// count or sample size but accepted as a rate.
N_AUDIO_FIELD(ChannelCount, channelCount, 65535)
N_AUDIO_FIELD(SampleRate, sampleRate, N_INT32_MAX)
N_AUDIO_FIELD(BitsPerSample, bitsPerSample, 65535)

#undef N_AUDIO_FIELD
