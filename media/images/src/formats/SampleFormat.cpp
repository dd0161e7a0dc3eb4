/*
 * Packs the description of a sample into one 32-bit value and reads it back. Creation checks the
 * separate fields, then stores widths as power-of-two codes; the getters only shift and mask, so
 * they accept unchecked values too. Functions that derive one format from another decode the
 * fields, change some and go through creation again, so an impossible combination comes back as an
 * error. The size functions work from the decoded widths and guard their 32-bit arithmetic against
 * overflow.
 */
#include <NSampleFormat.h>

#include "MediaCheck.h"
#include "formats/SampleFormatFields.h"

using NMediaFormats::SampleFields;

namespace
{

bool IsPowerOfTwo(NInt value) noexcept
{
	// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
	// Zero and negative values are excluded first.
	return value > 0 && (value & (value - 1)) == 0;
}

// Rounds down for other inputs, but callers pass only checked powers of two: 8 gives 3 and 64
// gives 6. Zero would also give 0.
NUInt32 Log2(NUInt32 value) noexcept
{
	NUInt32 code = 0;
	while (value > 1)
	{
		value >>= 1;
		code++;
	}
	return code;
}

// The checks of the make operation in their order; the pointer comes last so
// that a broken field is reported before a missing destination.
NResult CheckFields(NInt sampleType, NInt extraChannel, NInt channelCount, NInt channelFormat,
	NInt bitsPerChannel, NInt bitsPerIndex, NBool separated) noexcept
{
	// The cast turns a negative number into a very large one, so a single comparison rejects both
	// ends of the range.
	if (static_cast<NUInt32>(sampleType) > 255) return NSetError(N_E_ARGUMENT, "sampleType is invalid", "sampleType");
	if (static_cast<NUInt32>(extraChannel) > 2)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "extraChannel is an invalid enum value", "extraChannel");
	if (channelCount < 1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "channelCount is less than one", "channelCount");
	// The channel count is stored in four bits, so 15 is the largest that fits.
	if (channelCount > 15)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "channelCount is out of range", "channelCount");
	if (extraChannel != 0 && channelCount == 1)
		return NSetError(N_E_ARGUMENT, "Pixel format with extra channel and only one channel is not supported");
	if (static_cast<NUInt32>(channelFormat) > 2)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "channelFormat is an invalid enum value", "channelFormat");
	if (bitsPerChannel < 1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bitsPerChannel is less than one", "bitsPerChannel");
	if (bitsPerChannel > 64) return NSetError(N_E_NOT_SUPPORTED, "More than 64 bitsPerChannel are not supported");
	// Only the exponent is stored, so a width such as 24 could not be represented.
	if (!IsPowerOfTwo(bitsPerChannel))
		return NSetError(N_E_ARGUMENT, "bitsPerChannel must be power of 2", "bitsPerChannel");
	if (channelCount != 1 && bitsPerChannel < 8)
		return NSetError(N_E_NOT_SUPPORTED,
			"Less than 8 bitsPerChannnel is not supported with channelCount greater than one");
	if (bitsPerIndex < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bitsPerIndex is less than zero", "bitsPerIndex");
	if (bitsPerIndex > 8) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bitsPerIndex is out of range", "bitsPerIndex");
	// Zero means "not indexed" and is let through before the power test, which would refuse it.
	if (bitsPerIndex != 0 && !IsPowerOfTwo(bitsPerIndex))
		return NSetError(N_E_ARGUMENT, "bitsPerIndex must be power of 2", "bitsPerIndex");
	if (bitsPerIndex != 0 && bitsPerChannel < 8)
		return NSetError(N_E_NOT_SUPPORTED, "Less than 8 bitsPerChannnel is not supported with indexed sample format");
	if (channelFormat == ncfSigned && bitsPerChannel < 8)
		return NSetError(N_E_NOT_SUPPORTED, "Less than 8 bitsPerChannnel are not supported for signed integer channels");
	if (channelFormat == ncfFloatingPoint && bitsPerChannel < 32)
		return NSetError(N_E_NOT_SUPPORTED,
			"Less than 32 bitsPerChannnel are not supported for floating-point channels");
	if (separated && bitsPerIndex != 0)
		return NSetError(N_E_ARGUMENT, "Separated indexed pixel format is not supported");
	if (separated && channelCount == 1)
		return NSetError(N_E_ARGUMENT, "Separated pixel format with only one channel is not supported");
	return N_OK;
}

// Sends changed fields back through the full checks, so the deriving functions below need no
// checks of their own for the result.
NResult MakeFrom(const SampleFields &fields, NSampleFormat *pValue) noexcept
{
	return NSampleFormatMake(fields.sampleType, static_cast<NExtraChannel>(fields.extraChannel), fields.channelCount,
		static_cast<NChannelFormat>(fields.channelFormat), fields.bitsPerChannel, fields.bitsPerIndex,
		fields.separated, pValue);
}

} // namespace

