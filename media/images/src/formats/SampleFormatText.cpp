/*
 * Writes a sample format as short text, with one template serving both character widths. Zero and
 * a missing type name take early exits; otherwise the decoded fields become small text pieces that
 * a single format string joins.
 */
#include <NSampleFormat.h>

#include "MediaCheck.h"
#include "MediaText.h"

namespace
{

template <typename TChar>
const TChar *ExtraChannelText(NUInt32 extraChannel) noexcept
{
	switch (extraChannel)
	{
	case necNone: return N_MEDIA_LITERAL(TChar, "");
	case necAlpha: return N_MEDIA_LITERAL(TChar, "A");
	case necPremultipliedAlpha: return N_MEDIA_LITERAL(TChar, "PA");
	default: return N_MEDIA_LITERAL(TChar, "?");
	}
}

char ChannelFormatLetter(NUInt32 channelFormat) noexcept
{
	switch (channelFormat)
	{
	case ncfUnsigned: return 'U';
	case ncfSigned: return 'S';
	case ncfFloatingPoint: return 'F';
	default: return '?';
	}
}

// bitsPerIndex in decimal; the decoded width is at most 2^14.
template <typename TChar>
void IndexDigits(NUInt32 bitsPerIndex, TChar (&text)[16]) noexcept
{
	TChar reversed[16];
	int count = 0;
	// Runs at least once, so 0 still gives a digit. Digits come out lowest first and are turned
	// round below: 16 is collected as 6, 1.
	do
	{
		reversed[count++] = static_cast<TChar>('0' + bitsPerIndex % 10);
		bitsPerIndex /= 10;
	} while (bitsPerIndex != 0 && count < 15);
	for (int i = 0; i < count; i++) text[i] = reversed[count - 1 - i];
	text[count] = 0;
}

template <typename TChar>
NInt SampleFormatToString(NSampleFormat value, const TChar *szTypeName, TChar *szValue, NInt valueLength) noexcept
{
	// Tested before the type name, so zero reads "Undefined" even when no name is given.
	if (value == 0) return NMediaText::CopyDst(N_MEDIA_LITERAL(TChar, "Undefined"), szValue, valueLength);
	if (!szTypeName) return NMediaText::FormatDst(szValue, valueLength, N_MEDIA_LITERAL(TChar, "0x{UI:H8}"), value);

	const bool indexed = NSampleFormatIsIndexed(value);
	// Zero-filled, so it acts as an empty string when the format is not indexed.
	TChar indexText[16] = {};
	if (indexed) IndexDigits(NSampleFormatGetBitsPerIndex(value), indexText);
	const TChar *extraText = ExtraChannelText<TChar>(NSampleFormatGetExtraChannel(value));
	const NInt bitsPerChannel = static_cast<NInt>(NSampleFormatGetBitsPerChannel(value));
	const int letter = ChannelFormatLetter(NSampleFormatGetChannelFormat(value));
	const TChar *indexedText = indexed ? N_MEDIA_LITERAL(TChar, "Indexed") : N_MEDIA_LITERAL(TChar, "");
	// A nonzero sample type is shown by name, as in "RgbA8U" or "Rgb8UIndexed4". Type 0 shows its
	// channel count, as in "3Channel8U". The separated flag is not printed, so both layouts give
	// the same text.
	if (NSampleFormatGetSampleType(value) != 0)
		return NMediaText::FormatDst(szValue, valueLength, N_MEDIA_LITERAL(TChar, "{S}{S}{I}{C}{S}{S}"), szTypeName,
			extraText, bitsPerChannel, letter, indexedText, indexText);
	return NMediaText::FormatDst(szValue, valueLength, N_MEDIA_LITERAL(TChar, "{I}Channel{S}{I}{C}{S}{S}"),
		static_cast<NInt>(NSampleFormatGetChannelCount(value)), extraText, bitsPerChannel, letter, indexedText,
		indexText);
}

} // namespace

NInt NSampleFormatToStringA(NSampleFormat value, const NAChar *szTypeName, NAChar *szValue, NInt valueLength) noexcept
{
	return SampleFormatToString(value, szTypeName, szValue, valueLength);
}

NInt NSampleFormatToStringW(NSampleFormat value, const NWChar *szTypeName, NWChar *szValue, NInt valueLength) noexcept
{
	return SampleFormatToString(value, szTypeName, szValue, valueLength);
}
