#ifndef N_SOUND_BUFFER_RECORD_H_INCLUDED
#define N_SOUND_BUFFER_RECORD_H_INCLUDED

// The sound buffer's record and the two operations every create and every
// copy ends in.

#include <NSoundBuffer.h>

struct NSoundBufferInstance
{
	NObject header;
	NSoundFormat soundFormat;
	NInt32 sampleRate;
	NByte *minValue; // owned, valueSize bytes
	NSizeType minValueSize;
	NByte *maxValue; // owned
	NSizeType maxValueSize;
	NInt32 length;
	NByte *samples;
	NSizeType samplesSize; // capacity in bytes; length * bytesPerSample at most
	NBool ownsSamples;
};

inline NSoundBufferInstance &SoundBufferOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NSoundBufferInstance *>(hObject);
}

namespace NMediaSound
{

// Every create and wrapper operation: checks, prepares the range and takes
// or allocates the memory.
NResult CreateBuffer(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue, NSizeType minValueSize,
	const void *pMaxValue, NSizeType maxValueSize, NInt length, void *pSamples, NSizeType samplesSize,
	NBool ownsSamples, HNSoundBuffer *phSoundBuffer) noexcept;

// One side of a sample copy: a run of sampleCount samples in memory of
// samplesSize bytes, at a format, rate and range.
struct SampleRun
{
	NSoundFormat soundFormat;
	NInt sampleRate;
	const void *pMinValue;
	NSizeType minValueSize;
	const void *pMaxValue;
	NSizeType maxValueSize;
	NInt sampleCount;
	const void *pSamples;
	NSizeType samplesSize;
	NInt sampleIndex;
};

SampleRun RunOf(const NSoundBufferInstance &buffer, NInt sampleIndex) noexcept;

// Converts count samples from src to dst after checking both sides.
NResult ConvertSamples(const SampleRun &dst, const SampleRun &src, NInt count) noexcept;

// Whether index + count leaves 32 bits (a negative count counts as leaving).
inline bool RangeOverflows(NInt index, NInt count) noexcept
{
	return count < 0 || static_cast<NInt64>(index) + count > N_INT32_MAX;
}

// The memory block of an owning buffer resized to bytes (at least one byte,
// so that an empty buffer still has memory to point at).
NResult ResizeSamples(NSoundBufferInstance &buffer, NUInt64 bytes) noexcept;

}

#endif