NResult NSampleFormatMake(NInt sampleType, NExtraChannel extraChannel, NInt channelCount,
	NChannelFormat channelFormat, NInt bitsPerChannel, NInt bitsPerIndex, NBool separated,
	NSampleFormat *pValue) noexcept
{
	// The sample type takes bits 0-7, followed by four bits each for extra channel, channel count,
	// channel format, channel width code and index code, with the separated flag in bit 28. Sample
	// type 2 with three 8-bit channels and all other fields zero packs to 0x00303002.
	N_CHECK(CheckFields(sampleType, extraChannel, channelCount, channelFormat, bitsPerChannel, bitsPerIndex,
		separated));
	N_CHECK_NULL(pValue);
	// Shifted up by one so that code 0 can mean "not indexed": widths 1, 2, 4 and 8 become codes
	// 1, 2, 3 and 4.
	const NUInt32 indexCode = bitsPerIndex == 0 ? 0 : Log2(static_cast<NUInt32>(bitsPerIndex)) + 1;
	*pValue = (static_cast<NUInt32>(sampleType) & 0xFF) | (static_cast<NUInt32>(extraChannel) & 0xF) << 8
		| (static_cast<NUInt32>(channelCount) & 0xF) << 12 | (static_cast<NUInt32>(channelFormat) & 0xF) << 16
		| (Log2(static_cast<NUInt32>(bitsPerChannel)) & 0xF) << 20 | (indexCode & 0xF) << 24
		| (separated ? 1u : 0u) << 28;
	return N_OK;
}

// Applies the rules of CheckFields to a packed value, so a change to one set of rules has to be
// made in the other.
NBool NSampleFormatIsValid(NSampleFormat value) noexcept
{
	const NUInt32 extraChannel = NSampleFormatGetExtraChannel(value);
	const NUInt32 channelCount = NSampleFormatGetChannelCount(value);
	const NUInt32 channelFormat = NSampleFormatGetChannelFormat(value);
	const NUInt32 bitsCode = (value >> 20) & 0xF;
	const NUInt32 indexCode = (value >> 24) & 0xF;
	// Code 6 stands for 64 bits per channel and index code 4 for 8 bits per index, the largest
	// widths that creation accepts.
	if (extraChannel > 2 || channelCount == 0 || channelFormat > 2 || bitsCode > 6 || indexCode > 4) return NFalse;
	const NUInt32 bitsPerChannel = 1u << bitsCode;
	const bool indexed = indexCode != 0;
	if (channelCount != 1 && bitsPerChannel < 8) return NFalse;
	if (indexed && bitsPerChannel < 8) return NFalse;
	if (NSampleFormatIsSeparated(value) && (indexed || channelCount == 1)) return NFalse;
	if (channelFormat == ncfSigned && bitsPerChannel < 8) return NFalse;
	if (channelFormat == ncfFloatingPoint && bitsPerChannel < 32) return NFalse;
	if (extraChannel != 0 && channelCount == 1) return NFalse;
	return NTrue;
}

NUInt32 NSampleFormatGetSampleType(NSampleFormat value) noexcept
{
	return value & 0xFF;
}

