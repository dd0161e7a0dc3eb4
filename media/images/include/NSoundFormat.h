#ifndef N_SOUND_FORMAT_H_INCLUDED
#define N_SOUND_FORMAT_H_INCLUDED

/* Sound formats: sample formats whose sample type is a sound type, one value
   being one instant of sound with all its channels, interleaved, channel 0
   first, each channel little-endian.  Twenty formats are valid: Mono or
   Stereo with unsigned or signed integer channels of 8, 16, 32 or 64 bits,
   or floating-point channels of 32 or 64 bits.

   A range gives each channel a minimum (read as 0) and a maximum (read as
   1); the defaults are 0 and all ones for unsigned channels, the type's
   range for signed ones and -1.0 to 1.0 for floating point.  A minimum above
   the maximum inverts the channel.

   NSoundFormatConversion converts runs of samples from one format and range
   to another: Mono to Stereo doubles the channel, Stereo to Mono averages
   the two; equal formats and ranges copy bytes.  The sample rate is not
   changed. */

#include <NSampleFormat.h>
#include <NObject.h>

typedef NSampleFormat NSoundFormat;
typedef HNObject HNSoundFormatConversion;

typedef enum NSoundType_ N_ENUM_INT32
{
	nstUndefined = 0,
	nstMono = 1,
	nstStereo = 2
} NSoundType;

N_BEGIN_C

N_API NResult NSoundFormatMake(NSoundType soundType, NInt channelCount, NChannelFormat channelFormat,
	NInt bitsPerChannel, NSoundFormat *pValue) N_NOEXCEPT;
N_API NBool NSoundFormatIsValid(NSoundFormat value) N_NOEXCEPT;
N_API NSoundType NSoundFormatGetSoundType(NSoundFormat value) N_NOEXCEPT;
/* length * bytesPerSample; -8 when it does not fit in 32 bits. */
N_API NResult NSoundFormatGetSize(NSoundFormat soundFormat, NInt length, NSizeType *pValue) N_NOEXCEPT;
N_API NResult NCalcSoundSize(NUInt32 bitsPerSample, NInt length, NSizeType *pValue) N_NOEXCEPT;
/* "Mono16S", "Stereo32F", "Undefined" for 0, "0x%08X" for other invalid
   values; szFormat is not used. */
N_API NInt NSoundFormatToStringA(NSoundFormat value, const NAChar *szFormat, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NInt NSoundFormatToStringW(NSoundFormat value, const NWChar *szFormat, NWChar *szValue, NInt valueLength) N_NOEXCEPT;

/* A new value (free with NFree) of valueSize bytes in the destination's
   channel order, from the caller's value in the source's order (reversed:
   the last channel first) or, with a NULL source, from the default. */
N_API NResult NSoundFormatPrepareMinValue(void **ppDstMinValue, NSizeType *pDstMinValueSize, NBool dstReversed,
	const void *pSrcMinValue, NSizeType srcMinValueSize, NBool srcReversed, NSoundFormat soundFormat) N_NOEXCEPT;
N_API NResult NSoundFormatPrepareMaxValue(void **ppDstMaxValue, NSizeType *pDstMaxValueSize, NBool dstReversed,
	const void *pSrcMaxValue, NSizeType srcMaxValueSize, NBool srcReversed, NSoundFormat soundFormat) N_NOEXCEPT;
/* Byte-for-byte equality (floating-point values compare by their bits). */
N_API NResult NSoundFormatValueEquals(const void *pValue1, NSizeType value1Size, const void *pValue2,
	NSizeType value2Size, NSoundFormat soundFormat, NBool *pResult) N_NOEXCEPT;
N_API NResult NSoundFormatIsDefaultMinValue(const void *pMinValue, NSizeType minValueSize, NSoundFormat soundFormat,
	NBool *pResult) N_NOEXCEPT;
N_API NResult NSoundFormatIsDefaultMaxValue(const void *pMaxValue, NSizeType maxValueSize, NSoundFormat soundFormat,
	NBool *pResult) N_NOEXCEPT;

N_API HNType NSoundFormatConversionTypeOf(void) N_NOEXCEPT;
/* Prepares the conversion of runs of length samples; NULL minimums and
   maximums (size 0) are the defaults; non-zero flags list that side's
   minimum and maximum channels in reverse order.  A stride of 0 stays on
   the same run.  The planes are borrowed. */
N_API NResult NSoundFormatConversionCreate(NSoundFormat dstSoundFormat, const void *pDstMinValue,
	NSizeType dstMinValueSize, const void *pDstMaxValue, NSizeType dstMaxValueSize, void *const *arDstPlanes,
	NInt dstPlaneCount, NSSizeType dstStride, NUInt32 dstFlags, NSoundFormat srcSoundFormat, const void *pSrcMinValue,
	NSizeType srcMinValueSize, const void *pSrcMaxValue, NSizeType srcMaxValueSize, const void *const *arSrcPlanes,
	NInt srcPlaneCount, NSSizeType srcStride, NUInt32 srcFlags, NInt length,
	HNSoundFormatConversion *phConversion) N_NOEXCEPT;
/* Converts the current run, then moves both sides on by their strides.  The
   source run is read whole before the destination is written, so a run may
   overlap its source. */
N_API NResult NSoundFormatConversionConvert(HNSoundFormatConversion hConversion) N_NOEXCEPT;

N_END_C

#endif
