/*
 * Copies samples from a sound buffer into another buffer or into memory described by the caller.
 * The buffer functions meet in CopyRange and the memory functions in
 * NSoundBufferCopyRangeToDataEx; both check the source range and then leave the copying and any
 * change of format to ConvertSamples. A destination buffer is overwritten in place and does not
 * grow, so its length must already cover the target range.
 */
#include "sound/SoundBufferRecord.h"

#include "MediaCheck.h"

#include <stdio.h>

using namespace NMediaSound;

namespace
{

// A range [index, index + count) of a buffer's length, or its failure.
NResult CheckRange(NInt index, NInt count, NInt length, const char *indexName, const char *rangeMessage) noexcept
{
	if (index < 0)
	{
		char message[64];
		snprintf(message, sizeof(message), "%s is out of range", indexName);
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message, indexName);
	}
	// Must precede the sum below, which could otherwise overflow and slip under the length.
	if (RangeOverflows(index, count)) return NSetError(N_E_OVERFLOW);
	// With a length of 100, index 90 and count 20 give 110 and fail, while index 100 with count 0
	// passes as an empty range at the end.
	if (index + count > length) return NSetError(N_E_ARGUMENT, rangeMessage);
	return N_OK;
}

NResult CopyRange(HNSoundBuffer hSrcSoundBuffer, NInt sampleIndex, NInt sampleCount, HNSoundBuffer hDstSoundBuffer,
	NInt dstSampleIndex) noexcept
{
	const NSoundBufferInstance &source = SoundBufferOf(hSrcSoundBuffer);
	const NSoundBufferInstance &destination = SoundBufferOf(hDstSoundBuffer);
	// Both ranges are checked before any sample is written, so a bad range leaves the destination
	// untouched. The source is checked first, so its error is the one reported if both are wrong.
	N_CHECK(CheckRange(sampleIndex, sampleCount, source.length, "sampleIndex",
		"sampleIndex + sampleCount > SrcSoundBuffer SampleCount"));
	N_CHECK(CheckRange(dstSampleIndex, sampleCount, destination.length, "dstSampleIndex",
		"dstSampleIndex + sampleCount > DstSoundBuffer SampleCount"));
	return ConvertSamples(RunOf(destination, dstSampleIndex), RunOf(source, sampleIndex), sampleCount);
}

} // namespace

NResult NSoundBufferCopyRange(HNSoundBuffer hSrcSoundBuffer, NInt sampleIndex, NInt sampleCount,
	HNSoundBuffer hDstSoundBuffer, NInt dstSampleIndex) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSrcSoundBuffer, NSoundBufferTypeOf);
	N_CHECK_TYPE(hDstSoundBuffer, NSoundBufferTypeOf);
	return CopyRange(hSrcSoundBuffer, sampleIndex, sampleCount, hDstSoundBuffer, dstSampleIndex);
}

NResult NSoundBufferCopy(HNSoundBuffer hSoundBuffer, HNSoundBuffer hDstSoundBuffer, NInt dstSampleIndex) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	N_CHECK_TYPE(hDstSoundBuffer, NSoundBufferTypeOf);
	// The length may be read only after the type check above. The whole source must fit: 100
	// samples copied to index 50 need a destination length of at least 150.
	return CopyRange(hSoundBuffer, 0, SoundBufferOf(hSoundBuffer).length, hDstSoundBuffer, dstSampleIndex);
}

NResult NSoundBufferCopyRangeToDataEx(HNSoundBuffer hSoundBuffer, NInt sampleIndex, NInt sampleCount,
	NSoundFormat dstSoundFormat, NInt dstSampleRate, const void *pDstMinValue, NSizeType dstMinValueSize,
	const void *pDstMaxValue, NSizeType dstMaxValueSize, NInt dstSampleCount, void *pDstSamples,
	NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	// Only the source range is checked here. The destination's sample count, byte size and start
	// index travel in the run to ConvertSamples.
	N_CHECK(CheckRange(sampleIndex, sampleCount, buffer.length, "sampleIndex",
		"sampleIndex + sampleCount > pSoundBuffer SampleCount"));
	// The run only borrows the caller's pointers for the duration of the call. The flags parameter
	// is ignored.
	const SampleRun destination{dstSoundFormat, dstSampleRate, pDstMinValue, dstMinValueSize, pDstMaxValue,
		dstMaxValueSize, dstSampleCount, pDstSamples, dstSamplesSize, dstSampleIndex};
	return ConvertSamples(destination, RunOf(buffer, sampleIndex), sampleCount);
}

NResult NSoundBufferCopyToDataEx(HNSoundBuffer hSoundBuffer, NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, NInt dstSampleCount,
	void *pDstSamples, NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32 flags) noexcept
{
	// The type is checked here as well, because length and sample rate are read from the buffer
	// before the next function makes its own check.
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	// Passing the buffer's own sample rate spares the caller that argument and keeps both sides at
	// the same rate.
	return NSoundBufferCopyRangeToDataEx(hSoundBuffer, 0, buffer.length, dstSoundFormat, buffer.sampleRate,
		pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize, dstSampleCount, pDstSamples, dstSamplesSize,
		dstSampleIndex, flags);
}

NResult NSoundBufferCopyToData(HNSoundBuffer hSoundBuffer, NSoundFormat dstSoundFormat, NInt dstSampleCount,
	void *pDstSamples, NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32 flags) noexcept
{
	// Without a value range from the caller, both bounds go on as null with size 0.
	return NSoundBufferCopyToDataEx(hSoundBuffer, dstSoundFormat, nullptr, 0, nullptr, 0, dstSampleCount, pDstSamples,
		dstSamplesSize, dstSampleIndex, flags);
}