NUInt32 NSampleFormatGetExtraChannel(NSampleFormat value) noexcept
{
	return (value >> 8) & 0xF;
}

NUInt32 NSampleFormatGetChannelCount(NSampleFormat value) noexcept
{
	return (value >> 12) & 0xF;
}

NUInt32 NSampleFormatGetChannelFormat(NSampleFormat value) noexcept
{
	return (value >> 16) & 0xF;
}

NUInt32 NSampleFormatGetBitsPerChannel(NSampleFormat value) noexcept
{
	return 1u << ((value >> 20) & 0xF);
}

NBool NSampleFormatIsIndexed(NSampleFormat value) noexcept
{
	return ((value >> 24) & 0xF) != 0;
}

NUInt32 NSampleFormatGetBitsPerIndex(NSampleFormat value) noexcept
{
	const NUInt32 indexCode = (value >> 24) & 0xF;
	// Undoes the shifted code: 3 gives 1 << 2 = 4 bits.
	return indexCode == 0 ? 0 : 1u << (indexCode - 1);
}

NUInt32 NSampleFormatGetMaxPaletteLength(NSampleFormat value) noexcept
{
	if (!NSampleFormatIsIndexed(value)) return 0;
	const NUInt32 bitsPerIndex = NSampleFormatGetBitsPerIndex(value);
	// An unchecked value can hold an index code above 5, which decodes to 32 bits or more, and
	// shifting by that much is undefined. An 8-bit index gives 256.
	return bitsPerIndex >= 32 ? 0 : 1u << bitsPerIndex;
}

NBool NSampleFormatIsSeparated(NSampleFormat value) noexcept
{
	return (value >> 28) & 1;
}

NUInt32 NSampleFormatGetPlaneCount(NSampleFormat value) noexcept
{
	// Separated formats keep each channel in a plane of its own; the others use a single plane.
	return NSampleFormatIsSeparated(value) ? NSampleFormatGetChannelCount(value) : 1;
}

NUInt32 NSampleFormatGetBitsPerValue(NSampleFormat value) noexcept
{
	return NSampleFormatGetBitsPerChannel(value) * NSampleFormatGetChannelCount(value);
}

NUInt32 NSampleFormatGetBitsPerSample(NSampleFormat value) noexcept
{
	// The index test comes first because an indexed sample stores only its index, while the
	// channel widths describe the palette entry.
	if (NSampleFormatIsIndexed(value)) return NSampleFormatGetBitsPerIndex(value);
	if (NSampleFormatIsSeparated(value)) return NSampleFormatGetBitsPerChannel(value);
	return NSampleFormatGetBitsPerValue(value);
}

NUInt32 NSampleFormatGetBitsPerPaletteEntry(NSampleFormat value) noexcept
{
	return NSampleFormatIsIndexed(value) ? NSampleFormatGetBitsPerValue(value) : 0;
}

NUInt32 NSampleFormatGetBytesPerChannel(NSampleFormat value) noexcept
{
	// Rounds up, so a channel narrower than 8 bits still counts as one byte.
	return (NSampleFormatGetBitsPerChannel(value) + 7) / 8;
}

NUInt32 NSampleFormatGetValueSize(NSampleFormat value) noexcept
{
	return (NSampleFormatGetBitsPerValue(value) + 7) / 8;
}

NUInt32 NSampleFormatGetBytesPerSample(NSampleFormat value) noexcept
{
	return (NSampleFormatGetBitsPerSample(value) + 7) / 8;
}

NUInt32 NSampleFormatGetBytesPerPaletteEntry(NSampleFormat value) noexcept
{
	return NSampleFormatIsIndexed(value) ? NSampleFormatGetValueSize(value) : 0;
}

NResult NSampleFormatMakeIndexed(NSampleFormat value, NInt bitsPerIndex, NSampleFormat *pValue) noexcept
{
	SampleFields fields = SampleFields::Decode(value);
	fields.bitsPerIndex = bitsPerIndex;
	// Cleared because creation refuses a format that is both separated and indexed.
	fields.separated = NFalse;
	return MakeFrom(fields, pValue);
}

