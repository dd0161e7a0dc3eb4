/*
 * Checks the packed sample format value: how its fields are combined, which combinations are
 * refused, and what is derived from them. A table drives NSampleFormatMake through successes and
 * failures, and a sweep over the field codes then holds NSampleFormatIsValid to the same rules.
 * The remaining tests take packed values as literals and check sizes, related formats and text
 * against numbers worked out by hand.
 */
#include <KitTest.h>
#include <NSampleFormat.h>

#include <string>

namespace SampleFormatCases
{

namespace
{

struct MakeCase
{
	NInt sampleType, extraChannel, channelCount, channelFormat, bitsPerChannel, bitsPerIndex;
	NBool separated;
	NResult code;
	NSampleFormat value;       // on success
	const char *message;       // on failure
	const char *param;
};

// The table holds plain integers and they are cast here, so values outside the enums, such as -1,
// reach the call.
NResult Make(const MakeCase &c, NSampleFormat *pValue)
{
	return NSampleFormatMake(c.sampleType, static_cast<NExtraChannel>(c.extraChannel), c.channelCount,
		static_cast<NChannelFormat>(c.channelFormat), c.bitsPerChannel, c.bitsPerIndex, c.separated, pValue);
}

// A packed value has the type in the low byte, then the extra channel from bit 8, channel count
// from 12, channel format from 16, log2 of the bits per channel from 20, index code from 24 and
// the separated flag at 28. The index code is 0 for none, otherwise log2 + 1: 8 index bits give 4,
// hence 0x4303003. Some failure rows break two rules to pin the order, such as {3, 0, 3, 0, 4, 2},
// where the channel count rule is reported before the index rule.
const MakeCase makeCases[] = {
	{1, 0, 1, 0, 8, 0, 0, 0, 0x301001, nullptr, nullptr},
	{3, 0, 3, 0, 8, 0, 0, 0, 0x303003, nullptr, nullptr},
	{1, 0, 1, 0, 1, 0, 0, 0, 0x1001, nullptr, nullptr},
	{3, 0, 3, 0, 16, 0, 0, 0, 0x403003, nullptr, nullptr},
	{3, 1, 4, 0, 8, 0, 0, 0, 0x304103, nullptr, nullptr},
	{3, 0, 3, 0, 8, 8, 0, 0, 0x4303003, nullptr, nullptr},
	{3, 0, 3, 0, 8, 0, 1, 0, 0x10303003, nullptr, nullptr},
	{0, 1, 2, 0, 8, 0, 0, 0, 0x302100, nullptr, nullptr},
	{1, 0, 1, 2, 32, 0, 0, 0, 0x521001, nullptr, nullptr},
	{256, 0, 1, 0, 8, 0, 0, -10, 0, "sampleType is invalid", "sampleType"},
	{-1, 0, 1, 0, 8, 0, 0, -10, 0, "sampleType is invalid", "sampleType"},
	{1, 3, 1, 0, 8, 0, 0, -16, 0, "extraChannel is an invalid enum value", "extraChannel"},
	{1, -1, 1, 0, 8, 0, 0, -16, 0, "extraChannel is an invalid enum value", "extraChannel"},
	{1, 0, 0, 0, 8, 0, 0, -12, 0, "channelCount is less than one", "channelCount"},
	{1, 0, 16, 0, 8, 0, 0, -12, 0, "channelCount is out of range", "channelCount"},
	{1, 1, 1, 0, 8, 0, 0, -10, 0, "Pixel format with extra channel and only one channel is not supported", nullptr},
	{1, 0, 1, 3, 8, 0, 0, -16, 0, "channelFormat is an invalid enum value", "channelFormat"},
	{1, 0, 1, 0, 0, 0, 0, -12, 0, "bitsPerChannel is less than one", "bitsPerChannel"},
	{1, 0, 1, 0, 128, 0, 0, -6, 0, "More than 64 bitsPerChannel are not supported", nullptr},
	{1, 0, 1, 0, 3, 0, 0, -10, 0, "bitsPerChannel must be power of 2", "bitsPerChannel"},
	{3, 0, 3, 0, 4, 0, 0, -6, 0,
		"Less than 8 bitsPerChannnel is not supported with channelCount greater than one", nullptr},
	{3, 0, 3, 0, 4, 2, 0, -6, 0,
		"Less than 8 bitsPerChannnel is not supported with channelCount greater than one", nullptr},
	{1, 0, 1, 0, 8, -1, 0, -12, 0, "bitsPerIndex is less than zero", "bitsPerIndex"},
	{1, 0, 1, 0, 8, 16, 0, -12, 0, "bitsPerIndex is out of range", "bitsPerIndex"},
	{1, 0, 1, 0, 8, 3, 0, -10, 0, "bitsPerIndex must be power of 2", "bitsPerIndex"},
	{1, 0, 1, 0, 4, 2, 0, -6, 0, "Less than 8 bitsPerChannnel is not supported with indexed sample format", nullptr},
	{1, 0, 1, 1, 4, 0, 0, -6, 0, "Less than 8 bitsPerChannnel are not supported for signed integer channels",
		nullptr},
	{1, 0, 1, 2, 16, 0, 0, -6, 0,
		"Less than 32 bitsPerChannnel are not supported for floating-point channels", nullptr},
	{3, 0, 3, 0, 8, 8, 1, -10, 0, "Separated indexed pixel format is not supported", nullptr},
	{1, 0, 1, 0, 8, 0, 1, -10, 0, "Separated pixel format with only one channel is not supported", nullptr},
};

TEST(SampleFormat, MakeChecksInOrderAndPacks)
{
	for (const MakeCase &c : makeCases)
	{
		// Success rows have no message, so their expected value, in decimal, names them in the
		// trace.
		SCOPED_TRACE(c.message ? c.message : std::to_string(c.value));
		// The marker shows that a failed make does not write its output.
		NSampleFormat value = 0xDEADBEEF;
		ASSERT_EQ(Make(c, &value), c.code);
		if (c.code == 0)
		{
			EXPECT_EQ(value, c.value);
			EXPECT_TRUE(NSampleFormatIsValid(value));
		}
		else
		{
			EXPECT_EQ(value, 0xDEADBEEFu);
			EXPECT_LAST_ERROR(c.code, c.message, c.param);
			// A missing destination is reported only after every field rule.
			EXPECT_EQ(Make(c, nullptr), c.code);
			EXPECT_LAST_ERROR(c.code, c.message, c.param);
		}
	}
	// With all fields in order, the null destination is what remains to report.
	EXPECT_EQ(NSampleFormatMake(1, necNone, 1, ncfUnsigned, 8, 0, NFalse, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
}

TEST(SampleFormat, ValidityMatchesTheMakeRules)
{
	// Every value whose fields the make accepts is valid, and only those (the
	// sample type byte and bits 29-31 aside).
	for (NUInt32 extra = 0; extra < 4; extra++)
	for (NUInt32 count = 0; count < 16; count++)
	for (NUInt32 format = 0; format < 4; format++)
	for (NUInt32 bitsCode = 0; bitsCode < 8; bitsCode++)
	for (NUInt32 indexCode = 0; indexCode < 6; indexCode++)
	for (NUInt32 separated = 0; separated < 2; separated++)
	{
		// Packs the fields by hand, independently of the make. Count 3, bitsCode 3 and indexCode 4
		// with the rest 0 give 0x4303007.
		const NSampleFormat value = 7 | extra << 8 | count << 12 | format << 16 | bitsCode << 20 | indexCode << 24
			| separated << 28;
		NSampleFormat made = 0;
		// The loops run one step past the accepted range on purpose: extra channel 3, format 3, 1
		// << 7 = 128 bits per channel and 1 << 4 = 16 bits per index are all refused.
		const NResult result = NSampleFormatMake(7, static_cast<NExtraChannel>(extra), static_cast<NInt>(count),
			static_cast<NChannelFormat>(format), 1 << bitsCode, indexCode == 0 ? 0 : 1 << (indexCode - 1),
			static_cast<NBool>(separated), &made);
		// ASSERT ends the sweep at the first mismatch; otherwise one wrong rule could report
		// thousands of the 24576 combinations.
		ASSERT_EQ(NSampleFormatIsValid(value) != 0, result == 0) << std::hex << value;
		if (result == 0)
		{
			ASSERT_EQ(made, value);
		}
	}
	// The refused makes above have left an error behind. It is cleared first, so the last check
	// proves that the validity test sets none of its own.
	NErrorClear();
	EXPECT_FALSE(NSampleFormatIsValid(0));
	EXPECT_NO_LAST_ERROR();
}

TEST(SampleFormat, DerivedQuantities)
{
	// 0x4303003: RGB, 8 bits a channel, indexed by 8 bits.
	EXPECT_EQ(NSampleFormatGetBitsPerIndex(0x4303003), 8u);
	// A sample of an indexed format is the index, 8 bits, while a value is the colour it stands
	// for, 3 * 8 = 24 bits.
	EXPECT_EQ(NSampleFormatGetBitsPerSample(0x4303003), 8u);
	EXPECT_EQ(NSampleFormatGetBitsPerValue(0x4303003), 24u);
	EXPECT_EQ(NSampleFormatGetValueSize(0x4303003), 3u);
	EXPECT_EQ(NSampleFormatGetMaxPaletteLength(0x4303003), 256u);
	EXPECT_EQ(NSampleFormatGetBytesPerPaletteEntry(0x4303003), 3u);
	EXPECT_EQ(NSampleFormatGetBitsPerPaletteEntry(0x4303003), 24u);
	// Separated 16-bit RGB with alpha: four planes of 16-bit samples.
	EXPECT_EQ(NSampleFormatGetPlaneCount(0x10404103), 4u);
	// In a separated format a sample is a single channel, 16 bits. A value still covers all four
	// channels, 4 * 2 = 8 bytes.
	EXPECT_EQ(NSampleFormatGetBitsPerSample(0x10404103), 16u);
	EXPECT_EQ(NSampleFormatGetBytesPerSample(0x10404103), 2u);
	EXPECT_EQ(NSampleFormatGetValueSize(0x10404103), 8u);
	EXPECT_EQ(NSampleFormatGetMaxPaletteLength(0x10404103), 0u);
	// 1-bit gray.
	EXPECT_EQ(NSampleFormatGetBytesPerSample(0x1001), 1u);
	// One bit is rounded up to a whole byte.
	EXPECT_EQ(NSampleFormatGetBytesPerChannel(0x1001), 1u);
	EXPECT_EQ(NSampleFormatGetMaxPaletteLength(0x1303003), 2u);
}

TEST(SampleFormat, DerivedFormats)
{
	NSampleFormat value = 0;
	// The channel count follows the extra channel: 3 becomes 4 here, and goes back to 3 when the
	// alpha is removed.
	ASSERT_EQ(NSampleFormatWithExtraChannel(0x303003, necAlpha, &value), 0);
	EXPECT_EQ(value, 0x304103u);
	ASSERT_EQ(NSampleFormatWithExtraChannel(value, necNone, &value), 0);
	EXPECT_EQ(value, 0x303003u);
	// Indexed and one-channel formats cannot be separated; they come back unchanged with success
	// instead of an error.
	ASSERT_EQ(NSampleFormatGetSeparatedFormat(0x4303003, &value), 0);
	EXPECT_EQ(value, 0x4303003u);
	ASSERT_EQ(NSampleFormatGetSeparatedFormat(0x301001, &value), 0);
	EXPECT_EQ(value, 0x301001u);
	ASSERT_EQ(NSampleFormatGetSeparatedFormat(0x303003, &value), 0);
	EXPECT_EQ(value, 0x10303003u);
	ASSERT_EQ(NSampleFormatGetInterleavedFormat(0x10303003, &value), 0);
	EXPECT_EQ(value, 0x303003u);
	ASSERT_EQ(NSampleFormatGetPaletteFormat(0x4303003, &value), 0);
	EXPECT_EQ(value, 0x303003u);
	// Indexing also drops the separated flag, because the two cannot be combined. Four index bits
	// give the code 3.
	ASSERT_EQ(NSampleFormatMakeIndexed(0x10303003, 4, &value), 0);
	EXPECT_EQ(value, 0x3303003u);
	// A result that breaks a rule fails as the make does.
	EXPECT_EQ(NSampleFormatMakeIndexed(0x1001, 2, &value), -6);
	EXPECT_LAST_ERROR(-6, "Less than 8 bitsPerChannnel is not supported with indexed sample format", nullptr);
	EXPECT_EQ(NSampleFormatWithExtraChannel(0x301001, necAlpha, &value), 0);
	EXPECT_EQ(value, 0x302101u);
}

TEST(SampleFormat, RowSize)
{
	NSizeType size = 0;
	ASSERT_EQ(NSampleFormatCalcRowSize(1, 9, 1, &size), 0);
	EXPECT_EQ(size, 2u);
	// 5 * 24 bits are 15 bytes, padded to 16.
	ASSERT_EQ(NSampleFormatCalcRowSize(24, 5, 4, &size), 0);
	EXPECT_EQ(size, 16u);
	ASSERT_EQ(NSampleFormatGetRowSize(0x303003, 5, 4, &size), 0);
	EXPECT_EQ(size, 16u);
	// The largest accepted row here: 2^29 - 4 is already a multiple of 4, so no padding is added.
	ASSERT_EQ(NSampleFormatCalcRowSize(8, (1u << 29) - 4, 4, &size), 0);
	EXPECT_EQ(size, (1u << 29) - 4);

	// One byte more is padded up to 2^29, which is refused as an overflow. So the limit applies
	// after alignment, as the single byte with alignment 0x20000000 also shows.
	EXPECT_EQ(NSampleFormatCalcRowSize(8, (1u << 29) - 3, 4, &size), -8);
	EXPECT_LAST_ERROR(-8, nullptr, nullptr);
	EXPECT_EQ(NSampleFormatCalcRowSize(8, static_cast<NUInt32>(-1), 4, &size), -8);
	EXPECT_EQ(NSampleFormatCalcRowSize(8, 1, 0x20000000, &size), -8);
	EXPECT_EQ(NSampleFormatCalcRowSize(0, 1, 1, &size), -10);
	EXPECT_LAST_ERROR(-10, "bitsPerSample is zero", "bitsPerSample");
	EXPECT_EQ(NSampleFormatCalcRowSize(8, 1, 0, &size), -10);
	EXPECT_LAST_ERROR(-10, "alignment is zero", "alignment");
	EXPECT_EQ(NSampleFormatCalcRowSize(8, 1, 1, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
}

TEST(SampleFormat, PaletteSize)
{
	// Starts at 7, so the zero size expected further down cannot be a leftover from
	// initialization.
	NSizeType size = 7;
	ASSERT_EQ(NSampleFormatGetPaletteSize(0x4303003, 256, &size), 0);
	EXPECT_EQ(size, 768u);
	// A format without indices accepts a palette length of 0, and the next call shows that 1 is
	// refused.
	ASSERT_EQ(NSampleFormatGetPaletteSize(0x303003, 0, &size), 0);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(NSampleFormatGetPaletteSize(0x303003, 1, &size), -10);
	EXPECT_LAST_ERROR(-10, "length is not zero", nullptr);
	EXPECT_EQ(NSampleFormatGetPaletteSize(0x4303003, -1, &size), -12);
	EXPECT_LAST_ERROR(-12, "length is less than zero", "length");
}

// Asks for the length with a null buffer first, then prints into a buffer one character longer for
// the terminator. Both calls have to give the same length, and the final resize drops the
// terminator again.
std::string TextA(NSampleFormat value, const char *typeName)
{
	const NInt length = NSampleFormatToStringA(value, typeName, nullptr, 0);
	EXPECT_GE(length, 0);
	std::string text(static_cast<size_t>(length) + 1, '\0');
	EXPECT_EQ(NSampleFormatToStringA(value, typeName, text.data(), length + 1), length);
	text.resize(static_cast<size_t>(length));
	return text;
}

TEST(SampleFormat, Text)
{
	EXPECT_EQ(TextA(0x303003, "Rgb"), "Rgb8U");
	EXPECT_EQ(TextA(0x304103, "Rgb"), "RgbA8U");
	EXPECT_EQ(TextA(0x304203, "Rgb"), "RgbPA8U");
	EXPECT_EQ(TextA(0x4303003, "Rgb"), "Rgb8UIndexed8");
	// A type byte of 0 ignores the given name and prints the channel count. With no name at all,
	// the next line gets the raw hexadecimal value.
	EXPECT_EQ(TextA(0x523000, "Rgb"), "3Channel32F");
	EXPECT_EQ(TextA(0x513000, nullptr), "0x00513000");
	EXPECT_EQ(TextA(0, "Rgb"), "Undefined");
	EXPECT_EQ(TextA(0, nullptr), "Undefined");
	// Extra channel code 3 is not a known one and prints as a question mark.
	EXPECT_EQ(TextA(0x303303, "X"), "X?8U");

	NWChar wide[32];
	// The result 13 counts the characters of "Rgb8UIndexed4" without the terminator.
	ASSERT_EQ(NSampleFormatToStringW(0x3303003, u"Rgb", wide, 32), 13);
	EXPECT_EQ(std::u16string(wide), u"Rgb8UIndexed4");
}

}

} // namespace SampleFormatCases
