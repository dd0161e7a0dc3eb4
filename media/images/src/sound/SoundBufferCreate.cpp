/*
 * Defines the sound buffer's object type and builds buffers with fresh memory, as wrappers over
 * existing memory, or as converted copies of raw data or of another buffer. Each path ends in
 * CreateBuffer, which checks the arguments, prepares the value range and takes or allocates the
 * sample memory. The copying paths then run ConvertSamples into the new buffer and free it if that
 * fails. The caller's handle receives a buffer only after the last step that can fail. Memory
 * wrapped without ownsSamples must outlive the buffer, as disposal leaves it alone.
 */
#include "sound/SoundBufferRecord.h"

#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"
#include "sound/SoundFormatRules.h"

using namespace NMediaSound;

namespace
{

NType soundBufferTypeRecord;
HNType hNSoundBufferType;

// The range values belong to the buffer even when it wraps foreign memory, so they are freed in
// both cases, while the samples go only when ownsSamples is set.
void SoundBufferDispose(HNObject hObject) noexcept
{
	NSoundBufferInstance &buffer = SoundBufferOf(hObject);
	NFree(buffer.minValue);
	NFree(buffer.maxValue);
	if (buffer.ownsSamples) NFree(buffer.samples);
	buffer.minValue = buffer.maxValue = buffer.samples = nullptr;
}

// Copies the full length as a range, so the clone of a wrapper has sample memory of its own. The
// type check comes first because SoundBufferOf is a bare cast.
NResult SoundBufferClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NSoundBufferTypeOf);
	return NSoundBufferCreateCopyOfRange(hObject, 0, SoundBufferOf(hObject).length, phClonedObject);
}

// CreateBuffer relies on NObjectFree to clean up after a failure, so the dispose slot has to be
// set here.
void SetSoundBufferSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pDispose = SoundBufferDispose;
	type.pClone = SoundBufferClone;
}

// A converted copy of a range of a buffer into a new owning buffer.
NResult CreateFromBufferRange(const char *sourceName, NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, HNSoundBuffer hSrcSoundBuffer,
	NInt sampleIndex, NInt sampleCount, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	// The parameter name comes from the caller, because the entry points call this handle either
	// hSrcSoundBuffer or hSoundBuffer.
	N_CHECK(NCheckInstance(hSrcSoundBuffer, NSoundBufferTypeOf(), sourceName));
	const NSoundBufferInstance &source = SoundBufferOf(hSrcSoundBuffer);
	// An index equal to the length passes these checks when sampleCount is 0, so an empty buffer
	// can be asked for its empty range. The wrapper functions are stricter and want an index below
	// the length.
	if (sampleIndex < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleIndex is out of range", "sampleIndex");
	// Has to come before the 32-bit sum below: index 2147483000 with count 1000 gives 2147484000,
	// above 2147483647. A negative count ends here too, with N_E_OVERFLOW.
	if (RangeOverflows(sampleIndex, sampleCount)) return NSetError(N_E_OVERFLOW);
	if (sampleIndex + sampleCount > source.length)
		return NSetError(N_E_ARGUMENT, "sampleIndex + sampleCount > pSoundBuffer SampleCount");
	HNSoundBuffer hBuffer = nullptr;
	// The sample rate is the source's, so only format and range can change. The handle stays local
	// until the conversion has succeeded, which leaves the caller with null on failure.
	N_CHECK(CreateBuffer(dstSoundFormat, source.sampleRate, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize,
		sampleCount, nullptr, 0, NTrue, &hBuffer));
	const NResult result = ConvertSamples(RunOf(SoundBufferOf(hBuffer), 0), RunOf(source, sampleIndex), sampleCount);
	if (N_FAILED(result))
	{
		NObjectFree(hBuffer);
		return NPassError(result);
	}
	*phSoundBuffer = hBuffer;
	return N_OK;
}

} // namespace

HNType NSoundBufferTypeOf(void) noexcept
{
	return NTypeDefine<NSoundBufferInstance>(soundBufferTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NSoundBuffer", .pSetSlots = SetSoundBufferSlots,
		.phGlobal = &hNSoundBufferType});
}

NResult NMediaSound::ResizeSamples(NSoundBufferInstance &buffer, NUInt64 bytes) noexcept
{
	if (bytes > SIZE_MAX - 1) return NSetError(N_E_OVERFLOW);
	void *pBlock = buffer.samples;
	// Works on a local pointer so that buffer.samples still holds the old block if the
	// reallocation fails.
	N_CHECK(NReAlloc(&pBlock, bytes == 0 ? 1 : static_cast<NSizeType>(bytes)));
	buffer.samples = static_cast<NByte *>(pBlock);
	return N_OK;
}

