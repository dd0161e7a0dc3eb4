// NVideoReader: a started media reader of a file's video, read by frame
// index.  Frame i is the file's i-th picture: the one at or just after the
// first picture's time plus i frame durations (a file that stores decode
// times only, AVI with B-frames, times its first picture one or two frames
// after 0).  The reader seeks only when frame i is not the next picture.

#include <NCheck.h>
#include <NMedia.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>
#include <NVideoReader.h>

#include "api/VideoFrameTiming.h"

#include <cstdint>

namespace
{

struct NVideoReaderInstance
{
	NObject header;
	HNMediaReader hMediaReader; // owned, started
	NInt32 frameCount;
	NInt32 width, height;
	NDouble frameRate;
	NInt32 frameDuration; // 100-ns units
	NLong length;
	NLong firstTime; // of the file's first picture, frame 0
	NInt32 nextFrame; // what the next read hands out; -1 unknown
};

NType videoReaderTypeRecord;
HNType hNVideoReaderType;

constexpr NLong unitsPerSecond = 10000000;

NVideoReaderInstance &InstanceOf(HNVideoReader hReader) noexcept
{
	return *reinterpret_cast<NVideoReaderInstance *>(hReader);
}

void DisposeVideoReader(HNObject hObject) noexcept
{
	NVideoReaderInstance &reader = InstanceOf(hObject);
	NObjectFreeOwned(hObject, reader.hMediaReader);
	reader.hMediaReader = nullptr;
}

void SetVideoReaderSlots(NType &record) noexcept
{
	record.pDispose = DisposeVideoReader;
}

NResult ReadVideoFormat(NVideoReaderInstance &reader, HNMediaReader hMediaReader) noexcept
{
	HNMediaFormat hFormat = nullptr;
	N_CHECK(NMediaReaderGetCurrentFormat(hMediaReader, nmtVideo, &hFormat));
	NHalfMadeObject format(hFormat);
	NURational rate{};
	N_CHECK(NVideoFormatGetFrameRate(hFormat, &rate));
	N_CHECK(NVideoFormatGetWidth(hFormat, &reader.width));
	N_CHECK(NVideoFormatGetHeight(hFormat, &reader.height));
	const VideoFrameTiming timing = VideoFrameTimingOf(rate);
	reader.frameRate = timing.frameRate;
	reader.frameDuration = timing.frameDuration;
	return N_OK;
}

// Reads the first picture for its time, which frame 0 stands at.
NResult ReadFirstTime(NVideoReaderInstance &reader, HNMediaReader hMediaReader) noexcept
{
	HNImage hImage = nullptr;
	NLong time = -1;
	N_CHECK(NMediaReaderReadImage(hMediaReader, &time, nullptr, &hImage));
	reader.firstTime = time > 0 ? time : 0;
	reader.nextFrame = hImage ? 1 : -1;
	NObjectFree(hImage);
	return N_OK;
}

// Moves the reader to time and has it run.  A reader that came to the end
// stopped, and a seek alone leaves it standing.
NResult SeekTo(const NVideoReaderInstance &reader, NLong time) noexcept
{
	N_CHECK(NMediaReaderSetPosition(reader.hMediaReader, time));
	NInt state = 0;
	N_CHECK(NMediaReaderGetState(reader.hMediaReader, &state));
	if (state == 0) N_CHECK(NMediaReaderStart(reader.hMediaReader));
	return N_OK;
}

template <typename TValue>
NResult GetField(HNVideoReader hReader, TValue *pValue, TValue NVideoReaderInstance::*field) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NVideoReaderTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InstanceOf(hReader).*field;
	return N_OK;
}

template <typename TCreate>
NResult CreateFromFile(HNVideoReader *phReader, TCreate create) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	HNMediaReader hMediaReader = nullptr;
	N_CHECK(create(&hMediaReader));
	const NResult result = NVideoReaderCreateFromMediaReader(hMediaReader, phReader);
	if (result < 0) NObjectFree(hMediaReader);
	return result;
}

} // namespace

VideoFrameTiming VideoFrameTimingOf(NURational rate) noexcept
{
	NLong duration = rate.Numerator && rate.Denominator ?
		NLong(rate.Denominator) * unitsPerSecond / NLong(rate.Numerator) : 0;
	if (duration <= 0 || duration > INT32_MAX)
	{
		rate = {30, 1};
		duration = unitsPerSecond / 30;
	}
	return {NDouble(rate.Numerator) / NDouble(rate.Denominator), static_cast<NInt32>(duration)};
}

