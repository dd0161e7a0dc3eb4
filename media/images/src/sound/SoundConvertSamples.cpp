/*
 * Converts a run of sound samples into another run whose format and value range may differ.
 * ConvertSamples puts the source and then the destination through the same CheckRun, with a table
 * of names that makes each error speak of the right parameter. It then works out where each run
 * starts and gives count samples to a conversion object that lives just for the call. RunOf builds
 * a run from a sound buffer without checking it, as ConvertSamples does that later. Nothing here
 * resamples, so both rates must be equal.
 */
#include "sound/SoundBufferRecord.h"

#include "MediaCheck.h"
#include "sound/SoundFormatRules.h"

namespace NMediaSound
{

namespace
{

struct RunNames
{
	const char *soundFormat;
	const char *sampleRate;
	const char *sampleRateMessage;
	const char *samples;
	const char *sampleCount;
	const char *sampleCountMessage;
	const char *sampleIndex;
	const char *sampleIndexMessage;
	const char *rangeMessage;
	const char *sizeMessage;
};

constexpr RunNames srcNames{"srcSoundFormat", "srcSampleRate", "srcSampleRate is less than one", "pSrcSamples",
	"srcSampleCount", "srcSampleCount is less than zero", "srcSampleIndex", "srcSampleIndex is out of range",
	"srcSampleIndex + sampleCount > srcSampleCount",
	"srcSamplesSize is less than expected for srcSoundFormat and srcSampleCount"};
constexpr RunNames dstNames{"dstSoundFormat", "dstSampleRate", "dstSampleRate is less than one", "pDstSamples",
	"dstSampleCount", "dstSampleCount is less than zero", "dstSampleIndex", "dstSampleIndex is out of range",
	"dstSampleIndex + sampleCount > dstSampleCount",
	"dstSamplesSize is less than expected for dstSoundFormat and dstSampleCount"};

NResult CheckRun(const SampleRun &run, const RunNames &names, NInt count) noexcept
{
	N_CHECK(CheckSoundFormat(run.soundFormat, names.soundFormat));
	if (run.sampleRate < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.sampleRateMessage, names.sampleRate);
	if (!run.pSamples) return NSetErrorArgNull(names.samples);
	if (run.sampleCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.sampleCountMessage, names.sampleCount);
	if (run.sampleIndex < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.sampleIndexMessage, names.sampleIndex);
	// Must come before the sum on the next line: index 2147483647 plus count 1 does not fit a
	// signed 32-bit NInt.
	if (RangeOverflows(run.sampleIndex, count)) return NSetError(N_E_OVERFLOW);
	if (run.sampleIndex + count > run.sampleCount) return NSetError(N_E_ARGUMENT, names.rangeMessage);
	// The memory must hold the whole declared run, not just the part converted. sampleCount is
	// known to be non-negative by now, and the product is taken in 64 bits.
	if (run.samplesSize < SamplesBytes(run.soundFormat, run.sampleCount))
		return NSetError(N_E_ARGUMENT, names.sizeMessage);
	return N_OK;
}

} // namespace

SampleRun RunOf(const NSoundBufferInstance &buffer, NInt sampleIndex) noexcept
{
	return {buffer.soundFormat, buffer.sampleRate, buffer.minValue, buffer.minValueSize, buffer.maxValue,
		buffer.maxValueSize, buffer.length, buffer.samples, buffer.samplesSize, sampleIndex};
}

NResult ConvertSamples(const SampleRun &dst, const SampleRun &src, NInt count) noexcept
{
	N_CHECK(CheckRun(src, srcNames, count));
	N_CHECK(CheckRun(dst, dstNames, count));
	if (dst.sampleRate != src.sampleRate)
		return NSetError(N_E_ARGUMENT, "Source & destination sample rates do not match");
	// The start is a byte offset: sample 10 of 16-bit stereo, at 4 bytes a sample, lies 40 bytes
	// in. SampleRun keeps a const pointer for both directions, so a destination run must point to
	// writable memory.
	void *const dstPlanes[1] = {
		static_cast<NByte *>(const_cast<void *>(dst.pSamples)) + SamplesBytes(dst.soundFormat, dst.sampleIndex)};
	const void *const srcPlanes[1] = {
		static_cast<const NByte *>(src.pSamples) + SamplesBytes(src.soundFormat, src.sampleIndex)};
	HNSoundFormatConversion hConversion = nullptr;
	N_CHECK(NSoundFormatConversionCreate(dst.soundFormat, dst.pMinValue, dst.minValueSize, dst.pMaxValue,
		dst.maxValueSize, dstPlanes, 1, static_cast<NSSizeType>(dst.samplesSize), 0, src.soundFormat, src.pMinValue,
		src.minValueSize, src.pMaxValue, src.maxValueSize, srcPlanes, 1, static_cast<NSSizeType>(src.samplesSize), 0,
		count, &hConversion));
	// The result is kept until the handle is freed, so a failed conversion does not leak it.
	const NResult result = NSoundFormatConversionConvert(hConversion);
	NObjectFree(hConversion);
	return N_FAILED(result) ? NPassError(result) : N_OK;
}

}