// A non-null pSamples is wrapped as it is; a null one makes the buffer allocate its own memory,
// which requires ownsSamples. The previous error is not cleared here, as that is left to the
// callers.
NResult NMediaSound::CreateBuffer(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt length, void *pSamples,
	NSizeType samplesSize, NBool ownsSamples, HNSoundBuffer *phSoundBuffer) noexcept
{
	if (phSoundBuffer) *phSoundBuffer = nullptr;
	N_CHECK(CheckSoundFormat(soundFormat, "soundFormat"));
	if (sampleRate < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleRate is less than one", "sampleRate");
	if (length < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleCount is less than zero", "sampleCount");
	N_CHECK_NULL(phSoundBuffer);
	const NUInt64 lengthBytes = SamplesBytes(soundFormat, length);
	// Zero means the size was not stated and skips the check. If the samples need 400 bytes, 399
	// is refused, 400 passes and 0 passes unchecked.
	if (samplesSize != 0 && samplesSize < lengthBytes)
		return NSetError(N_E_ARGUMENT, "samplesSize is less than expected for soundFormat and sampleCount", "samplesSize");
	if (!pSamples && !ownsSamples)
		return NSetError(N_E_ARGUMENT, "ownsSamples cannot be NFalse when pSamples is NULL", "ownsSamples");

	HNObject hBuffer = nullptr;
	N_CHECK(NObjectCreate(NSoundBufferTypeOf(), &hBuffer));
	NSoundBufferInstance &buffer = SoundBufferOf(hBuffer);
	buffer.soundFormat = soundFormat;
	buffer.sampleRate = sampleRate;
	void *pValue = nullptr;
	NResult result = NSoundFormatPrepareMinValue(&pValue, &buffer.minValueSize, NFalse, pMinValue, minValueSize, NFalse,
		soundFormat);
	buffer.minValue = static_cast<NByte *>(pValue);
	if (N_SUCCEEDED(result))
	{
		result = NSoundFormatPrepareMaxValue(&pValue, &buffer.maxValueSize, NFalse, pMaxValue, maxValueSize, NFalse,
			soundFormat);
		buffer.maxValue = static_cast<NByte *>(pValue);
	}
	if (N_SUCCEEDED(result))
	{
		if (pSamples)
		{
			// Nothing can fail after the memory is attached, so a failed call never frees the
			// caller's samples, even with ownsSamples set.
			buffer.samples = static_cast<NByte *>(pSamples);
			buffer.samplesSize = samplesSize;
			buffer.ownsSamples = ownsSamples ? NTrue : NFalse;
		}
		else
		{
			buffer.ownsSamples = NTrue;
			// A stated size is kept as the capacity even if it exceeds the need: 1000 bytes for
			// samples that take 400 allocates 1000.
			buffer.samplesSize = samplesSize != 0 ? samplesSize : static_cast<NSizeType>(lengthBytes);
			result = ResizeSamples(buffer, buffer.samplesSize);
		}
	}
	if (N_FAILED(result))
	{
		NObjectFree(hBuffer);
		return NPassError(result);
	}
	buffer.length = length;
	*phSoundBuffer = hBuffer;
	return N_OK;
}

// Null samples with size 0 and NTrue select the allocating path of CreateBuffer. The unnamed
// NUInt32 is ignored, so no value of it is refused.
NResult NSoundBufferCreateEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, NInt length, NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	return CreateBuffer(soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize, length, nullptr, 0,
		NTrue, phSoundBuffer);
}

NResult NSoundBufferCreate(NSoundFormat soundFormat, NInt sampleRate, NInt length, NUInt32 reserved,
	HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateEx(soundFormat, sampleRate, nullptr, 0, nullptr, 0, length, reserved, phSoundBuffer);
}

// With ownsSamples set the block is later released by NFree, so it must come from a matching
// allocation. Null pSamples with ownsSamples set allocates instead of wrapping.
NResult NSoundBufferCreateWrapperEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt length, void *pSamples,
	NSizeType samplesSize, NBool ownsSamples, NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	return CreateBuffer(soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize, length, pSamples,
		samplesSize, ownsSamples, phSoundBuffer);
}