HNType NVideoReaderTypeOf(void) noexcept
{
	return NTypeDefine<NVideoReaderInstance>(videoReaderTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NVideoReader", .pSetSlots = SetVideoReaderSlots,
		.phGlobal = &hNVideoReaderType});
}

NResult NVideoReaderCreateFromFile(const NWChar *szFileName, HNVideoReader *phReader) noexcept
{
	return CreateFromFile(phReader, [&](HNMediaReader *phMediaReader) noexcept
		{ return NMediaReaderCreateFromFile(szFileName, nmtVideo, 0, 0, phMediaReader); });
}

NResult NVideoReaderCreateFromFileA(const NAChar *szFileName, HNVideoReader *phReader) noexcept
{
	return CreateFromFile(phReader, [&](HNMediaReader *phMediaReader) noexcept
		{ return NMediaReaderCreateFromFileA(szFileName, nmtVideo, 0, 0, phMediaReader); });
}

NResult NVideoReaderCreateFromMediaReader(HNMediaReader hMediaReader, HNVideoReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hMediaReader);
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	NLong length = 0;
	N_CHECK(NMediaReaderGetLength(hMediaReader, &length));
	if (length < 0) return NSetError(N_E_FAILED, "Cannot retrieve file length");
	NHalfMadeObject object;
	N_CHECK(NObjectCreate(NVideoReaderTypeOf(), object.Out()));
	NVideoReaderInstance &reader = InstanceOf(object.Get());
	N_CHECK(NMediaReaderStart(hMediaReader));
	N_CHECK(ReadVideoFormat(reader, hMediaReader));
	const NLong frameCount = length / reader.frameDuration;
	reader.frameCount = static_cast<NInt32>(frameCount > INT32_MAX ? INT32_MAX : frameCount);
	reader.length = length;
	N_CHECK(ReadFirstTime(reader, hMediaReader));
	// Owning comes last: a create that fails leaves the media reader to the
	// caller, who frees it.
	N_CHECK(NObjectOwn(object.Get(), hMediaReader));
	reader.hMediaReader = hMediaReader;
	object.Release(phReader);
	return N_OK;
}

NResult NVideoReaderGetFrameCount(HNVideoReader hReader, NInt *pValue) noexcept
{
	return GetField(hReader, pValue, &NVideoReaderInstance::frameCount);
}

NResult NVideoReaderGetWidth(HNVideoReader hReader, NInt *pValue) noexcept
{
	return GetField(hReader, pValue, &NVideoReaderInstance::width);
}

NResult NVideoReaderGetHeight(HNVideoReader hReader, NInt *pValue) noexcept
{
	return GetField(hReader, pValue, &NVideoReaderInstance::height);
}

NResult NVideoReaderGetFrameRate(HNVideoReader hReader, NDouble *pValue) noexcept
{
	return GetField(hReader, pValue, &NVideoReaderInstance::frameRate);
}

NResult NVideoReaderReadFrame(HNVideoReader hReader, NInt frameIndex, HNImage *phFrame) noexcept
{
	NErrorClear();
	if (phFrame) *phFrame = nullptr;
	N_CHECK_TYPE(hReader, NVideoReaderTypeOf);
	NVideoReaderInstance &reader = InstanceOf(hReader);
	if (frameIndex < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "frameIndex is less than zero", "frameIndex");
	if (frameIndex >= reader.frameCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "frameIndex is greater than frame count", "frameIndex");
	N_CHECK_NULL(phFrame);
	if (frameIndex != reader.nextFrame)
	{
		// The last pictures of a file that stores decode times only have
		// none: the reader reads on to them from the last frame a seek
		// reaches, which lies within the length.
		reader.nextFrame = -1;
		const NLong target = reader.firstTime + NLong(frameIndex) * reader.frameDuration;
		const NLong reachable = reader.length > reader.firstTime ?
			(reader.length - 1 - reader.firstTime) / reader.frameDuration : 0;
		const NLong from = target < reader.length ? frameIndex : reachable;
		N_CHECK(SeekTo(reader, reader.firstTime + from * reader.frameDuration));
		for (NLong skipped = from; skipped < frameIndex; ++skipped)
		{
			HNImage hSkipped = nullptr;
			N_CHECK(NMediaReaderReadImage(reader.hMediaReader, nullptr, nullptr, &hSkipped));
			if (!hSkipped) return N_OK;
			NObjectFree(hSkipped);
		}
	}
	reader.nextFrame = -1;
	N_CHECK(NMediaReaderReadImage(reader.hMediaReader, nullptr, nullptr, phFrame));
	if (*phFrame) reader.nextFrame = frameIndex + 1;
	return N_OK;
}
