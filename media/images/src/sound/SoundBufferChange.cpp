/*
 * Changes a sound buffer's contents and capacity, and reads its samples and properties. Every
 * append ends in AppendRun, which describes source and destination as sample runs, grows the
 * storage if needed and lets ConvertSamples write the new samples. The length counts the samples
 * in use, while samplesSize measures the storage in bytes, from which the capacity is derived.
 * Appending, clearing and changing the capacity are refused for a buffer that does not own its
 * samples.
 */
#include "sound/SoundBufferRecord.h"

#include "MediaCheck.h"
#include "sound/SoundFormatRules.h"

#include <algorithm>
#include <string.h>

using namespace NMediaSound;

namespace
{

NResult ReadOnly() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "Sound buffer is read only");
}

// Appends count samples of source after the buffer's samples.  A buffer
// appended to itself reads its first length samples, which the
// reallocation may move, so the source is taken after it.
NResult AppendRun(NSoundBufferInstance &buffer, SampleRun source, NInt count, bool fromItself) noexcept
{
	// Must come before newLength is computed, since the sum of two NInt values could overflow.
	if (RangeOverflows(buffer.length, count)) return NSetError(N_E_OVERFLOW);
	// Samples are never resampled: a source at another rate is refused, whereas its sample format
	// may differ and is left to ConvertSamples.
	if (source.sampleRate != buffer.sampleRate)
		return NSetError(N_E_ARGUMENT, "Incompatible sampleRate");
	if (!buffer.ownsSamples) return ReadOnly();
	const NInt newLength = buffer.length + count;
	const NUInt64 needed = SamplesBytes(buffer.soundFormat, newLength);
	// Storage is reallocated only when it is too small, so capacity set beforehand saves
	// reallocations during appends.
	if (buffer.samplesSize < needed) N_CHECK(ResizeSamples(buffer, needed));
	if (fromItself)
	{
		// The run was taken before the resize, so its pointer may be stale. With 100 samples, the
		// buffer's samples 0 to 99 are now read from the current storage and written to 100 to
		// 199, so the two ranges do not overlap.
		source.pSamples = buffer.samples;
		source.samplesSize = SamplesBytes(buffer.soundFormat, buffer.length);
	}
	// RunOf describes the buffer at its old length, so the count and byte size are widened to take
	// in the new samples. Writing starts at the old length, right after the last sample.
	SampleRun destination = RunOf(buffer, buffer.length);
	destination.sampleCount = newLength;
	destination.samplesSize = static_cast<NSizeType>(needed);
	N_CHECK(ConvertSamples(destination, source, count));
	// The length moves only after the conversion succeeded, so a failed append does not expose
	// unwritten samples.
	buffer.length = newLength;
	buffer.samplesSize = static_cast<NSizeType>(needed);
	return N_OK;
}

// A single sample's position, or -12.
NResult CheckSampleIndex(const NSoundBufferInstance &buffer, NInt sampleIndex) noexcept
{
	// The limit is the length, not the capacity: with 100 samples 99 is the last valid index, and
	// an empty buffer has none.
	if (sampleIndex < 0 || sampleIndex >= buffer.length)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "sampleIndex is out of range", "sampleIndex");
	return N_OK;
}

// Copies a value of the buffer's value size out, measuring with a NULL pValue.
NInt GetValue(const void *pSource, NSizeType size, void *pValue, NSizeType valueSize) noexcept
{
	// The size query comes before the check of valueSize, so a caller can pass null and 0,
	// allocate the returned number of bytes and call again.
	if (!pValue) return static_cast<NInt>(size);
	if (valueSize != size) return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	memcpy(pValue, pSource, size);
	return static_cast<NInt>(size);
}

} // namespace

NResult NSoundBufferAppendSamplesEx(HNSoundBuffer hSoundBuffer, NSoundFormat soundFormat, NInt sampleRate,
	const void *pMinValue, NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt sampleCount,
	const void *pSamples, NSizeType samplesSize, NUInt32) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	// The minimum and maximum describe the value range of the caller's samples, and the final 0
	// makes reading start at the first one. The flags parameter is ignored.
	const SampleRun source{soundFormat, sampleRate, pMinValue, minValueSize, pMaxValue, maxValueSize, sampleCount,
		pSamples, samplesSize, 0};
	return AppendRun(SoundBufferOf(hSoundBuffer), source, sampleCount, false);
}

NResult NSoundBufferAppendSamples(HNSoundBuffer hSoundBuffer, NSoundFormat soundFormat, NInt sampleRate,
	NInt sampleCount, const void *pSamples, NSizeType samplesSize, NUInt32 flags) noexcept
{
	return NSoundBufferAppendSamplesEx(hSoundBuffer, soundFormat, sampleRate, nullptr, 0, nullptr, 0, sampleCount,
		pSamples, samplesSize, flags);
}

