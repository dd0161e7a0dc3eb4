// NVideoReader: a started media reader of a file's video, read by frame
// index.  Which picture frame i is, and where the reader stands, is the
// frame cursor's (api/VideoFrameCursor.h).

#include <NCheck.h>
#include <NMedia.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>
#include <NVideoReader.h>

#include "api/MediaHandles.h"
#include "api/VideoFrameCursor.h"
#include "api/VideoFrameTiming.h"

#include <cstdint>
#include <string>

namespace
{

// The object header comes first, so that a handle and a pointer to this struct can be cast into
// each other. Every field but the cursor is written once, while the reader is created; only the
// cursor moves afterwards.
struct NVideoReaderInstance
{
	NObject header;
	HNMediaReader hMediaReader; // owned, started
	NInt32 frameCount;
	NInt32 width, height;
	NDouble frameRate;
	NInt32 frameDuration; // 100-ns units
	NLong length;
	VideoFrameCursor cursor; // holds up to two pictures
};

NType videoReaderTypeRecord;
HNType hNVideoReaderType;

constexpr NLong unitsPerSecond = 10000000;

// Casts without a check. GetField and NVideoReaderReadFrame test the handle's type first; the
// create function and the dispose slot hold an object of this type anyway.
NVideoReaderInstance &InstanceOf(HNVideoReader hReader) noexcept
{
	return *reinterpret_cast<NVideoReaderInstance *>(hReader);
}

// The cursor only borrows the media reader, so its pictures are freed first, while that reader
// still exists.
void DisposeVideoReader(HNObject hObject) noexcept
{
	NVideoReaderInstance &reader = InstanceOf(hObject);
	VideoFrameCursorClear(reader.cursor);
	NObjectFreeOwned(hObject, reader.hMediaReader);
	reader.hMediaReader = nullptr;
}

void SetVideoReaderSlots(NType &record) noexcept
{
	record.pDispose = DisposeVideoReader;
}

// Takes the picture size and rate from the format the started media reader currently delivers.
// Rate and duration both come from VideoFrameTimingOf, so a rate that cannot be used is replaced
// in both fields together.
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

// Shared body of the getters: the member pointer names the field to copy. TValue is deduced from
// pValue and from field, so a getter compiles only where the two types agree.
template <typename TValue>
NResult GetField(HNVideoReader hReader, TValue *pValue, TValue NVideoReaderInstance::*field) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NVideoReaderTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InstanceOf(hReader).*field;
	return N_OK;
}

// Opens a media reader through create and hands it to NVideoReaderCreateFromMediaReader. That
// function takes ownership only when it succeeds, so a failure leaves the media reader to be freed
// here, and a success must not free it.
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
	// One second's units times the denominator, divided by the numerator and truncated: 25/1 gives
	// 400000, and 30000/1001 gives 333666. A zero on either side gives 0 and avoids the division
	// by zero.
	NLong duration = rate.Numerator && rate.Denominator ?
		NLong(rate.Denominator) * unitsPerSecond / NLong(rate.Numerator) : 0;
	// A duration of 0 also comes from a rate above 10000000 frames a second, where the division
	// truncates to nothing. The replacement is 30/1 with a duration of 333333.
	if (duration <= 0 || duration > INT32_MAX)
	{
		rate = {30, 1};
		duration = unitsPerSecond / 30;
	}
	// The rate is computed from the fraction, not from the truncated duration, so it keeps its
	// precision: 30000/1001 is reported as about 29.97. The cast is in range because larger
	// durations were replaced above.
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

// Takes a media reader that has not been started, starts it and owns it on success. A failure
// after the start leaves the caller with a media reader that has been started and may have handed
// out its first picture.
NResult NVideoReaderCreateFromMediaReader(HNMediaReader hMediaReader, HNVideoReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hMediaReader);
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	NLong length = 0;
	N_CHECK(NMediaReaderGetLength(hMediaReader, &length));
	// A negative length comes with a success code, so N_CHECK lets it through. Without a length
	// the frame slots cannot be counted.
	if (length < 0)
		return NSetError(N_E_FAILED,
			"Cannot retrieve file length: the source is live, or the file's end lies beyond the part of it looked "
			"through for it (zeros closing it past 64 MiB, or a large stream that states no length). Read its "
			"pictures in order through a media reader, or make the file whole (without the zeros, or in a "
			"container that states its length).");
	// A reader another caller already runs has handed out pictures this
	// one would number from.
	NInt state = 0;
	N_CHECK(NMediaReaderGetState(hMediaReader, &state));
	if (state != 0) return NSetError(N_E_INVALID_OPERATION, "Already capturing");
	// Holds the new instance until Release passes it to the caller at the end; the checks in
	// between may return early.
	NHalfMadeObject object;
	N_CHECK(NObjectCreate(NVideoReaderTypeOf(), object.Out()));
	NVideoReaderInstance &reader = InstanceOf(object.Get());
	// The order from here matters: the cursor reads its first picture from a started media reader,
	// and it divides time by the frame duration that ReadVideoFormat stores.
	N_CHECK(NMediaReaderStart(hMediaReader));
	N_CHECK(ReadVideoFormat(reader, hMediaReader));
	reader.length = length;
	NLong picturesStart = -1;
	N_CHECK(NMediaReaderGetPicturesStart(hMediaReader, &picturesStart));
	// The first picture's time is where frame 0 stands; the frames are the
	// pictures' slots, from where they start.
	N_CHECK(VideoFrameCursorStart(reader.cursor, hMediaReader, reader.length, picturesStart, reader.frameDuration));
	// NVideoReaderReadFrame checks indexes against this copy, so it has to equal the count the
	// cursor worked out.
	reader.frameCount = reader.cursor.frameCount;
	// Owning comes last: a create that fails leaves the media reader to the
	// caller, who frees it.
	N_CHECK(NObjectOwn(object.Get(), hMediaReader));
	reader.hMediaReader = hMediaReader;
	object.Release(phReader);
	return N_OK;
}

// Counts frame slots at the reader's rate. This can differ from the number of pictures stored, as
// a picture may be held over several slots or passed over.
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

// Gives 30 where the format's own rate could not be used.
NResult NVideoReaderGetFrameRate(HNVideoReader hReader, NDouble *pValue) noexcept
{
	return GetField(hReader, pValue, &NVideoReaderInstance::frameRate);
}

// The output is cleared before anything is checked, so a failed check leaves no old handle in it.
// The index is tested before phFrame, so a bad index is the error reported when both are wrong.
NResult NVideoReaderReadFrame(HNVideoReader hReader, NInt frameIndex, HNImage *phFrame) noexcept
{
	NErrorClear();
	if (phFrame) *phFrame = nullptr;
	N_CHECK_TYPE(hReader, NVideoReaderTypeOf);
	NVideoReaderInstance &reader = InstanceOf(hReader);
	if (frameIndex < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "frameIndex is less than zero", "frameIndex");
	// The index equal to the count is past the last frame too: the text
	// says which index of how many.
	if (frameIndex >= reader.frameCount)
	{
		// For index 250 of a 250-frame file the text ends in "index 250 of 250 frames, which are
		// numbered 0 to 249".
		const std::string message = "frameIndex is greater than frame count: index " + std::to_string(frameIndex) +
			" of " + std::to_string(reader.frameCount) + " frames, which are numbered 0 to " +
			std::to_string(reader.frameCount - 1);
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message.c_str(), "frameIndex");
	}
	N_CHECK_NULL(phFrame);
	return VideoFrameCursorRead(reader.cursor, reader.hMediaReader, frameIndex, phFrame);
}
