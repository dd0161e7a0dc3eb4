/*
 * Converts runs of sound samples between formats and value ranges through a conversion object.
 * Creation prepares both sides, checks planes and strides, and chooses between a plain memory copy
 * and a path through normalised doubles. Each successful convert call handles one run of length
 * samples and then moves both plane pointers by their strides, so repeated calls walk through
 * successive runs. The object borrows the sample memory but owns its prepared ranges and work
 * arrays, which disposal frees.
 */
#include <NSoundFormat.h>

#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"
#include "sound/SoundChannels.h"
#include "sound/SoundFormatRules.h"

#include <algorithm>
#include <initializer_list>
#include <string.h>

namespace
{

struct SoundSide
{
	NSoundFormat soundFormat;
	NInt soundType;
	NInt channelCount;
	NInt channelFormat;
	NInt bitsPerChannel;
	NInt planeCount;
	NSizeType runSize; // bytes of one run of length samples
	NSizeType bytesPerChannel;
	NByte *minValue; // owned, canonical order
	NSizeType minValueSize;
	NByte *maxValue; // owned, canonical order
	NSizeType maxValueSize;
	// Moved by stride after each successful convert, so it does not stay the pointer given at
	// creation.
	NByte *planes[1]; // borrowed
	NSSizeType stride;
};

struct SoundConversionInstance
{
	NObject header;
	SoundSide dst;
	SoundSide src;
	NInt length;
	// When set, the three work arrays below are never allocated and must not be touched.
	bool copyOnly;
	double *mono; // owned work arrays of length values
	double *first;
	double *second;
};

NType conversionTypeRecord;
HNType hNSoundFormatConversionType;

void ConversionDispose(HNObject hObject) noexcept
{
	auto &c = *reinterpret_cast<SoundConversionInstance *>(hObject);
	for (SoundSide *side : {&c.dst, &c.src})
	{
		NFree(side->minValue);
		NFree(side->maxValue);
		side->minValue = side->maxValue = nullptr;
	}
	for (double **row : {&c.mono, &c.first, &c.second})
	{
		NFree(*row);
		*row = nullptr;
	}
}

void SetConversionSlots(NType &type) noexcept
{
	type.pDispose = ConversionDispose;
}

struct SideNames
{
	const char *planes;
	const char *planeCountMismatch;
	const char *planeNull;
	const char *strideTooSmall;
};

constexpr SideNames dstNames{"arDstPlanes", "dstPlaneCount do not match dstSoundFormat",
	"One of arDstPlanes elements is NULL", "dstStride absolute value is less than expected for dstPixelFormat and length"};
constexpr SideNames srcNames{"arSrcPlanes", "srcPlaneCount do not match srcSoundFormat",
	"One of arSrcPlanes elements is NULL", "srcStride absolute value is less than expected for srcPixelFormat and length"};

struct SideArgs
{
	NSoundFormat soundFormat;
	const void *pMinValue;
	NSizeType minValueSize;
	const void *pMaxValue;
	NSizeType maxValueSize;
	const void *const *arPlanes;
	NInt planeCount;
	NSSizeType stride;
	NUInt32 flags;
};

// Stops at the first failure with the side partly filled. The caller then frees the whole object,
// so an owned value has to be stored in the side as soon as it exists.
NResult PrepareSide(SoundSide &side, const SideArgs &args, const SideNames &names, NInt length) noexcept
{
	const NSoundFormat format = args.soundFormat;
	side.soundFormat = format;
	side.soundType = static_cast<NInt>(NSoundFormatGetSoundType(format));
	side.channelCount = static_cast<NInt>(NSampleFormatGetChannelCount(format));
	side.channelFormat = static_cast<NInt>(NSampleFormatGetChannelFormat(format));
	side.bitsPerChannel = static_cast<NInt>(NSampleFormatGetBitsPerChannel(format));
	side.planeCount = static_cast<NInt>(NSampleFormatGetPlaneCount(format));
	side.stride = args.stride;
	N_CHECK(NSoundFormatGetSize(format, length, &side.runSize));
	side.bytesPerChannel = NSampleFormatGetBytesPerChannel(format);
	const NBool reversed = args.flags != 0 ? NTrue : NFalse;
	void *pValue = nullptr;
	N_CHECK(NSoundFormatPrepareMinValue(&pValue, &side.minValueSize, NFalse, args.pMinValue, args.minValueSize, reversed,
		format));
	side.minValue = static_cast<NByte *>(pValue);
	N_CHECK(NSoundFormatPrepareMaxValue(&pValue, &side.maxValueSize, NFalse, args.pMaxValue, args.maxValueSize, reversed,
		format));
	side.maxValue = static_cast<NByte *>(pValue);
	// planes has a single slot, so one plane is the only count accepted, and arPlanes[0] is read
	// only once this holds.
	if (args.planeCount != side.planeCount || side.planeCount != 1)
		return NSetError(N_E_ARGUMENT, names.planeCountMismatch);
	if (!args.arPlanes[0]) return NSetError(N_E_ARGUMENT_NULL, names.planeNull, names.planes);
	side.planes[0] = static_cast<NByte *>(const_cast<void *>(args.arPlanes[0]));
	// Negated as unsigned, because negating the most negative stride as a signed value would
	// overflow. A stride of -400 gives 400.
	const NUInt64 absStride = args.stride < 0 ? 0 - static_cast<NUInt64>(args.stride) : static_cast<NUInt64>(args.stride);
	// For a 400-byte run, strides 400 and -400 pass and 399 fails. Zero passes too and makes
	// repeated calls work on the same run.
	if (args.stride != 0 && absStride < side.runSize) return NSetError(N_E_ARGUMENT, names.strideTooSmall);
	return N_OK;
}

// A plain copy needs equal layouts and equal ranges. Ranges are compared only once the layouts
// agree, since dst.soundFormat is used to read both; otherwise both flags stay NFalse and the work
// arrays are allocated.
NResult ChooseWay(SoundConversionInstance &c) noexcept
{
	const SoundSide &dst = c.dst, &src = c.src;
	NBool minEqual = NFalse, maxEqual = NFalse;
	if (dst.soundType == src.soundType && dst.channelCount == src.channelCount && dst.channelFormat == src.channelFormat
		&& dst.bitsPerChannel == src.bitsPerChannel)
	{
		N_CHECK(NSoundFormatValueEquals(dst.minValue, dst.minValueSize, src.minValue, src.minValueSize, dst.soundFormat,
			&minEqual));
		N_CHECK(NSoundFormatValueEquals(dst.maxValue, dst.maxValueSize, src.maxValue, src.maxValueSize, dst.soundFormat,
			&maxEqual));
	}
	c.copyOnly = minEqual && maxEqual;
	if (c.copyOnly) return N_OK;
	for (double **row : {&c.mono, &c.first, &c.second})
	{
		void *pRow = nullptr;
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(c.length), sizeof(double), &pRow));
		*row = static_cast<double *>(pRow);
	}
	return N_OK;
}

