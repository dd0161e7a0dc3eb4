/*
 * Converts between native media types and the kit's format objects, in both directions. Reading
 * copies the attributes of a native type into a new video or audio format through small readers
 * that turn a failed call into a recorded error. Writing differs by kind: a video format is looked
 * up among the types the stream's handler lists, while an audio format is assembled into a fresh
 * type. The two public functions at the end check arguments and choose the path. The audio path
 * needs the functions bound in mfplatProcs, so a started framework must exist by then.
 */
#include "MediaFoundationMediaTypes.h"
#include "MediaFoundationErrors.h"
#include "MediaFoundationFramework.h"

#include <NCheck.h>
#include <NErrors.h>

namespace
{

// The format's own handle until it is handed out.
struct FormatHolder
{
	HNMediaFormat hFormat = nullptr;
	// Covers the early returns: a format that fails halfway through being filled is freed here.
	~FormatHolder()
	{
		if (hFormat) NObjectFree(hFormat);
	}
};

NResult ReadMajorType(IMFMediaType *pType, GUID &majorType)
{
	HRESULT hr = pType->GetGUID(MF_MT_MAJOR_TYPE, &majorType);
	return FAILED(hr) ? MediaFoundationSetError(hr, u"   at IMFMediaType::GetGUID") : N_OK;
}

// Keeps just the first 32 bits of the subtype GUID, the part in which a FourCC or an audio format
// tag is stored. BuildAudioType has to rebuild a whole GUID from it.
NResult ReadSubtype(IMFMediaType *pType, NUInt32 &subtype)
{
	GUID guid = {};
	HRESULT hr = pType->GetGUID(MF_MT_SUBTYPE, &guid);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetGUID");
	subtype = guid.Data1;
	return N_OK;
}

NResult ReadUInt32(IMFMediaType *pType, const GUID &key, UINT32 &value)
{
	HRESULT hr = pType->GetUINT32(key, &value);
	return FAILED(hr) ? MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32") : N_OK;
}

NResult ReadRatio(IMFMediaType *pType, const GUID &key, NURational &value)
{
	HRESULT hr = MFGetAttributeRatio(pType, key, &value.Numerator, &value.Denominator);
	return FAILED(hr) ? MediaFoundationSetError(hr, u"   at MFGetAttributeRatio") : N_OK;
}

NResult ReadSize(IMFMediaType *pType, UINT32 &width, UINT32 &height)
{
	HRESULT hr = MFGetAttributeSize(pType, MF_MT_FRAME_SIZE, &width, &height);
	return FAILED(hr) ? MediaFoundationSetError(hr, u"   at MFGetAttributeSize") : N_OK;
}

// Present attributes only: a missing one is *pPresent 0.
NResult ReadOptionalRatio(IMFMediaType *pType, const GUID &key, NURational &value, bool &present)
{
	// When the attribute is missing, value must not be relied on; callers look at present first.
	present = false;
	HRESULT hr = MFGetAttributeRatio(pType, key, &value.Numerator, &value.Denominator);
	if (hr == MF_E_ATTRIBUTENOTFOUND) return N_OK;
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFGetAttributeRatio");
	present = true;
	return N_OK;
}

// Frame rate, frame size and interlace mode are required: a type lacking one of them fails the
// conversion. Only the pixel aspect ratio may be absent. *phFormat is written at the very end, so
// a failure leaves it as the caller set it.
NResult ToVideoFormat(IMFMediaType *pType, HNMediaFormat *phFormat)
{
	FormatHolder format;
	N_CHECK(NVideoFormatCreate(&format.hFormat));
	NUInt32 subtype = 0;
	N_CHECK(ReadSubtype(pType, subtype));
	N_CHECK(NMediaFormatSetMediaSubtype(format.hFormat, subtype));
	NURational rate = {};
	N_CHECK(ReadRatio(pType, MF_MT_FRAME_RATE, rate));
	N_CHECK(NVideoFormatSetFrameRate(format.hFormat, &rate));
	UINT32 width = 0, height = 0;
	N_CHECK(ReadSize(pType, width, height));
	N_CHECK(NVideoFormatSetWidth(format.hFormat, static_cast<NInt>(width)));
	N_CHECK(NVideoFormatSetHeight(format.hFormat, static_cast<NInt>(height)));
	UINT32 interlace = 0;
	N_CHECK(ReadUInt32(pType, MF_MT_INTERLACE_MODE, interlace));
	// Any known mode other than progressive counts as interlaced, the mixed mode included.
	NVideoInterlaceMode mode = interlace == MFVideoInterlace_Unknown       ? nvimUnspecified
		: interlace == MFVideoInterlace_Progressive ? nvimProgressive
													: nvimInterlaced;
	N_CHECK(NVideoFormatSetInterlaceMode(format.hFormat, mode));
	NURational aspect = {};
	bool hasAspect = false;
	N_CHECK(ReadOptionalRatio(pType, MF_MT_PIXEL_ASPECT_RATIO, aspect, hasAspect));
	if (hasAspect) N_CHECK(NVideoFormatSetPixelAspectRatio(format.hFormat, &aspect));
	*phFormat = format.hFormat;
	// Ownership has passed to the caller; without this the holder's destructor would free the
	// handle just given out.
	format.hFormat = nullptr;
	return N_OK;
}

NResult ToAudioFormat(IMFMediaType *pType, HNMediaFormat *phFormat)
{
	FormatHolder format;
	N_CHECK(NAudioFormatCreate(&format.hFormat));
	NUInt32 subtype = 0;
	N_CHECK(ReadSubtype(pType, subtype));
	N_CHECK(NMediaFormatSetMediaSubtype(format.hFormat, subtype));
	UINT32 channels = 0, rate = 0, bits = 0;
	N_CHECK(ReadUInt32(pType, MF_MT_AUDIO_NUM_CHANNELS, channels));
	N_CHECK(NAudioFormatSetChannelCount(format.hFormat, static_cast<NInt>(channels)));
	N_CHECK(ReadUInt32(pType, MF_MT_AUDIO_SAMPLES_PER_SECOND, rate));
	N_CHECK(NAudioFormatSetSampleRate(format.hFormat, static_cast<NInt>(rate)));
	// Read directly and not through ReadUInt32, which would make an error of a missing attribute.
	// A type without a sample size is accepted here and gets 0 bits, which BuildAudioType in turn
	// takes as "leave it out".
	HRESULT hr = pType->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
	if (hr == MF_E_ATTRIBUTENOTFOUND) bits = 0;
	else if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32");
	N_CHECK(NAudioFormatSetBitsPerSample(format.hFormat, static_cast<NInt>(bits)));
	*phFormat = format.hFormat;
	format.hFormat = nullptr;
	return N_OK;
}

// Whether a native type's interlace mode fits the format's: with both
// known, progressive only with progressive, interlaced with anything else.
bool InterlaceFits(NVideoInterlaceMode wanted, UINT32 native)
{
	if (wanted == nvimUnspecified || native == MFVideoInterlace_Unknown) return true;
	// Both sides are known here. Wanted interlaced against a native mixed mode gives false ==
	// false and fits; wanted progressive against the same mode gives true == false and does not.
	return (wanted == nvimProgressive) == (native == MFVideoInterlace_Progressive);
}

// Tests run in handler order and the first type to pass them all wins; the caller gets its
// reference. A type that differs is skipped, but an attribute that cannot be read ends the whole
// search with that error.
NResult FindVideoType(IMFMediaTypeHandler *pHandler, HNMediaFormat hFormat, IMFMediaType **ppMediaType)
{
	NURational rate = {}, aspect = {};
	NInt width = 0, height = 0;
	NVideoInterlaceMode interlace = nvimUnspecified;
	NUInt32 subtype = 0;
	N_CHECK(NMediaFormatGetMediaSubtype(hFormat, &subtype));
	N_CHECK(NVideoFormatGetFrameRate(hFormat, &rate));
	N_CHECK(NVideoFormatGetWidth(hFormat, &width));
	N_CHECK(NVideoFormatGetHeight(hFormat, &height));
	N_CHECK(NVideoFormatGetInterlaceMode(hFormat, &interlace));
	N_CHECK(NVideoFormatGetPixelAspectRatio(hFormat, &aspect));
	// A zero in either part means the format names no aspect ratio, and the native ones are then
	// not compared.
	bool formatHasAspect = aspect.Numerator != 0 && aspect.Denominator != 0;
	DWORD count = 0;
	HRESULT hr = pHandler->GetMediaTypeCount(&count);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaTypeHandler::GetMediaTypeCount");
	for (DWORD i = 0; i < count; ++i)
	{
		NComPtr<IMFMediaType> type;
		hr = pHandler->GetMediaTypeByIndex(i, type.Put());
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaTypeHandler::GetMediaTypeByIndex");
		GUID majorType = {};
		N_CHECK(ReadMajorType(type.Get(), majorType));
		// Has to come before the size and rate are read: a type of another kind lacks them, and
		// the failed read would end the search.
		if (majorType != MFMediaType_Video) continue;
		NUInt32 nativeSubtype = 0;
		N_CHECK(ReadSubtype(type.Get(), nativeSubtype));
		if (nativeSubtype != subtype) continue;
		UINT32 nativeWidth = 0, nativeHeight = 0;
		N_CHECK(ReadSize(type.Get(), nativeWidth, nativeHeight));
		if (static_cast<NInt>(nativeWidth) != width || static_cast<NInt>(nativeHeight) != height) continue;
		UINT32 nativeInterlace = 0;
		N_CHECK(ReadUInt32(type.Get(), MF_MT_INTERLACE_MODE, nativeInterlace));
		if (!InterlaceFits(interlace, nativeInterlace)) continue;
		if (formatHasAspect)
		{
			NURational nativeAspect = {};
			bool present = false;
			N_CHECK(ReadOptionalRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, nativeAspect, present));
			// A native type that states no ratio is accepted. Parts are compared as they stand,
			// without reducing: 2/2 does not match 1/1.
			if (present && (nativeAspect.Numerator != aspect.Numerator || nativeAspect.Denominator != aspect.Denominator))
				continue;
		}
		NURational nativeRate = {};
		N_CHECK(ReadRatio(type.Get(), MF_MT_FRAME_RATE, nativeRate));
		// Also compared part by part, so 30000/1000 is refused where the format says 30/1.
		if (nativeRate.Numerator != rate.Numerator || nativeRate.Denominator != rate.Denominator) continue;
		*ppMediaType = type.Detach();
		return N_OK;
	}
	// Reached as well when the handler lists no types at all.
	return NSetError(N_E_ARGUMENT, "Unsupported media format");
}

