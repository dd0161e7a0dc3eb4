#ifndef N_SOUND_BUFFER_H_INCLUDED
#define N_SOUND_BUFFER_H_INCLUDED

/* Sound buffers: a run of samples of one sound format at one sample rate,
   with a per-channel minimum and maximum (the format's defaults when none is
   given; see NSoundFormat.h).

   A buffer that owns its sample memory (from the core allocator) can grow
   (append), shrink (clear) and change its capacity; a wrapper over memory it
   does not own keeps its length, though single samples and copied ranges
   may still be written into it.  Wrappers over another buffer share its
   memory: they must not outlive it, and the source must not grow while they
   exist.

   Every copy converts through NSoundFormatConversion: equal formats and
   ranges copy bytes (overlapping ranges of one buffer included), other pairs
   are rescaled, Stereo to Mono averages.  Sample rates are never converted:
   copies between different rates are refused.  Negative sample indexes are
   refused with -12.

   The WAV image is a RIFF/WAVE file (WAVE_FORMAT_EXTENSIBLE with a "fact"
   chunk) of 80 + length * bytesPerSample bytes: unsigned 8-bit and signed
   16-, 32- and 64-bit channels as PCM, floating point as IEEE float; other
   formats fail with -6. */

#include <NSoundFormat.h>

typedef HNObject HNSoundBuffer;

N_BEGIN_C

N_API HNType NSoundBufferTypeOf(void) N_NOEXCEPT;