// The source run into the three work arrays: Mono into the mono array and
// copied to both channels, Stereo into the two channels and mixed.
NResult ReadStep(SoundConversionInstance &c) noexcept
{
	const SoundSide &src = c.src;
	// Reached only when no plain copy was chosen, so two undefined sides with equal layouts and
	// ranges would be copied without coming here.
	if (src.soundType == nstUndefined) return NSetError(N_E_NOT_SUPPORTED, "Undefined sound type read is not supported");
	// Channels are interleaved: 2 bytes per channel and 2 channels give a step of 4, with the
	// second channel starting at offset 2.
	const NSizeType step = src.bytesPerChannel * static_cast<NSizeType>(src.channelCount);
	const NSizeType bpc = src.bytesPerChannel;
	if (src.soundType == nstMono)
	{
		N_CHECK(NMediaSound::ReadChannel(src.soundFormat, src.planes[0], step, src.minValue, src.maxValue, c.length, c.mono));
		std::copy(c.mono, c.mono + c.length, c.first);
		std::copy(c.mono, c.mono + c.length, c.second);
		return N_OK;
	}
	if (src.soundType != nstStereo) return NSetError(N_E_NOT_IMPLEMENTED);
	N_CHECK(NMediaSound::ReadChannel(src.soundFormat, src.planes[0], step, src.minValue, src.maxValue, c.length, c.first));
	N_CHECK(NMediaSound::ReadChannel(src.soundFormat, src.planes[0] + bpc, step, src.minValue + bpc, src.maxValue + bpc,
		c.length, c.second));
	// The mean is taken on normalised values, so channels with different ranges weigh the same:
	// 0.25 and 0.75 give 0.5.
	for (NInt i = 0; i < c.length; i++)
		c.mono[i] = static_cast<double>((static_cast<long double>(c.first[i]) + c.second[i]) * 0.5L);
	return N_OK;
}

