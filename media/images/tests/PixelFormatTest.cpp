/*
 * Checks the pixel format calls, which add rules about the pixel type to the rules for sample
 * formats. The tests build and validate packed format values, then pass them to calls for row
 * sizes, text, minimum and maximum values, and palette search. Failures are checked by result code
 * together with the last error's message and parameter name. Two helpers, Text and Prepared, turn
 * library output into standard containers; Prepared also frees the block it was given.
 */
#include <KitTest.h>
#include <NMemory.h>
#include <NPixelFormat.h>

#include <string>
#include <vector>

namespace PixelFormatCases
{

namespace
{

TEST(PixelFormat, MakeAppliesTheTypeRulesAfterTheSampleRules)
{
	struct Case
	{
		NInt pixelType, extraChannel, channelCount, bitsPerChannel, bitsPerIndex;
		NResult code;
		const char *message;
		const char *param;
	};
	// The order of the rules shows in rows that break more than one. The first row has both an
	// unknown pixelType and channelCount 0, and pixelType is reported; with a known type,
	// channelCount 0 is reported ahead of the Grayscale rule.
	const Case cases[] = {
		{2, 0, 0, 8, 0, -16, "pixelType is an invalid enum value", "pixelType"},
		{-1, 0, 1, 8, 0, -16, "pixelType is an invalid enum value", "pixelType"},
		{1, 0, 0, 8, 0, -12, "channelCount is less than one", "channelCount"},
		{1, 0, 1, 8, 8, -10, "The specified pixelType can not be indexed", nullptr},
		{0, 1, 2, 8, 0, -10, "Undefined pixelType can not have extraChannel", nullptr},
		{1, 0, 2, 8, 0, -10, "Grayscale pixelType with non-extra channelCount different from one", nullptr},
		{3, 1, 3, 8, 0, -10, "Rgb pixelType with non-extra channelCount different from three", nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message);
		NPixelFormat value = 0;
		EXPECT_EQ(NPixelFormatMake(static_cast<NPixelType>(c.pixelType), static_cast<NExtraChannel>(c.extraChannel),
			c.channelCount, ncfUnsigned, c.bitsPerChannel, c.bitsPerIndex, NFalse, &value), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		// A failed make leaves the output as it was.
		EXPECT_EQ(value, 0u);
	}
	NPixelFormat value = 0;
	ASSERT_EQ(NPixelFormatMake(nptGrayscale, necAlpha, 2, ncfUnsigned, 8, 0, NFalse, &value), 0);
	// From the low end: type 1, extra channel 1 in bits 8 and up, channel count 2 from bit 12, and
	// 3 from bit 20 for 8 = 1 << 3 bits. The count includes the alpha channel.
	EXPECT_EQ(value, 0x302101u);
	ASSERT_EQ(NPixelFormatMake(nptRgb, necNone, 3, ncfUnsigned, 8, 4, NFalse, &value), 0);
	EXPECT_EQ(value, npfRgbIndexed4);
	EXPECT_EQ(NPixelFormatMake(nptRgb, necNone, 3, ncfUnsigned, 8, 0, NFalse, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "pValue is NULL", "pValue");
}

TEST(PixelFormat, Validity)
{
	// 0x523000 has type 0 with three 32-bit floating-point channels: an undefined type is valid as
	// long as it has no extra channel.
	for (NPixelFormat valid : {npfMonochrome, npfGrayscale, npfGrayscale16U, npfRgb, npfRgb16U, npfRgbA, npfRgbA16U,
		npfRgbIndexed1, npfRgbIndexed4, npfRgbIndexed8, NPixelFormat(0x302101), NPixelFormat(0x523000)})
		EXPECT_TRUE(NPixelFormatIsValid(valid)) << std::hex << valid;
	// In order: no channels, gray with two plain channels, indexed gray, the unknown type 2, an
	// undefined type with an extra channel, RGB with four plain channels, and two 1-bit channels.
	for (NPixelFormat invalid : {NPixelFormat(0), NPixelFormat(0x302001), NPixelFormat(0x4301001),
		NPixelFormat(0x303002), NPixelFormat(0x302100), NPixelFormat(0x304003), NPixelFormat(0x2001)})
		EXPECT_FALSE(NPixelFormatIsValid(invalid)) << std::hex << invalid;
	EXPECT_TRUE(NPixelTypeCanBeIndexed(nptRgb));
	EXPECT_FALSE(NPixelTypeCanBeIndexed(nptGrayscale));
	EXPECT_FALSE(NPixelTypeIsValid(static_cast<NPixelType>(2)));
}

TEST(PixelFormat, WrappersRefuseInvalidFormats)
{
	NSizeType size = 0;
	// Five pixels of 24 bits take 15 bytes, padded to 16 by the alignment of 4. Nine 1-bit pixels
	// need a second byte.
	ASSERT_EQ(NPixelFormatGetRowSize(npfRgb, 5, 4, &size), 0);
	EXPECT_EQ(size, 16u);
	ASSERT_EQ(NPixelFormatGetRowSize(npfMonochrome, 9, 1, &size), 0);
	EXPECT_EQ(size, 2u);
	// The sample rule alone could size a row of 0x302001.
	EXPECT_EQ(NPixelFormatGetRowSize(0x302001, 5, 1, &size), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is invalid", "pixelFormat");

	NPixelFormat value = 0;
	ASSERT_EQ(NPixelFormatWithExtraChannel(npfGrayscale, necAlpha, &value), 0);
	EXPECT_EQ(value, 0x302101u);
	// The derived format obeys the sample rules only.
	ASSERT_EQ(NPixelFormatMakeIndexed(npfGrayscale, 8, &value), 0);
	EXPECT_EQ(value, 0x4301001u);
	EXPECT_FALSE(NPixelFormatIsValid(value));
	ASSERT_EQ(NPixelFormatGetSeparatedFormat(npfRgb, &value), 0);
	EXPECT_TRUE(NPixelFormatIsValid(value));
	// The format is checked even for length 0, where the size would be 0 anyway.
	EXPECT_EQ(NPixelFormatGetPaletteSize(0x302001, 0, &size), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is invalid", "pixelFormat");
}

// The returned length, not a terminator, bounds the string. A negative result becomes a visible
// text, so a failed call shows up as a mismatch in the comparison.
std::string Text(NPixelFormat value)
{
	char text[64];
	const NInt length = NPixelFormatToStringA(value, nullptr, text, sizeof(text));
	return length < 0 ? std::string("<failed>") : std::string(text, static_cast<size_t>(length));
}

TEST(PixelFormat, Text)
{
	EXPECT_EQ(Text(npfGrayscale), "Grayscale8U");
	EXPECT_EQ(Text(npfMonochrome), "Grayscale1U");
	EXPECT_EQ(Text(npfRgb), "Rgb8U");
	EXPECT_EQ(Text(npfRgbA), "RgbA8U");
	EXPECT_EQ(Text(npfRgbIndexed8), "Rgb8UIndexed8");
	EXPECT_EQ(Text(0x523000), "3Channel32F");
	// An invalid value is still printed, as eight hexadecimal digits, while 0 has a text of its
	// own.
	EXPECT_EQ(Text(0x2001), "0x00002001");
	EXPECT_EQ(Text(0), "Undefined");
}

// A prepared value as bytes, freed.
std::vector<NByte> Prepared(NResult result, void *&pValue, NSizeType &size)
{
	// pValue and size are references because the call that fills them is an argument of this same
	// call. Taken by value, they could be copied before that call had run. EXPECT is used since
	// ASSERT cannot return from a function with a result.
	EXPECT_EQ(result, 0);
	std::vector<NByte> bytes(static_cast<const NByte *>(pValue), static_cast<const NByte *>(pValue) + size);
	NFree(pValue);
	return bytes;
}

TEST(PixelFormat, PreparedBounds)
{
	void *pValue = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(Prepared(NPixelFormatPrepareMaxValue(&pValue, &size, NFalse, NFalse, nullptr, 0, NFalse, NFalse, npfRgb),
		pValue, size), (std::vector<NByte>{255, 255, 255}));
	EXPECT_EQ(Prepared(NPixelFormatPrepareMaxValue(&pValue, &size, NFalse, NFalse, nullptr, 0, NFalse, NFalse,
		npfMonochrome), pValue, size), (std::vector<NByte>{1}));
	// 0x523003 is RGB in 32-bit floats: 3 * 4 = 12 bytes, with a default maximum of 1.0 per
	// channel. This result is read in place, so it is freed by hand.
	ASSERT_EQ(NPixelFormatPrepareMaxValue(&pValue, &size, NFalse, NFalse, nullptr, 0, NFalse, NFalse, 0x523003), 0);
	ASSERT_EQ(size, 12u);
	EXPECT_EQ(static_cast<float *>(pValue)[0], 1.0f);
	EXPECT_EQ(static_cast<float *>(pValue)[2], 1.0f);
	NFree(pValue);
	ASSERT_EQ(NPixelFormatPrepareMinValue(&pValue, &size, NFalse, NFalse, nullptr, 0, NFalse, NFalse, 0x413003), 0);
	EXPECT_EQ(static_cast<NInt16 *>(pValue)[1], -32768);
	NFree(pValue);

	// Source alpha first and reversed, destination canonical.
	const NByte source[] = {10, 20, 30, 40};
	// The alpha value 10 moves from first to last, and the colours 20, 30, 40 turn round to 40,
	// 30, 20.
	EXPECT_EQ(Prepared(NPixelFormatPrepareMinValue(&pValue, &size, NFalse, NFalse, source, 4, NTrue, NTrue, npfRgbA),
		pValue, size), (std::vector<NByte>{40, 30, 20, 10}));
	// A given value with size 0 is taken as a whole value.
	EXPECT_EQ(Prepared(NPixelFormatPrepareMinValue(&pValue, &size, NTrue, NFalse, source, 0, NFalse, NFalse, npfRgbA),
		pValue, size), (std::vector<NByte>{30, 20, 10, 40}));
}

TEST(PixelFormat, PreparedBoundFailuresClearTheOutputs)
{
	struct Case
	{
		NPixelFormat pixelFormat;
		const NByte *pSource;
		NSizeType sourceSize;
		NResult code;
		const char *message;
		const char *param;
	};
	static const NByte two = 2;
	static const NByte bytes[4] = {};
	// A null source is accepted as "use the default" just with size 0; with size 3 it is an error.
	// The value 2 has the right size for the 1-bit format but exceeds its maximum of 1.
	const Case cases[] = {
		{0x2001, nullptr, 0, -10, "pixelFormat is invalid", "pixelFormat"},
		{npfRgb, nullptr, 3, -11, "pSrcMinValue is NULL", "pSrcMinValue"},
		{npfRgb, bytes, 4, -10, "srcMinValueSize do not match pixelFormat", nullptr},
		{npfMonochrome, &two, 1, -12, "pSrcMinValue is out of range", "pSrcMinValue"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message);
		// Both outputs start non-zero, so the checks below prove that the failing call cleared
		// them.
		void *pValue = reinterpret_cast<void *>(1);
		NSizeType size = 9;
		EXPECT_EQ(NPixelFormatPrepareMinValue(&pValue, &size, NFalse, NFalse, c.pSource, c.sourceSize, NFalse, NFalse,
			c.pixelFormat), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		EXPECT_EQ(pValue, nullptr);
		EXPECT_EQ(size, 0u);
	}
	NSizeType size = 0;
	EXPECT_EQ(NPixelFormatPrepareMaxValue(nullptr, &size, NFalse, NFalse, nullptr, 0, NFalse, NFalse, npfRgb), -11);
	EXPECT_LAST_ERROR(-11, "ppDstMaxValue is NULL", "ppDstMaxValue");
	void *pValue = nullptr;
	EXPECT_EQ(NPixelFormatPrepareMaxValue(&pValue, nullptr, NFalse, NFalse, nullptr, 0, NFalse, NFalse, npfRgb), -11);
	EXPECT_LAST_ERROR(-11, "pDstMaxValueSize is NULL", "pDstMaxValueSize");
}

TEST(PixelFormat, DefaultsAndEquality)
{
	const NByte full = 255, almost = 254;
	NBool result = NFalse;
	ASSERT_EQ(NPixelFormatIsDefaultMaxValue(&full, 1, npfGrayscale, &result), 0);
	EXPECT_TRUE(result);
	ASSERT_EQ(NPixelFormatIsDefaultMaxValue(&almost, 1, npfGrayscale, &result), 0);
	EXPECT_FALSE(result);
	ASSERT_EQ(NPixelFormatIsDefaultMinValue(&almost, 1, npfGrayscale, &result), 0);
	EXPECT_FALSE(result);
	// The size 2 is larger than the one byte behind the pointer, so the call has to compare sizes
	// before it reads the value.
	EXPECT_EQ(NPixelFormatIsDefaultMinValue(&full, 2, npfGrayscale, &result), -10);
	EXPECT_LAST_ERROR(-10, "minValueSize do not match pixelFormat", nullptr);
	EXPECT_EQ(NPixelFormatIsDefaultMinValue(nullptr, 1, npfGrayscale, &result), -11);
	EXPECT_LAST_ERROR(-11, "pMinValue is NULL", "pMinValue");
	EXPECT_EQ(NPixelFormatIsDefaultMaxValue(&full, 1, 0x2001, &result), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is invalid", "pixelFormat");

	// Floating-point values compare by their bits: 0.0 and -0.0 differ.
	const float zero[1] = {0.0f}, negativeZero[1] = {-0.0f};
	ASSERT_EQ(NPixelFormatValueEquals(zero, 4, negativeZero, 4, 0x521001, &result), 0);
	EXPECT_FALSE(result);
	ASSERT_EQ(NPixelFormatValueEquals(zero, 4, zero, 4, 0x521001, &result), 0);
	EXPECT_TRUE(result);
	// The sizes are checked separately, and the message names the second value.
	EXPECT_EQ(NPixelFormatValueEquals(zero, 4, zero, 3, 0x521001, &result), -10);
	EXPECT_LAST_ERROR(-10, "value2Size do not match pixelFormat", nullptr);
}

TEST(PixelFormat, NearestPaletteEntry)
{
	const NByte palette[] = {0, 0, 0, 10, 10, 10, 10, 10, 10};
	const NByte colour[] = {9, 9, 9};
	NInt index = -1;
	// Entries 1 and 2 are equally near, 1 away per channel, and the lower index wins.
	ASSERT_EQ(NPixelFormatFindPaletteIndex(colour, 3, npfRgbIndexed8, palette, 9, 3, &index), 0);
	EXPECT_EQ(index, 1);
	// With no palette at all the call succeeds and gives 0, replacing the 1 from the call before.
	ASSERT_EQ(NPixelFormatFindPaletteIndex(colour, 3, npfRgbIndexed8, nullptr, 0, 0, &index), 0);
	EXPECT_EQ(index, 0);
	// Full-range 64-bit channels are compared as unsigned.
	const NUInt64 wide[] = {0, 0, 0, N_UINT64_MAX, N_UINT64_MAX, N_UINT64_MAX};
	const NUInt64 nearTop[] = {N_UINT64_MAX - 5, N_UINT64_MAX, N_UINT64_MAX};
	// 0x4603003 has three 64-bit channels, so the value takes 24 bytes and two entries take 48.
	// The colour is 5 away from entry 1 in one channel and equal in the others.
	ASSERT_EQ(NPixelFormatFindPaletteIndex(nearTop, 24, 0x4603003, wide, 48, 2, &index), 0);
	EXPECT_EQ(index, 1);

	// Three entries are more than a 1-bit index can reach, although the palette size itself
	// matches the length.
	EXPECT_EQ(NPixelFormatFindPaletteIndex(colour, 3, npfRgbIndexed1, palette, 9, 3, &index), -12);
	EXPECT_LAST_ERROR(-12, "paletteLength is out of range", "paletteLength");
	EXPECT_EQ(NPixelFormatFindPaletteIndex(colour, 3, npfRgbIndexed8, palette, 8, 3, &index), -10);
	EXPECT_LAST_ERROR(-10, "paletteSize do not match paletteLength and pixelFormat", nullptr);
	EXPECT_EQ(NPixelFormatFindPaletteIndex(colour, 2, npfRgbIndexed8, palette, 9, 3, &index), -10);
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
	// A format without indices has no palette to search, which gives a code of its own.
	EXPECT_EQ(NPixelFormatFindPaletteIndex(colour, 1, npfGrayscale, nullptr, 0, 0, &index), -5);
}

}

} // namespace PixelFormatCases
