/*
 * Layers pixel rules over the generic sample format: a pixel format is a sample format whose type
 * field holds one of three pixel types and whose channels suit that type. Building and validating
 * apply the same rule function, so the type rules cannot drift apart. Operations that take a pixel
 * format and return an NResult reject an invalid one first, then hand the work to the matching
 * sample-format function. The plain getters read the packed bits without checking them.
 */
#include <NPixelFormat.h>

#include "MediaCheck.h"
#include "MediaText.h"
#include "formats/PixelFormatRules.h"

#include <stdio.h>

using namespace NMediaFormats;

namespace
{

// The channel rule of the pixel type; n counts the channels besides the
// extra channel.
const char *BrokenTypeRule(NInt pixelType, NInt extraChannel, NInt channelCount, NInt bitsPerIndex) noexcept
{
	// An Rgb format with alpha has channelCount 4; taking off the extra channel leaves n = 3,
	// which the Rgb rule accepts.
	const NInt n = channelCount - (extraChannel != 0 ? 1 : 0);
	if (bitsPerIndex != 0 && pixelType != nptRgb) return "The specified pixelType can not be indexed";
	if (pixelType == nptUndefined && extraChannel != 0) return "Undefined pixelType can not have extraChannel";
	if (pixelType == nptGrayscale && n != 1)
		return "Grayscale pixelType with non-extra channelCount different from one";
	if (pixelType == nptRgb && n != 3) return "Rgb pixelType with non-extra channelCount different from three";
	// Null means that no rule is broken. Callers treat any other result as the error text or
	// simply as "not valid".
	return nullptr;
}

} // namespace

NResult NMediaFormats::CheckPixelFormat(NPixelFormat pixelFormat, const char *name) noexcept
{
	if (NPixelFormatIsValid(pixelFormat)) return N_OK;
	char message[64];
	// snprintf cuts a long name so that the message and its terminator fit in 64 bytes.
	snprintf(message, sizeof(message), "%s is invalid", name);
	return NSetError(N_E_ARGUMENT, message, name);
}

NResult NPixelFormatMake(NPixelType pixelType, NExtraChannel extraChannel, NInt channelCount,
	NChannelFormat channelFormat, NInt bitsPerChannel, NInt bitsPerIndex, NBool separated,
	NPixelFormat *pValue) noexcept
{
	if (!NPixelTypeIsValid(pixelType))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "pixelType is an invalid enum value", "pixelType");
	NPixelFormat value;
	// With a null pValue the callee still checks each field and then fails on its own null check,
	// so N_CHECK returns here and the store through pValue below is not reached.
	N_CHECK(NSampleFormatMake(pixelType, extraChannel, channelCount, channelFormat, bitsPerChannel, bitsPerIndex,
		separated, pValue ? &value : nullptr));
	// The type rules run after the field checks, so a format that breaks both reports the field
	// error. *pValue is written only when both pass and keeps its old content on failure.
	if (const char *message = BrokenTypeRule(pixelType, extraChannel, channelCount, bitsPerIndex))
		return NSetError(N_E_ARGUMENT, message);
	*pValue = value;
	return N_OK;
}

NBool NPixelFormatIsValid(NPixelFormat value) noexcept
{
	const NInt pixelType = static_cast<NInt>(NSampleFormatGetSampleType(value));
	if (!NPixelTypeIsValid(static_cast<NPixelType>(pixelType)) || !NSampleFormatIsValid(value)) return NFalse;
	// A message from the rule function means the format is invalid, hence the inverted result; the
	// text itself is dropped.
	return BrokenTypeRule(pixelType, static_cast<NInt>(NSampleFormatGetExtraChannel(value)),
		static_cast<NInt>(NSampleFormatGetChannelCount(value)),
		static_cast<NInt>(NSampleFormatGetBitsPerIndex(value))) ? NFalse : NTrue;
}

NBool NPixelTypeIsValid(NPixelType pixelType) noexcept
{
	return pixelType == nptUndefined || pixelType == nptGrayscale || pixelType == nptRgb;
}

