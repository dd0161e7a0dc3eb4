/*
 * Checks the character classes, digit conversions and case mapping, and the text made from a
 * boolean, in narrow and wide form. Character tests run through the first 256 codes against an
 * expectation computed in the test, then add wide characters that would pass if only their low
 * byte were looked at. Boolean tests take their cases from a table and then cover measuring,
 * terminators and refused arguments. A format holds the true text, a slash and the false text.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NCharacters.h>
#include <NMemory.h>

#include <string>

namespace CharactersCases
{

using namespace KitMessages;

TEST(Characters, WhiteSpaceIsTabLineFeedCarriageReturnAndSpaceOnly)
{
	for (int c = 0; c < 256; ++c)
	{
		// Narrower than the C library's isspace, which also accepts vertical tab (11) and form
		// feed (12).
		const bool expected = c == 9 || c == 10 || c == 13 || c == 32;
		EXPECT_EQ(expected, NCharIsWhiteSpaceA(static_cast<NAChar>(c)) != 0) << c;
		EXPECT_EQ(expected, NCharIsWhiteSpaceW(static_cast<NWChar>(c)) != 0) << c;
	}
	EXPECT_FALSE(NCharIsWhiteSpaceW(u'\u00A0'));
	EXPECT_FALSE(NCharIsWhiteSpaceW(0x0120)); // the low byte alone would be a space
}

TEST(Characters, DigitValuesAndDigitCharactersAreInverse)
{
	struct Radix
	{
		NInt radix;
		NInt (*valueA)(NAChar);
		NInt (*valueW)(NWChar);
		NBool (*isA)(NAChar);
	} radixes[] = {
		{10, NCharGetDecDigitValueA, NCharGetDecDigitValueW, NCharIsDigitA},
		{16, NCharGetHexDigitValueA, NCharGetHexDigitValueW, NCharIsHexDigitA},
		{8, NCharGetOctDigitValueA, NCharGetOctDigitValueW, NCharIsOctDigitA},
		{2, NCharGetBinDigitValueA, NCharGetBinDigitValueW, NCharIsBinDigitA},
	};
	const std::string digits = "0123456789abcdef";
	for (const Radix &r : radixes)
		for (int c = 0; c < 256; ++c)
		{
			// The position in the list is the digit's value. 'C' is found as 'c' at 12, which is
			// below 16 but too large for the other radixes, where -1 is expected.
			const size_t at = digits.find(static_cast<char>(tolower(c)));
			const NInt expected = c != 0 && at != std::string::npos && static_cast<NInt>(at) < r.radix ? static_cast<NInt>(at) : -1;
			EXPECT_EQ(expected, r.valueA(static_cast<NAChar>(c))) << r.radix << " " << c;
			EXPECT_EQ(expected, r.valueW(static_cast<NWChar>(c))) << r.radix << " " << c;
			EXPECT_EQ(expected >= 0, r.isA(static_cast<NAChar>(c)) != 0);
		}
	EXPECT_EQ(-1, NCharGetHexDigitValueW(0x0130)); // low byte '0'
	EXPECT_EQ('a', NHexDigitToCharA(10, NTrue));
	EXPECT_EQ('A', NHexDigitToCharA(10, NFalse));
	// A value outside the radix gives the zero character rather than an error.
	EXPECT_EQ(0, NHexDigitToCharA(16, NTrue));
	EXPECT_EQ(u'f', NHexDigitToCharW(15, NTrue));
	EXPECT_EQ('9', NDecDigitToCharA(9));
	EXPECT_EQ(0, NDecDigitToCharW(-1));
	EXPECT_EQ('7', NOctDigitToCharA(7));
	EXPECT_EQ(0, NOctDigitToCharA(8));
	EXPECT_EQ(u'1', NBinDigitToCharW(1));
	EXPECT_EQ(0, NBinDigitToCharA(2));
	EXPECT_TRUE(NCharIsAsciiA(0x7F));
	// Where char is signed this is -128, so a bare comparison with 128 would wrongly take it for
	// ASCII.
	EXPECT_FALSE(NCharIsAsciiA('\x80'));
	EXPECT_FALSE(NCharIsAsciiW(0x100));
}

TEST(Characters, NarrowCaseMappingIsAsciiAndWideFollowsUnicode)
{
	EXPECT_EQ('A', NCharToUpperA('a'));
	EXPECT_EQ('z', NCharToLowerA('Z'));
	// 0xE9 is a letter in some code pages, but the narrow form leaves bytes above ASCII as they
	// are.
	EXPECT_EQ('\xE9', NCharToUpperA('\xE9'));
	EXPECT_TRUE(NCharIsLowerA('q'));
	EXPECT_FALSE(NCharIsUpperA('\xC9'));
	EXPECT_EQ(u'\u00C9', NCharToUpperW(u'\u00E9'));
	// The capital of U+00FF lies outside the first 256 codes, so the mapping can't be a fixed
	// offset.
	EXPECT_EQ(u'\u0178', NCharToUpperW(u'\u00FF'));
	EXPECT_EQ(u'\u03C9', NCharToLowerW(u'\u03A9'));
	EXPECT_EQ(u'1', NCharToUpperW(u'1'));
	// Half of a surrogate pair has no case and comes back unchanged.
	EXPECT_EQ(static_cast<NWChar>(0xD800), NCharToUpperW(static_cast<NWChar>(0xD800)));
	EXPECT_TRUE(NCharIsUpperW(u'\u0416'));
	EXPECT_TRUE(NCharIsLowerW(u'\u0436'));
	EXPECT_FALSE(NCharIsLowerW(u'\u4E2D'));
}

namespace
{

struct BooleanCase
{
	bool value;
	const char *format; // nullptr: no format
	const char *expected;
};

// The first slash divides the format, so "a/b/c" gives "b/c" for false. Either part may be empty.
const BooleanCase booleanCases[] = {
	{true, nullptr, "True"},
	{false, nullptr, "False"},
	{true, "Yes/No", "Yes"},
	{false, "Yes/No", "No"},
	{false, "Yes/", ""},
	{true, "/No", ""},
	{false, "a/b/c", "b/c"},
	{true, "a/b/c", "a"},
};

}

TEST(BooleanText, FormatsTheChosenText)
{
	for (const BooleanCase &c : booleanCases)
	{
		const std::string expected = c.expected;
		NAChar narrow[16];
		ASSERT_EQ(static_cast<NResult>(expected.size()), NBooleanToStringDstA(c.value, c.format, narrow, 16, NTrue));
		EXPECT_EQ(expected, std::string(narrow)) << (c.format ? c.format : "(none)");

		// Copies character by character, which is enough because the formats are ASCII.
		const std::u16string wideFormat = c.format ? std::u16string(c.format, c.format + strlen(c.format)) : u"";
		NWChar *wide = nullptr;
		// Allocates the text and hands it to the caller, who frees it with NFree. The result is
		// the length without the terminator.
		const NResult length = NBooleanToStringW(c.value, c.format ? wideFormat.c_str() : nullptr, NTrue, &wide);
		ASSERT_EQ(static_cast<NResult>(expected.size()), length);
		EXPECT_EQ(std::u16string(expected.begin(), expected.end()), std::u16string(wide, length));
		NFree(wide);
	}
}

TEST(BooleanText, MeasuresWithNoBufferAndRefusesAFormatWithoutSlash)
{
	EXPECT_EQ(4, NBooleanToStringDstA(NTrue, nullptr, nullptr, 0, NFalse));
	// The measured length leaves out the terminator even when one is asked for.
	EXPECT_EQ(5, NBooleanToStringDstW(NFalse, nullptr, nullptr, 0, NTrue));
	// An empty format is refused like "Yes"; only a null one selects the default texts.
	for (const NAChar *format : {"Yes", ""})
	{
		EXPECT_EQ(N_E_FORMAT, NBooleanToStringDstA(NTrue, format, nullptr, 0, NFalse));
		EXPECT_LAST_ERROR(N_E_FORMAT, OnlyTrueString, nullptr);
	}
	// This format is bad as well, but the negative length is reported first.
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NBooleanToStringDstA(NTrue, "Yes", nullptr, -1, NFalse));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueLengthBelowOne, "valueLength");
	NAChar small[4];
	// "True" needs five characters with its terminator. The same buffer is enough below, where
	// none is asked for, but then holds no terminated string.
	EXPECT_EQ(N_E_ARGUMENT, NBooleanToStringDstA(NTrue, nullptr, small, 4, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstLengthIsInsufficient, "dstLength");
	EXPECT_EQ(4, NBooleanToStringDstA(NTrue, nullptr, small, 4, NFalse));
	EXPECT_EQ(N_E_ARGUMENT_NULL, NBooleanToStringA(NTrue, nullptr, NTrue, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ParDstIsNull, "parDst");
}

} // namespace CharactersCases
