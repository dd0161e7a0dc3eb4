#ifndef N_SAMPLE_FORMAT_H_INCLUDED
#define N_SAMPLE_FORMAT_H_INCLUDED

/* The 32-bit sample format: the layout of one pixel or one sound instant.

	bits 0-7    sample type (pixel type or sound type)
	bits 8-11   extra channel (NExtraChannel)
	bits 12-15  channel count, 1 to 15, the extra channel included
	bits 16-19  channel format (NChannelFormat)
	bits 20-23  log2(bits per channel), 0 to 6 for 1 to 64 bits
	bits 24-27  0 = not indexed, else log2(bits per index) + 1
	bit  28     separated: every channel in a plane of its own

   The extra channel, when present, is the last channel; the getters decode
   the bits as they are, only the make, the derived formats and the validity
   test judge a value. */

#include <NTypes.h>

typedef NUInt32 NSampleFormat;

typedef enum NExtraChannel_ N_ENUM_INT32
{
	necNone = 0,
	necAlpha = 1,
	necPremultipliedAlpha = 2
} NExtraChannel;

typedef enum NChannelFormat_ N_ENUM_INT32
{
	ncfUnsigned = 0,
	ncfSigned = 1,
	ncfFloatingPoint = 2
} NChannelFormat;

N_BEGIN_C

N_API NResult NSampleFormatMake(NInt sampleType, NExtraChannel extraChannel, NInt channelCount,
	NChannelFormat channelFormat, NInt bitsPerChannel, NInt bitsPerIndex, NBool separated,
	NSampleFormat *pValue) N_NOEXCEPT;
N_API NBool NSampleFormatIsValid(NSampleFormat value) N_NOEXCEPT;

N_API NUInt32 NSampleFormatGetSampleType(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetExtraChannel(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetChannelCount(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetChannelFormat(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBitsPerChannel(NSampleFormat value) N_NOEXCEPT;
N_API NBool NSampleFormatIsIndexed(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBitsPerIndex(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetMaxPaletteLength(NSampleFormat value) N_NOEXCEPT;
N_API NBool NSampleFormatIsSeparated(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetPlaneCount(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBitsPerValue(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBitsPerSample(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBitsPerPaletteEntry(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBytesPerChannel(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetValueSize(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBytesPerSample(NSampleFormat value) N_NOEXCEPT;
N_API NUInt32 NSampleFormatGetBytesPerPaletteEntry(NSampleFormat value) N_NOEXCEPT;

/* Derived formats, built through NSampleFormatMake; the input value is not
   validated first. */
N_API NResult NSampleFormatMakeIndexed(NSampleFormat value, NInt bitsPerIndex, NSampleFormat *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatGetPaletteFormat(NSampleFormat value, NSampleFormat *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatGetSeparatedFormat(NSampleFormat value, NSampleFormat *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatGetInterleavedFormat(NSampleFormat value, NSampleFormat *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatWithExtraChannel(NSampleFormat value, NExtraChannel extraChannel,
	NSampleFormat *pValue) N_NOEXCEPT;

/* A row's bytes: its bits rounded up to bytes, then to a multiple of
   alignment; -8 when that does not fit in 32 bits. */
N_API NResult NSampleFormatCalcRowSize(NUInt32 bitsPerSample, NUInt32 length, NUInt32 alignment,
	NSizeType *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatGetRowSize(NSampleFormat value, NUInt32 length, NUInt32 alignment,
	NSizeType *pValue) N_NOEXCEPT;
N_API NResult NSampleFormatGetPaletteSize(NSampleFormat value, NInt length, NSizeType *pValue) N_NOEXCEPT;

/* "Rgb8UIndexed8", "3Channel32F", "Undefined" for 0, "0x%08X" without a
   type name.  A NULL szValue measures; returns the characters written. */
N_API NInt NSampleFormatToStringA(NSampleFormat value, const NAChar *szTypeName, NAChar *szValue,
	NInt valueLength) N_NOEXCEPT;
N_API NInt NSampleFormatToStringW(NSampleFormat value, const NWChar *szTypeName, NWChar *szValue,
	NInt valueLength) N_NOEXCEPT;

N_END_C

#endif