// Does not consult the handler, so success here does not mean that the stream can deliver the
// type.
NResult BuildAudioType(HNMediaFormat hFormat, IMFMediaType **ppMediaType)
{
	NUInt32 subtype = 0;
	NInt channels = 0, rate = 0, bits = 0;
	N_CHECK(NMediaFormatGetMediaSubtype(hFormat, &subtype));
	N_CHECK(NAudioFormatGetChannelCount(hFormat, &channels));
	N_CHECK(NAudioFormatGetSampleRate(hFormat, &rate));
	N_CHECK(NAudioFormatGetBitsPerSample(hFormat, &bits));
	NComPtr<IMFMediaType> type;
	HRESULT hr = mfplatProcs.MFCreateMediaType(type.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFCreateMediaType");
	auto setGuid = [&](const GUID &key, const GUID &value) {
		HRESULT result = type->SetGUID(key, value);
		return FAILED(result) ? MediaFoundationSetError(result, u"   at IMFMediaType::SetGUID") : N_OK;
	};
	auto setUInt32 = [&](const GUID &key, UINT32 value) {
		HRESULT result = type->SetUINT32(key, value);
		return FAILED(result) ? MediaFoundationSetError(result, u"   at IMFMediaType::SetUINT32") : N_OK;
	};
	N_CHECK(setGuid(MF_MT_MAJOR_TYPE, MFMediaType_Audio));
	N_CHECK(setGuid(MF_MT_SUBTYPE, MFSubtypeFromFourCC(subtype)));
	N_CHECK(setUInt32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(channels)));
	N_CHECK(setUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(rate)));
	// MediaFoundationReader::SetCurrentFormat requires each item of this type to be present and
	// equal in a file's current type, so a written 0 would count as a demand.
	if (bits != 0) N_CHECK(setUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, static_cast<UINT32>(bits)));
	if (subtype == 1 || subtype == 3)
	{
		// Bytes for one sample across all channels: 16 bits and 2 channels give 32 / 8 = 4, and at
		// 44100 samples a second the average below becomes 176400. Other subtypes get neither
		// attribute.
		UINT32 alignment = static_cast<UINT32>(bits) * static_cast<UINT32>(channels) / 8;
		N_CHECK(setUInt32(MF_MT_AUDIO_BLOCK_ALIGNMENT, alignment));
		N_CHECK(setUInt32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, alignment * static_cast<UINT32>(rate)));
	}
	*ppMediaType = type.Detach();
	return N_OK;
}

}