NResult NSampleFormatGetPaletteFormat(NSampleFormat value, NSampleFormat *pValue) noexcept
{
	SampleFields fields = SampleFields::Decode(value);
	// A palette entry is a complete value, so its format has no index and keeps its channels
	// together.
	fields.bitsPerIndex = 0;
	fields.separated = NFalse;
	return MakeFrom(fields, pValue);
}

NResult NSampleFormatGetSeparatedFormat(NSampleFormat value, NSampleFormat *pValue) noexcept
{
	SampleFields fields = SampleFields::Decode(value);
	// Indexed and single-channel formats cannot be separated, so they come back interleaved with
	// no error raised.
	fields.separated = fields.bitsPerIndex == 0 && fields.channelCount != 1;
	return MakeFrom(fields, pValue);
}

NResult NSampleFormatGetInterleavedFormat(NSampleFormat value, NSampleFormat *pValue) noexcept
{
	SampleFields fields = SampleFields::Decode(value);
	fields.separated = NFalse;
	return MakeFrom(fields, pValue);
}

NResult NSampleFormatWithExtraChannel(NSampleFormat value, NExtraChannel extraChannel, NSampleFormat *pValue) noexcept
{
	SampleFields fields = SampleFields::Decode(value);
	// Takes off the old extra channel before adding the new one, so the other channels keep their
	// number: 3 becomes 4 when alpha is added, and 4 stays 4 when one kind replaces another. Going
	// from 15 to 16 is refused by creation.
	fields.channelCount = fields.channelCount - (fields.extraChannel != 0 ? 1 : 0) + (extraChannel != 0 ? 1 : 0);
	fields.extraChannel = extraChannel;
	return MakeFrom(fields, pValue);
}

NResult NSampleFormatCalcRowSize(NUInt32 bitsPerSample, NUInt32 length, NUInt32 alignment, NSizeType *pValue) noexcept
{
	if (bitsPerSample == 0) return NSetError(N_E_ARGUMENT, "bitsPerSample is zero", "bitsPerSample");
	if (alignment == 0) return NSetError(N_E_ARGUMENT, "alignment is zero", "alignment");
	N_CHECK_NULL(pValue);
	// Above this limit 8 * alignment would no longer fit in 32 bits.
	if (alignment > 0x1FFFFFFF) return NSetError(N_E_OVERFLOW);
	const NUInt32 alignmentBits = 8 * alignment;
	// 0u - alignmentBits is 2^32 - alignmentBits. Keeping bitsPerSample * length within it means
	// that adding alignmentBits - 1 below cannot wrap. The result is whole alignment units,
	// rounded up: 24 bits, length 3 and alignment 4 give (72 + 31) / 32 = 3 units, or 12 bytes.
	if (length > (0u - alignmentBits) / bitsPerSample) return NSetError(N_E_OVERFLOW);
	*pValue = alignment * ((bitsPerSample * length + alignmentBits - 1) / alignmentBits);
	return N_OK;
}

NResult NSampleFormatGetRowSize(NSampleFormat value, NUInt32 length, NUInt32 alignment, NSizeType *pValue) noexcept
{
	return NSampleFormatCalcRowSize(NSampleFormatGetBitsPerSample(value), length, alignment, pValue);
}

NResult NSampleFormatGetPaletteSize(NSampleFormat value, NInt length, NSizeType *pValue) noexcept
{
	if (length < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "length is less than zero", "length");
	N_CHECK_NULL(pValue);
	// A palette is sized like one row of full values with byte alignment. Without an index there
	// is no palette, so only length 0 is accepted.
	if (NSampleFormatIsIndexed(value))
		return NSampleFormatCalcRowSize(NSampleFormatGetBitsPerValue(value), static_cast<NUInt32>(length), 1, pValue);
	if (length != 0) return NSetError(N_E_ARGUMENT, "length is not zero");
	*pValue = 0;
	return N_OK;
}