// Takes the mono array for Mono and the two channel arrays for Stereo. As ReadStep fills all
// three, the source type does not matter here, and a stereo to stereo run bypasses the mix.
NResult WriteStep(SoundConversionInstance &c) noexcept
{
	const SoundSide &dst = c.dst;
	const NSizeType step = dst.bytesPerChannel * static_cast<NSizeType>(dst.channelCount);
	const NSizeType bpc = dst.bytesPerChannel;
	if (dst.soundType == nstMono)
		return NMediaSound::WriteChannel(dst.soundFormat, dst.planes[0], step, dst.minValue, dst.maxValue, c.length,
			c.mono);
	if (dst.soundType != nstStereo) return NSetError(N_E_NOT_IMPLEMENTED);
	N_CHECK(NMediaSound::WriteChannel(dst.soundFormat, dst.planes[0], step, dst.minValue, dst.maxValue, c.length,
		c.first));
	return NMediaSound::WriteChannel(dst.soundFormat, dst.planes[0] + bpc, step, dst.minValue + bpc, dst.maxValue + bpc,
		c.length, c.second);
}

} // namespace

HNType NSoundFormatConversionTypeOf(void) noexcept
{
	return NTypeDefine<SoundConversionInstance>(conversionTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NSoundFormatConversion", .pSetSlots = SetConversionSlots,
		.phGlobal = &hNSoundFormatConversionType});
}

NResult NSoundFormatConversionCreate(NSoundFormat dstSoundFormat, const void *pDstMinValue, NSizeType dstMinValueSize,
	const void *pDstMaxValue, NSizeType dstMaxValueSize, void *const *arDstPlanes, NInt dstPlaneCount,
	NSSizeType dstStride, NUInt32 dstFlags, NSoundFormat srcSoundFormat, const void *pSrcMinValue,
	NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *const *arSrcPlanes,
	NInt srcPlaneCount, NSSizeType srcStride, NUInt32 srcFlags, NInt length, HNSoundFormatConversion *phConversion) noexcept
{
	if (phConversion) *phConversion = nullptr;
	N_CHECK_NULL(arDstPlanes);
	N_CHECK_NULL(arSrcPlanes);
	N_CHECK_NULL(phConversion);
	HNObject hConversion = nullptr;
	N_CHECK(NObjectCreate(NSoundFormatConversionTypeOf(), &hConversion));
	auto &c = *reinterpret_cast<SoundConversionInstance *>(hConversion);
	c.length = length;
	const SideArgs dstArgs{dstSoundFormat, pDstMinValue, dstMinValueSize, pDstMaxValue, dstMaxValueSize, arDstPlanes,
		dstPlaneCount, dstStride, dstFlags};
	const SideArgs srcArgs{srcSoundFormat, pSrcMinValue, srcMinValueSize, pSrcMaxValue, srcMaxValueSize, arSrcPlanes,
		srcPlaneCount, srcStride, srcFlags};
	// The destination is prepared first, so its errors are reported ahead of the source's.
	// ChooseWay comes last because it compares both prepared ranges.
	NResult result = PrepareSide(c.dst, dstArgs, dstNames, length);
	if (N_SUCCEEDED(result)) result = PrepareSide(c.src, srcArgs, srcNames, length);
	if (N_SUCCEEDED(result)) result = ChooseWay(c);
	if (N_FAILED(result))
	{
		NObjectFree(hConversion);
		return NPassError(result);
	}
	*phConversion = hConversion;
	return N_OK;
}

NResult NSoundFormatConversionConvert(HNSoundFormatConversion hConversion) noexcept
{
	N_CHECK_TYPE(hConversion, NSoundFormatConversionTypeOf);
	auto &c = *reinterpret_cast<SoundConversionInstance *>(hConversion);
	if (c.copyOnly)
	{
		// The runs of one buffer may overlap.
		memmove(c.dst.planes[0], c.src.planes[0], c.dst.runSize);
	}
	else
	{
		// The whole source run is read into the work arrays before anything is written, so
		// overlapping runs are handled on this path as well.
		N_CHECK(ReadStep(c));
		N_CHECK(WriteStep(c));
	}
	// Skipped when a step fails, so the next call repeats the same run. With a stride of 400 the
	// third call starts at byte 800; no count of runs is kept, so the caller must stop in time.
	for (SoundSide *side : {&c.dst, &c.src}) side->planes[0] += side->stride;
	return N_OK;
}