NResult NSoundBufferCreateWrapper(NSoundFormat soundFormat, NInt sampleRate, NInt length, void *pSamples,
	NSizeType samplesSize, NBool ownsSamples, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateWrapperEx(soundFormat, sampleRate, nullptr, 0, nullptr, 0, length, pSamples, samplesSize,
		ownsSamples, reserved, phSoundBuffer);
}

// The result may point into the middle of the caller's block, which NFree could not release, so it
// never owns the samples. With 100 samples of 4 bytes, index 40 and count 60 give offset 160 and
// 240 remaining bytes of 400.
NResult NSoundBufferCreateRangeWrapperEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt srcSampleCount, void *pSamples,
	NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	if (phSoundBuffer) *phSoundBuffer = nullptr;
	// The index must be below the source count even for an empty range, so a source of 0 samples
	// is always refused.
	if (sampleIndex < 0 || sampleIndex >= srcSampleCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleIndex is out of range", "sampleIndex");
	if (sampleCount < 0 || sampleCount > srcSampleCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcSampleCount is out of range", "srcSampleCount");
	// Added in 64 bits, so two large 32-bit values cannot wrap and pass.
	if (static_cast<NInt64>(sampleIndex) + sampleCount > srcSampleCount)
		return NSetError(N_E_ARGUMENT, "sampleIndex + sampleCount > srcSampleCount");
	// The range must lie inside the memory the caller declared.
	N_CHECK(CheckSoundFormat(soundFormat, "soundFormat"));
	const NUInt64 offset = SamplesBytes(soundFormat, sampleIndex);
	// Requires room for the whole source and not just the range. As the index lies below
	// srcSampleCount, this also keeps samplesSize - offset from wrapping under zero.
	if (samplesSize != 0 && samplesSize < SamplesBytes(soundFormat, srcSampleCount))
		return NSetError(N_E_ARGUMENT, "samplesSize is less than expected for soundFormat and srcSampleCount",
			"samplesSize");
	// Null stays null and is not moved by the offset, so CreateBuffer can still refuse it, and
	// size 0 keeps its meaning of not stated.
	return CreateBuffer(soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize, sampleCount,
		pSamples ? static_cast<NByte *>(pSamples) + offset : nullptr, samplesSize != 0 ? samplesSize - offset : 0,
		NFalse, phSoundBuffer);
}

NResult NSoundBufferCreateRangeWrapper(NSoundFormat soundFormat, NInt sampleRate, NInt srcSampleCount, void *pSamples,
	NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateRangeWrapperEx(soundFormat, sampleRate, nullptr, 0, nullptr, 0, srcSampleCount, pSamples,
		samplesSize, sampleIndex, sampleCount, reserved, phSoundBuffer);
}

// The new buffer shares the source's samples but keeps no handle to the source, so the source's
// block has to stay alive and in place while the wrapper is in use.
NResult NSoundBufferCreateWrapperForSoundBuffer(HNSoundBuffer hSrcSoundBuffer, NInt sampleIndex, NInt sampleCount,
	NUInt32 reserved, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	if (phSoundBuffer) *phSoundBuffer = nullptr;
	N_CHECK_TYPE(hSrcSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &source = SoundBufferOf(hSrcSoundBuffer);
	if (sampleIndex < 0 || sampleIndex >= source.length)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleIndex is out of range", "sampleIndex");
	if (sampleCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleCount is less than zero", "sampleCount");
	if (RangeOverflows(sampleIndex, sampleCount)) return NSetError(N_E_OVERFLOW);
	if (sampleIndex + sampleCount > source.length)
		return NSetError(N_E_ARGUMENT, "sampleIndex + sampleCount > SrcSoundBuffer Length");
	return NSoundBufferCreateRangeWrapperEx(source.soundFormat, source.sampleRate, source.minValue, source.minValueSize,
		source.maxValue, source.maxValueSize, source.length, source.samples, source.samplesSize, sampleIndex,
		sampleCount, reserved, phSoundBuffer);
}

// Allocates a buffer of sampleCount samples first and then fills it from the raw memory.
// srcSampleCount, samplesSize and the upper end of the range are not tested here but travel in the
// source run to ConvertSamples.
NResult NSoundBufferCreateFromDataRangeEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt srcSampleCount, const void *pSamples,
	NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	if (sampleIndex < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleIndex is out of range", "sampleIndex");
	HNSoundBuffer hBuffer = nullptr;
	N_CHECK(CreateBuffer(soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize, sampleCount, nullptr,
		0, NTrue, &hBuffer));
	const NSoundBufferInstance &buffer = SoundBufferOf(hBuffer);
	// Uses the range prepared for the new buffer, so both sides agree in format, rate and range.
	// These pointers belong to the buffer, which must live until the conversion ends.
	const SampleRun source{soundFormat, sampleRate, buffer.minValue, buffer.minValueSize, buffer.maxValue,
		buffer.maxValueSize, srcSampleCount, pSamples, samplesSize, sampleIndex};
	const NResult result = ConvertSamples(RunOf(buffer, 0), source, sampleCount);
	if (N_FAILED(result))
	{
		NObjectFree(hBuffer);
		return NPassError(result);
	}
	*phSoundBuffer = hBuffer;
	return N_OK;
}

NResult NSoundBufferCreateFromDataRange(NSoundFormat soundFormat, NInt sampleRate, NInt srcSampleCount,
	const void *pSamples, NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 flags,
	HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateFromDataRangeEx(soundFormat, sampleRate, nullptr, 0, nullptr, 0, srcSampleCount, pSamples,
		samplesSize, sampleIndex, sampleCount, flags, phSoundBuffer);
}

NResult NSoundBufferCreateFromDataEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt sampleCount, const void *pSamples,
	NSizeType samplesSize, NUInt32 flags, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateFromDataRangeEx(soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize,
		sampleCount, pSamples, samplesSize, 0, sampleCount, flags, phSoundBuffer);
}

NResult NSoundBufferCreateFromData(NSoundFormat soundFormat, NInt sampleRate, NInt sampleCount, const void *pSamples,
	NSizeType samplesSize, NUInt32 flags, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateFromDataRangeEx(soundFormat, sampleRate, nullptr, 0, nullptr, 0, sampleCount, pSamples,
		samplesSize, 0, sampleCount, flags, phSoundBuffer);
}

// The range arguments describe the destination only; the source brings its own range with its
// buffer.
NResult NSoundBufferCreateFromSoundBufferRangeEx(NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, HNSoundBuffer hSrcSoundBuffer,
	NInt sampleIndex, NInt sampleCount, NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	return CreateFromBufferRange("hSrcSoundBuffer", dstSoundFormat, pDstMinValue, dstMinValueSize, pDstMaxValue,
		dstMaxValueSize, hSrcSoundBuffer, sampleIndex, sampleCount, phSoundBuffer);
}

NResult NSoundBufferCreateFromSoundBufferRange(NSoundFormat dstSoundFormat, HNSoundBuffer hSrcSoundBuffer,
	NInt sampleIndex, NInt sampleCount, NUInt32 flags, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateFromSoundBufferRangeEx(dstSoundFormat, nullptr, 0, nullptr, 0, hSrcSoundBuffer, sampleIndex,
		sampleCount, flags, phSoundBuffer);
}

NResult NSoundBufferCreateFromSoundBuffer(NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, HNSoundBuffer hSrcSoundBuffer,
	NUInt32, HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	// Needed before length is read for the call below, since CreateFromBufferRange repeats the
	// check only after that read.
	N_CHECK_TYPE(hSrcSoundBuffer, NSoundBufferTypeOf);
	return CreateFromBufferRange("hSrcSoundBuffer", dstSoundFormat, pDstMinValue, dstMinValueSize, pDstMaxValue,
		dstMaxValueSize, hSrcSoundBuffer, 0, SoundBufferOf(hSrcSoundBuffer).length, phSoundBuffer);
}

NResult NSoundBufferCreateFromSoundBufferInFormat(NSoundFormat dstSoundFormat, HNSoundBuffer hSrcSoundBuffer,
	NUInt32 flags, HNSoundBuffer *phSoundBuffer) noexcept
{
	return NSoundBufferCreateFromSoundBuffer(dstSoundFormat, nullptr, 0, nullptr, 0, hSrcSoundBuffer, flags,
		phSoundBuffer);
}

// Hands the source's own format and range on as the destination's, so the copy keeps the same
// values. The clone slot uses this for the full length.
NResult NSoundBufferCreateCopyOfRange(HNSoundBuffer hSoundBuffer, NInt sampleIndex, NInt sampleCount,
	HNSoundBuffer *phSoundBuffer) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &source = SoundBufferOf(hSoundBuffer);
	return CreateFromBufferRange("hSoundBuffer", source.soundFormat, source.minValue, source.minValueSize,
		source.maxValue, source.maxValueSize, hSoundBuffer, sampleIndex, sampleCount, phSoundBuffer);
}