/* An owning buffer of length samples, not cleared. */
N_API NResult NSoundBufferCreateEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt length, NUInt32 reserved,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreate(NSoundFormat soundFormat, NInt sampleRate, NInt length, NUInt32 reserved,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;

/* A buffer over caller memory; with ownsSamples it takes the block (which
   must come from the core allocator) over once it is made (a failed create
   leaves it to the caller), and with a NULL pSamples it
   allocates samplesSize bytes (length * bytesPerSample when 0). */
N_API NResult NSoundBufferCreateWrapperEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt length, void *pSamples,
	NSizeType samplesSize, NBool ownsSamples, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateWrapper(NSoundFormat soundFormat, NInt sampleRate, NInt length, void *pSamples,
	NSizeType samplesSize, NBool ownsSamples, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
/* A read-only buffer over sampleCount of the srcSampleCount samples of
   caller memory, from sampleIndex on. */
N_API NResult NSoundBufferCreateRangeWrapperEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt srcSampleCount, void *pSamples,
	NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateRangeWrapper(NSoundFormat soundFormat, NInt sampleRate, NInt srcSampleCount,
	void *pSamples, NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 reserved,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateWrapperForSoundBuffer(HNSoundBuffer hSrcSoundBuffer, NInt sampleIndex,
	NInt sampleCount, NUInt32 reserved, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;

/* New owning buffers holding exactly the copied samples. */
N_API NResult NSoundBufferCreateFromDataRangeEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt srcSampleCount, const void *pSamples,
	NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromDataRange(NSoundFormat soundFormat, NInt sampleRate, NInt srcSampleCount,
	const void *pSamples, NSizeType samplesSize, NInt sampleIndex, NInt sampleCount, NUInt32 flags,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromDataEx(NSoundFormat soundFormat, NInt sampleRate, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt sampleCount, const void *pSamples,
	NSizeType samplesSize, NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromData(NSoundFormat soundFormat, NInt sampleRate, NInt sampleCount,
	const void *pSamples, NSizeType samplesSize, NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
/* Converted to dstSoundFormat and the given range, at the source's rate. */
N_API NResult NSoundBufferCreateFromSoundBufferRangeEx(NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, HNSoundBuffer hSrcSoundBuffer,
	NInt sampleIndex, NInt sampleCount, NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromSoundBufferRange(NSoundFormat dstSoundFormat, HNSoundBuffer hSrcSoundBuffer,
	NInt sampleIndex, NInt sampleCount, NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromSoundBuffer(NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, HNSoundBuffer hSrcSoundBuffer,
	NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateFromSoundBufferInFormat(NSoundFormat dstSoundFormat, HNSoundBuffer hSrcSoundBuffer,
	NUInt32 flags, HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferCreateCopyOfRange(HNSoundBuffer hSoundBuffer, NInt sampleIndex, NInt sampleCount,
	HNSoundBuffer *phSoundBuffer) N_NOEXCEPT;

/* Appends converted samples; the memory grows to exactly the new length. */
N_API NResult NSoundBufferAppendSamplesEx(HNSoundBuffer hSoundBuffer, NSoundFormat soundFormat, NInt sampleRate,
	const void *pMinValue, NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NInt sampleCount,
	const void *pSamples, NSizeType samplesSize, NUInt32 flags) N_NOEXCEPT;
N_API NResult NSoundBufferAppendSamples(HNSoundBuffer hSoundBuffer, NSoundFormat soundFormat, NInt sampleRate,
	NInt sampleCount, const void *pSamples, NSizeType samplesSize, NUInt32 flags) N_NOEXCEPT;
/* hOther may be hSoundBuffer itself. */
N_API NResult NSoundBufferAppend(HNSoundBuffer hSoundBuffer, HNSoundBuffer hOther) N_NOEXCEPT;
N_API NResult NSoundBufferClear(HNSoundBuffer hSoundBuffer) N_NOEXCEPT;
N_API NResult NSoundBufferSetCapacity(HNSoundBuffer hSoundBuffer, NInt value) N_NOEXCEPT;
/* Return valueSize (bytesPerSample); the get measures with a NULL pValue. */
N_API NInt NSoundBufferSetSample(HNSoundBuffer hSoundBuffer, NInt sampleIndex, const void *pValue,
	NSizeType valueSize) N_NOEXCEPT;
N_API NInt NSoundBufferGetSample(HNSoundBuffer hSoundBuffer, NInt sampleIndex, void *pValue,
	NSizeType valueSize) N_NOEXCEPT;
N_API NInt NSoundBufferGetMinValue(HNSoundBuffer hSoundBuffer, void *pValue, NSizeType valueSize) N_NOEXCEPT;
N_API NInt NSoundBufferGetMaxValue(HNSoundBuffer hSoundBuffer, void *pValue, NSizeType valueSize) N_NOEXCEPT;

/* Converted copies into another buffer (at dstSampleIndex, whose length
   does not change) or into caller memory of dstSampleCount samples. */
N_API NResult NSoundBufferCopyRange(HNSoundBuffer hSrcSoundBuffer, NInt sampleIndex, NInt sampleCount,
	HNSoundBuffer hDstSoundBuffer, NInt dstSampleIndex) N_NOEXCEPT;
N_API NResult NSoundBufferCopy(HNSoundBuffer hSoundBuffer, HNSoundBuffer hDstSoundBuffer, NInt dstSampleIndex) N_NOEXCEPT;
N_API NResult NSoundBufferCopyRangeToDataEx(HNSoundBuffer hSoundBuffer, NInt sampleIndex, NInt sampleCount,
	NSoundFormat dstSoundFormat, NInt dstSampleRate, const void *pDstMinValue, NSizeType dstMinValueSize,
	const void *pDstMaxValue, NSizeType dstMaxValueSize, NInt dstSampleCount, void *pDstSamples,
	NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32 flags) N_NOEXCEPT;
N_API NResult NSoundBufferCopyToDataEx(HNSoundBuffer hSoundBuffer, NSoundFormat dstSoundFormat,
	const void *pDstMinValue, NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize,
	NInt dstSampleCount, void *pDstSamples, NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32 flags) N_NOEXCEPT;
N_API NResult NSoundBufferCopyToData(HNSoundBuffer hSoundBuffer, NSoundFormat dstSoundFormat, NInt dstSampleCount,
	void *pDstSamples, NSizeType dstSamplesSize, NInt dstSampleIndex, NUInt32 flags) N_NOEXCEPT;

N_API NResult NSoundBufferGetSoundFormat(HNSoundBuffer hSoundBuffer, NSoundFormat *pValue) N_NOEXCEPT;
N_API NResult NSoundBufferGetSampleRate(HNSoundBuffer hSoundBuffer, NInt *pValue) N_NOEXCEPT;
N_API NResult NSoundBufferGetLength(HNSoundBuffer hSoundBuffer, NInt *pValue) N_NOEXCEPT;
/* samplesSize / bytesPerSample. */
N_API NResult NSoundBufferGetCapacity(HNSoundBuffer hSoundBuffer, NInt *pValue) N_NOEXCEPT;
N_API NResult NSoundBufferGetSamples(HNSoundBuffer hSoundBuffer, void **pValue) N_NOEXCEPT;
N_API NResult NSoundBufferGetSamplesSize(HNSoundBuffer hSoundBuffer, NSizeType *pValue) N_NOEXCEPT;

N_API NResult NSoundBufferGetWavSize(HNSoundBuffer hSoundBuffer, NSizeType *pValue) N_NOEXCEPT;
/* flags must be 0; a NULL pBuffer writes nothing; *pSize gets the bytes
   written. */
N_API NResult NSoundBufferSaveWav(HNSoundBuffer hSoundBuffer, void *pBuffer, NSizeType bufferLength, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;

N_END_C

#endif