NResult MediaFoundationMediaTypeToFormat(NMediaType mediaType, IMFMediaType *pType, HNMediaFormat *phFormat)
{
	// The output is checked and cleared before anything else can fail, so later errors leave it
	// null.
	N_CHECK_NULL(phFormat);
	*phFormat = nullptr;
	N_CHECK_NULL(pType);
	// Exactly one kind is accepted; a combination of video and audio flags is refused.
	if (mediaType != nmtVideo && mediaType != nmtAudio)
		return NSetError(N_E_ARGUMENT, "Unknown media type", "mediaType");
	GUID majorType = {};
	N_CHECK(ReadMajorType(pType, majorType));
	// The caller's kind must agree with the type's own, since the converters read attributes that
	// belong to one kind only.
	if (majorType != (mediaType == nmtVideo ? MFMediaType_Video : MFMediaType_Audio))
		return NSetError(N_E_INVALID_OPERATION, "Expected media type does not match actual media type");
	return mediaType == nmtVideo ? ToVideoFormat(pType, phFormat) : ToAudioFormat(pType, phFormat);
}

NResult MediaFoundationMediaTypeFromFormat(IMFMediaTypeHandler *pHandler, HNMediaFormat hFormat,
	IMFMediaType **ppMediaType)
{
	N_CHECK_NULL(pHandler);
	N_CHECK_NULL(hFormat);
	N_CHECK_NULL(ppMediaType);
	*ppMediaType = nullptr;
	NMediaType mediaType = nmtAudio;
	// The format itself decides the path; the handler is searched for video only, yet it must not
	// be null for audio either.
	N_CHECK(NMediaFormatGetMediaType(hFormat, &mediaType));
	if (mediaType == nmtVideo) return FindVideoType(pHandler, hFormat, ppMediaType);
	if (mediaType == nmtAudio) return BuildAudioType(hFormat, ppMediaType);
	return NSetError(N_E_ARGUMENT, "Unknown media type", "mediaType");
}