NBool NPixelTypeCanBeIndexed(NPixelType pixelType) noexcept
{
	// Must agree with the index rule in BrokenTypeRule, which refuses a nonzero bitsPerIndex for
	// the other types.
	return pixelType == nptRgb;
}

NPixelType NPixelFormatGetPixelType(NPixelFormat value) noexcept
{
	return static_cast<NPixelType>(NSampleFormatGetSampleType(value));
}

// Counts the bits one pixel takes in one plane: 8-bit Rgb gives 24 interleaved, 8 separated, and 4
// when it has a 4-bit index.
NUInt32 NPixelFormatGetBitsPerPixel(NPixelFormat value) noexcept
{
	return NSampleFormatGetBitsPerSample(value);
}

NUInt32 NPixelFormatGetBytesPerPixel(NPixelFormat value) noexcept
{
	return NSampleFormatGetBytesPerSample(value);
}

NResult NCalcRowSize(NUInt32 bitsPerSample, NUInt32 length, NUInt32 alignment, NSizeType *pValue) noexcept
{
	return NSampleFormatCalcRowSize(bitsPerSample, length, alignment, pValue);
}

NResult NPixelFormatMakeIndexed(NPixelFormat pixelFormat, NInt bitsPerIndex, NPixelFormat *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatMakeIndexed(pixelFormat, bitsPerIndex, pValue);
}

NResult NPixelFormatGetPaletteFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatGetPaletteFormat(pixelFormat, pValue);
}

NResult NPixelFormatGetSeparatedFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatGetSeparatedFormat(pixelFormat, pValue);
}

NResult NPixelFormatGetInterleavedFormat(NPixelFormat pixelFormat, NPixelFormat *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatGetInterleavedFormat(pixelFormat, pValue);
}

NResult NPixelFormatWithExtraChannel(NPixelFormat pixelFormat, NExtraChannel extraChannel,
	NPixelFormat *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatWithExtraChannel(pixelFormat, extraChannel, pValue);
}

NResult NPixelFormatGetRowSize(NPixelFormat pixelFormat, NUInt32 width, NUInt32 alignment, NSizeType *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatGetRowSize(pixelFormat, width, alignment, pValue);
}

// The callee rejects a negative length. For a format without an index only length 0 is accepted,
// and the size is then 0.
NResult NPixelFormatGetPaletteSize(NPixelFormat pixelFormat, NInt paletteLength, NSizeType *pValue) noexcept
{
	N_CHECK(CheckPixelFormat(pixelFormat));
	return NSampleFormatGetPaletteSize(pixelFormat, paletteLength, pValue);
}

namespace
{

template <typename TChar>
NInt PixelFormatToString(NPixelFormat value, TChar *szValue, NInt valueLength) noexcept
{
	// Stays null for an invalid value, which makes the sample-format function print the raw value
	// in hexadecimal, or "Undefined" for zero.
	const TChar *typeName = nullptr;
	if (NPixelFormatIsValid(value))
	{
		switch (NPixelFormatGetPixelType(value))
		{
		case nptGrayscale: typeName = N_MEDIA_LITERAL(TChar, "Grayscale"); break;
		case nptRgb: typeName = N_MEDIA_LITERAL(TChar, "Rgb"); break;
		default: typeName = N_MEDIA_LITERAL(TChar, "?"); break;
		}
	}
	// Must be if constexpr: in a plain if both branches would be compiled for each TChar, and the
	// pointer types would not match in one of them.
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NSampleFormatToStringA(value, typeName, szValue, valueLength);
	else
		return NSampleFormatToStringW(value, typeName, szValue, valueLength);
}

}

// The type name argument is ignored, because the name is derived from the pixel type in the value.
NInt NPixelFormatToStringA(NPixelFormat value, const NAChar *, NAChar *szValue, NInt valueLength) noexcept
{
	return PixelFormatToString(value, szValue, valueLength);
}

NInt NPixelFormatToStringW(NPixelFormat value, const NWChar *, NWChar *szValue, NInt valueLength) noexcept
{
	return PixelFormatToString(value, szValue, valueLength);
}