NResult NSoundBufferAppend(HNSoundBuffer hSoundBuffer, HNSoundBuffer hOther) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hOther, NSoundBufferTypeOf);
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &other = SoundBufferOf(hOther);
	// The length is passed by value, so a buffer appended to itself doubles once, and the last
	// argument tells AppendRun to take the source again after a resize.
	return AppendRun(SoundBufferOf(hSoundBuffer), RunOf(other, 0), other.length, hOther == hSoundBuffer);
}

NResult NSoundBufferClear(HNSoundBuffer hSoundBuffer) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	if (!buffer.ownsSamples) return ReadOnly();
	// Only the length is reset; the storage and its recorded size stay, so the capacity is
	// unchanged and later appends can reuse it.
	buffer.length = 0;
	return N_OK;
}

NResult NSoundBufferSetCapacity(HNSoundBuffer hSoundBuffer, NInt value) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	// Shrinking below the samples in use is refused rather than cutting them off; call
	// NSoundBufferClear first to go lower.
	if (value < buffer.length)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Requested capacity is less than current length");
	if (!buffer.ownsSamples) return ReadOnly();
	const NUInt64 bytes = SamplesBytes(buffer.soundFormat, value);
	// An unchanged size returns early and leaves the samples where they are. Otherwise the resize
	// may move them, and a pointer obtained earlier from NSoundBufferGetSamples must be fetched
	// again.
	if (bytes == buffer.samplesSize) return N_OK;
	N_CHECK(ResizeSamples(buffer, bytes));
	buffer.samplesSize = static_cast<NSizeType>(bytes);
	return N_OK;
}

NInt NSoundBufferSetSample(HNSoundBuffer hSoundBuffer, NInt sampleIndex, const void *pValue, NSizeType valueSize) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	N_CHECK(CheckSampleIndex(buffer, sampleIndex));
	N_CHECK_NULL(pValue);
	const NSizeType size = NSampleFormatGetBytesPerSample(buffer.soundFormat);
	// The value must be in the buffer's own sample format, as its bytes are copied without
	// conversion. On success the result is that size in bytes, not N_OK.
	if (valueSize != size) return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	memcpy(buffer.samples + SamplesBytes(buffer.soundFormat, sampleIndex), pValue, size);
	return static_cast<NInt>(size);
}

NInt NSoundBufferGetSample(HNSoundBuffer hSoundBuffer, NInt sampleIndex, void *pValue, NSizeType valueSize) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	N_CHECK(CheckSampleIndex(buffer, sampleIndex));
	// A null pValue returns the size of one sample, but the index is checked even then, so this
	// query fails on an empty buffer.
	return GetValue(buffer.samples + SamplesBytes(buffer.soundFormat, sampleIndex),
		NSampleFormatGetBytesPerSample(buffer.soundFormat), pValue, valueSize);
}

NInt NSoundBufferGetMinValue(HNSoundBuffer hSoundBuffer, void *pValue, NSizeType valueSize) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	return GetValue(buffer.minValue, buffer.minValueSize, pValue, valueSize);
}

NInt NSoundBufferGetMaxValue(HNSoundBuffer hSoundBuffer, void *pValue, NSizeType valueSize) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	return GetValue(buffer.maxValue, buffer.maxValueSize, pValue, valueSize);
}

#define N_SOUND_BUFFER_GETTER(name, TValue, expression) \
	NResult NSoundBufferGet##name(HNSoundBuffer hSoundBuffer, TValue *pValue) noexcept \
	{ \
		N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf); \
		N_CHECK_NULL(pValue); \
		const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer); \
		*pValue = (expression); \
		return N_OK; \
	}

// Capacity is computed from the byte size: 4096 bytes at 2 bytes per sample give 2048. The result
// is capped at N_INT32_MAX so that it fits NInt.
N_SOUND_BUFFER_GETTER(SoundFormat, NSoundFormat, buffer.soundFormat)
N_SOUND_BUFFER_GETTER(SampleRate, NInt, buffer.sampleRate)
N_SOUND_BUFFER_GETTER(Length, NInt, buffer.length)
N_SOUND_BUFFER_GETTER(Capacity, NInt,
	static_cast<NInt>(std::min<NUInt64>(buffer.samplesSize / NSampleFormatGetBytesPerSample(buffer.soundFormat),
		N_INT32_MAX)))
N_SOUND_BUFFER_GETTER(Samples, void *, buffer.samples)
N_SOUND_BUFFER_GETTER(SamplesSize, NSizeType, buffer.samplesSize)

#undef N_SOUND_BUFFER_GETTER
