// Text of the value records: GUIDs in four layouts (checked against
// python3's uuid), rationals, pairs, ranges, versions and version ranges.

#include "NumberTestSupport.h"

#include <NValueText.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace ValueTextCases
{

using namespace NumberTest;
namespace Msg = KitMessages::Format;

namespace
{

// Read in text order this gives 12345678-9ABC-DEF0-0123-456789ABCDEF. Neighbouring bytes differ,
// so swapped bytes would show. The fourth group is made of the first two bytes of Data4.
const NGuid kExample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Takes the bytes in the order in which the text shows them. The first three fields are numbers
// and are put together high byte first, so 12 34 56 78 gives 0x12345678; Data4 is a plain byte
// array and is copied as it is.
NGuid GuidFromBytes(const NByte (&b)[16])
{
	NGuid guid;
	// The bytes are widened to unsigned 32 bits before the shift, as a first byte of 0x80 or more
	// would not fit a signed int when shifted by 24.
	guid.Data1 = NUInt32(b[0]) << 24 | NUInt32(b[1]) << 16 | NUInt32(b[2]) << 8 | b[3];
	guid.Data2 = NUInt16(b[4] << 8 | b[5]);
	guid.Data3 = NUInt16(b[6] << 8 | b[7]);
	memcpy(guid.Data4, b + 8, 8);
	return guid;
}

bool SameGuid(const NGuid &a, const NGuid &b)
{
	return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && memcmp(a.Data4, b.Data4, 8) == 0;
}

// The text of both twins, which must agree; "failed with <code>" otherwise.
std::string GuidText(const NGuid *guid, const char *format, NInt valueSize = 64)
{
	// The longest layouts have 38 characters, so 64 leaves room for the terminator. valueSize must
	// not exceed this.
	char narrow[64] = {};
	const NResult length = NGuidToStringA(guid, format, narrow, valueSize);
	const NResult measured = NGuidToStringA(guid, format, nullptr, 0);
	const std::u16string wideFormat = format ? Widen(format) : std::u16string();
	NWChar wide[64] = {};
	// The wide twin is called last, so a check of the last error after GuidText sees the error of
	// the wide function, while the returned code is compared for both.
	EXPECT_EQ(NGuidToStringW(guid, format ? wideFormat.c_str() : nullptr, wide, valueSize), length);
	// Must come before the measured length is compared: measuring succeeds even where the given
	// size is too small.
	if (length < 0) return "failed with " + std::to_string(length);
	EXPECT_EQ(measured, length);
	EXPECT_EQ(Narrow(wide, size_t(length)), narrow);
	return narrow;
}

std::string Upper(std::string text)
{
	// toupper is defined only for unsigned char values and EOF, hence the cast.
	for (char &c : text) c = char(toupper(static_cast<unsigned char>(c)));
	return text;
}

} // namespace

TEST(GuidText, FourLayoutsWithTheCaseOfTheFormatLetter)
{
	const std::string dashed = "12345678-9ABC-DEF0-0123-456789ABCDEF";
	// The letter picks the layout and its case picks the case of the hex digits: D with dashes, N
	// digits only, B in braces, P in parentheses. A null or empty format means D.
	struct Case
	{
		const char *format;
		std::string text;
	} cases[] = {
		{nullptr, dashed},
		{"", dashed},
		{"D", dashed},
		{"d", "12345678-9abc-def0-0123-456789abcdef"},
		{"N", "123456789ABCDEF00123456789ABCDEF"},
		{"n", "123456789abcdef00123456789abcdef"},
		{"B", "{" + dashed + "}"},
		{"P", "(" + dashed + ")"},
		{"p", "(12345678-9abc-def0-0123-456789abcdef)"},
	};
	for (const Case &c : cases) EXPECT_EQ(GuidText(&kExample, c.format), c.text) << (c.format ? c.format : "NULL");
}

TEST(GuidText, RefusesOtherFormatsSmallBuffersAndNoValue)
{
	// The numbers in these texts are the result codes: -13 for N_E_FORMAT, -11 for
	// N_E_ARGUMENT_NULL and -10 for N_E_ARGUMENT.
	EXPECT_EQ(GuidText(&kExample, "DD"), "failed with -13");
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::GuidFormatTooLong, nullptr);
	EXPECT_EQ(GuidText(&kExample, "X"), "failed with -13");
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::GuidFormatInvalid, nullptr);
	EXPECT_EQ(GuidText(nullptr, "D"), "failed with -11");
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
	// The dashed layout has 36 characters and needs 37 with its terminator. Braces add two, so 38
	// is one too few for B.
	EXPECT_EQ(GuidText(&kExample, "D", 36), "failed with -10");
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueSizeInsufficient, "valueSize");
	EXPECT_EQ(GuidText(&kExample, "D", 37).size(), 36u);
	EXPECT_EQ(GuidText(&kExample, "B", 38), "failed with -10");
}

TEST(GuidText, AgreesWithPythonUuidBothWays)
{
	// A fixed seed gives the same inputs on each run, so a failure can be repeated.
	std::mt19937 random(20240611);
	std::vector<NGuid> guids;
	std::vector<std::string> inputs;
	for (int i = 0; i < 64; ++i)
	{
		NByte bytes[16];
		// The first GUID is all zeros, which shows lost leading zeros, the second all 0xFF, and
		// the others are random.
		for (NByte &b : bytes) b = NByte(i == 0 ? 0 : i == 1 ? 0xFF : random());
		guids.push_back(GuidFromBytes(bytes));
		char hex[33];
		// Each call writes two digits and a terminator, which the next call overwrites. The last
		// one ends at index 32, so 33 characters are enough.
		for (int k = 0; k < 16; ++k) snprintf(hex + 2 * k, 3, "%02x", bytes[k]);
		inputs.push_back(hex);
	}
	// Prints the layouts d, n, B and p in this order, separated by spaces. The loop below has to
	// build its lines in the same order.
	const char *script =
		"import sys, uuid\n"
		"for line in sys.stdin:\n"
		"    u = uuid.UUID(hex=line.strip())\n"
		"    print(str(u), u.hex, '{' + str(u).upper() + '}', '(' + str(u) + ')')\n";
	const std::vector<std::string> expected = RunPython(script, inputs);
	std::vector<std::string> actual;
	for (const NGuid &guid : guids)
		actual.push_back(GuidText(&guid, "d") + " " + GuidText(&guid, "n") + " " + GuidText(&guid, "B") + " " +
			GuidText(&guid, "p"));
	ExpectSameLines(inputs, actual, expected);

	// Every layout python wrote parses back to the same record.
	for (size_t i = 0; i < expected.size() && i < guids.size(); ++i)
	{
		size_t start = 0;
		for (int layout = 0; layout < 4; ++layout)
		{
			// After the last layout there is no space, so find returns npos and substr takes the
			// rest of the line. end + 1 then wraps to 0, which does no harm because the loop ends
			// there.
			const size_t end = expected[i].find(' ', start);
			const std::string text = expected[i].substr(start, end - start);
			start = end + 1;
			NGuid parsed;
			ASSERT_EQ(NGuidParseA(text.c_str(), nullptr, &parsed), N_OK) << text;
			EXPECT_TRUE(SameGuid(parsed, guids[i])) << text;
			// Parses the same text through the wide twin and in upper case, so both widths and
			// both cases are covered.
			const std::u16string wide = Widen(Upper(text));
			NBool valid = NFalse;
			ASSERT_EQ(NGuidTryParseW(wide.c_str(), nullptr, &parsed, &valid), N_OK) << text;
			EXPECT_TRUE(valid);
			EXPECT_TRUE(SameGuid(parsed, guids[i])) << text;
		}
	}
}

TEST(GuidParse, AcceptsWhiteSpaceAroundAndEitherCase)
{
	NGuid fromB, fromN;
	ASSERT_EQ(NGuidParseA("{12345678-9abc-def0-0123-456789abcdef}", nullptr, &fromB), N_OK);
	// Upper and lower case digits may be mixed within one text.
	ASSERT_EQ(NGuidParseA("123456789ABCDEF00123456789abcdef", nullptr, &fromN), N_OK);
	EXPECT_TRUE(SameGuid(fromB, kExample));
	EXPECT_TRUE(SameGuid(fromN, kExample));
	NGuid spaced;
	ASSERT_EQ(NGuidParseW(u" \t12345678-9ABC-DEF0-0123-456789ABCDEF\r\n ", nullptr, &spaced), N_OK);
	EXPECT_TRUE(SameGuid(spaced, kExample));
}

TEST(GuidParse, RefusesMalformedTextsAndTryRecordsNothing)
{
	// The message shows which rule is reported when several are broken: "xyz" has a wrong length
	// too but is refused for its characters. An opening brace before 31 digits makes 32
	// characters, the length of the N layout, and the brace is reported as a non-hex character. A
	// null text is treated like an empty one.
	struct Case
	{
		const char *text;
		const char *message;
	} cases[] = {
		{"{12345678-9ABC-DEF0-0123-456789ABCDEF)", Msg::InvalidGuidLength},
		{"12345678-9ABCD-EF0-0123-456789ABCDEF", Msg::MisplacedDashes},
		{"{123456789-ABC-DEF0-0123-456789ABCDEF}", Msg::MisplacedDashes},
		{"12345678-9ABC-DEF0-0123-4567-9ABCDEF", Msg::NonHexCharacter},
		{"12345678-9ABC-DEF0-0123-456789ABCDEF0", Msg::InvalidGuidLength},
		{"123456789ABCDEF00123456789ABCDE", Msg::InvalidGuidLength},
		{"{23456789ABCDEF00123456789ABCDEF", Msg::NonHexCharacter},
		{"12345678 9ABC DEF0 0123 456789ABCDEF", Msg::NonHexCharacter},
		{"xyz", Msg::NonHexCharacter},
		{"", Msg::InvalidGuidLength},
		{nullptr, Msg::InvalidGuidLength},
	};
	for (const Case &c : cases)
	{
		const char *shown = c.text ? c.text : "NULL";
		NGuid value;
		// Filled with a pattern so that the zero GUID expected after a failure must have been
		// written by the call.
		memset(&value, 0xAB, sizeof value);
		EXPECT_EQ(NGuidParseA(c.text, nullptr, &value), N_E_FORMAT) << shown;
		EXPECT_LAST_ERROR(N_E_FORMAT, c.message, nullptr) << shown;
		EXPECT_TRUE(SameGuid(value, NGuid{})) << shown;

		const std::u16string wide = c.text ? Widen(c.text) : std::u16string();
		// Removes the error left by the parse above. Otherwise the last check could not show that
		// the Try form records nothing.
		NErrorClear();
		NBool valid = NTrue;
		memset(&value, 0xAB, sizeof value);
		EXPECT_EQ(NGuidTryParseW(c.text ? wide.c_str() : nullptr, nullptr, &value, &valid), N_OK) << shown;
		EXPECT_EQ(valid, NFalse) << shown;
		EXPECT_TRUE(SameGuid(value, NGuid{})) << shown;
		EXPECT_NO_LAST_ERROR() << shown;
	}
	NGuid value;
	// The Try form is silent only about bad text. A null result pointer is still an error, and the
	// malformed text does not hide it.
	EXPECT_EQ(NGuidTryParseA("xyz", nullptr, &value, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PResultIsNull, "pResult");
	EXPECT_EQ(NGuidParseW(u"xyz", nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
}

namespace
{

// Writes through a twin pair: the narrow text, with the wide one agreeing.
template <typename T, typename TA, typename TW>
std::string BothTexts(TA toA, TW toW, T value, const char *format = nullptr)
{
	char narrow[64] = {};
	const NResult length = toA(value, format, narrow, NInt(sizeof narrow));
	// Failures are compared as well, unlike in GuidText, because the buffer here is large enough
	// for these texts and measuring must then end the same way. value is a pointer for the records
	// and the number or range itself for versions.
	EXPECT_EQ(toA(value, format, nullptr, 0), length);
	const std::u16string wideFormat = format ? Widen(format) : std::u16string();
	NWChar wide[64] = {};
	EXPECT_EQ(toW(value, format ? wideFormat.c_str() : nullptr, wide, 64), length);
	if (length < 0) return "failed with " + std::to_string(length);
	EXPECT_EQ(Narrow(wide, size_t(length)), narrow);
	return narrow;
}

// Major goes in the high byte and minor in the low one, so 1.10 is 0x010A. Both must lie between 0
// and 255.
constexpr NVersion Version(int major, int minor)
{
	return NVersion(major << 8 | minor);
}

// Takes the lower end first, but Highest is the first member of the record, so the two change
// places here.
constexpr NVersionRange Range(NVersion lowest, NVersion highest)
{
	return NVersionRange{highest, lowest};
}

} // namespace

TEST(ValueText, RationalsPairsRangesAndVersions)
{
	const NURational threeOverOne{3, 1}, threeQuarters{3, 4};
	// Without a format, or with an empty one, a denominator of 1 is left out. A format is the
	// separator itself, and giving one writes the denominator too, so "/" turns "3" into "3/1".
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &threeOverOne), "3");
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &threeOverOne, ""), "3");
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &threeOverOne, "/"), "3/1");
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &threeQuarters), "3/4");
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &threeQuarters, " of "), "3 of 4");
	// The largest unsigned 32-bit value, which would come out as -1 if it were written as signed.
	const NURational big{4294967295u, 2};
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, &big), "4294967295/2");
	const NRational negative{-3, 4}, negativeOne{-7, 1};
	EXPECT_EQ(BothTexts(NRationalToStringA, NRationalToStringW, &negative), "-3/4");
	EXPECT_EQ(BothTexts(NRationalToStringA, NRationalToStringW, &negativeOne), "-7");

	const NInt32Pair pair{1, -2};
	EXPECT_EQ(BothTexts(NInt32PairToStringA, NInt32PairToStringW, &pair), "1, -2");
	const NInt32Range range{-5, 5};
	// The middle dash is the separator, so this reads as -5 to 5.
	EXPECT_EQ(BothTexts(NInt32RangeToStringA, NInt32RangeToStringW, &range), "-5-5");

	// The minor part is a whole number, not a decimal fraction, so 10 keeps its zero.
	EXPECT_EQ(BothTexts(NVersionToStringA, NVersionToStringW, Version(1, 10)), "1.10");
	EXPECT_EQ(BothTexts(NVersionToStringA, NVersionToStringW, Version(255, 0)), "255.0");
	EXPECT_EQ(BothTexts(NVersionRangeToStringA, NVersionRangeToStringW, Range(Version(1, 0), Version(2, 5))), "1.0-2.5");
	// A range whose ends are equal is written as a single version.
	EXPECT_EQ(BothTexts(NVersionRangeToStringA, NVersionRangeToStringW, Range(Version(1, 2), Version(1, 2))), "1.2");
}

TEST(ValueText, RecordWritersCheckTheirArgumentsAndBuffers)
{
	EXPECT_EQ(BothTexts(NURationalToStringA, NURationalToStringW, static_cast<const NURational *>(nullptr)),
		"failed with -11");
	// BothTexts calls the wide function last, so this is the error that NURationalToStringW
	// recorded.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
	EXPECT_EQ(BothTexts(NInt32PairToStringA, NInt32PairToStringW, static_cast<const NInt32Pair *>(nullptr)),
		"failed with -11");
	EXPECT_EQ(BothTexts(NInt32RangeToStringA, NInt32RangeToStringW, static_cast<const NInt32Range *>(nullptr)),
		"failed with -11");
	EXPECT_EQ(BothTexts(NRationalToStringA, NRationalToStringW, static_cast<const NRational *>(nullptr)),
		"failed with -11");

	const NURational threeQuarters{3, 4};
	char text[4];
	// "3/4" has three characters and needs 4 with its terminator, so 3 is refused and 4 is just
	// enough.
	EXPECT_EQ(NURationalToStringA(&threeQuarters, nullptr, text, 3), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueLengthInsufficient, "valueLength");
	EXPECT_EQ(NURationalToStringA(&threeQuarters, nullptr, text, 4), 3);
	EXPECT_STREQ(text, "3/4");
}

TEST(VersionRange, TestsCompareVersionsAsUnsignedNumbers)
{
	const NVersionRange oneToTwo = Range(Version(1, 0), Version(2, 0));
	// 1.9 is 0x0109 and 1.10 is 0x010A, so 1.10 is the higher one. Compared as text or as decimal
	// fractions it would come first.
	EXPECT_TRUE(NVersionRangeContains(Range(Version(1, 9), Version(1, 10)), Version(1, 10)));
	EXPECT_FALSE(NVersionRangeContains(Range(Version(1, 0), Version(1, 9)), Version(1, 10)));
	// Both ends belong to the range.
	EXPECT_TRUE(NVersionRangeContains(oneToTwo, Version(2, 0)));
	EXPECT_FALSE(NVersionRangeContains(oneToTwo, Version(0, 255)));
	EXPECT_TRUE(NVersionRangeContainsRange(oneToTwo, Range(Version(1, 5), Version(2, 0))));
	EXPECT_FALSE(NVersionRangeContainsRange(oneToTwo, Range(Version(1, 5), Version(2, 1))));
	// Sharing the single version 2.0 is enough to intersect.
	EXPECT_TRUE(NVersionRangeIntersectsWith(oneToTwo, Range(Version(2, 0), Version(3, 0))));
	EXPECT_FALSE(NVersionRangeIntersectsWith(oneToTwo, Range(Version(3, 0), Version(4, 0))));

	// Ranges with nothing in common give 0.0 for both ends, the same value as a range that holds
	// only version 0.0.
	const NVersionRange none = NVersionRangeIntersect(oneToTwo, Range(Version(3, 0), Version(4, 0)));
	EXPECT_EQ(none.Lowest, 0);
	EXPECT_EQ(none.Highest, 0);
	// The result runs from the higher of the two lower ends to the lower of the two upper ends:
	// 1.5 and 2.0.
	const NVersionRange common = NVersionRangeIntersect(oneToTwo, Range(Version(1, 5), Version(3, 0)));
	EXPECT_EQ(common.Lowest, Version(1, 5));
	EXPECT_EQ(common.Highest, Version(2, 0));

	// The 32-bit image: lowest in the high half, highest in the low half.
	NVersionRange image = Range(Version(1, 2), Version(3, 4));
	NUInt32 bits;
	memcpy(&bits, &image, sizeof bits);
	// 1.2 is 0x0102 and 3.4 is 0x0304. Highest is the first member, so on a little-endian machine
	// it lands in the low half, and swapping the members would change this image.
	EXPECT_EQ(bits, 0x01020304u);
}

} // namespace ValueTextCases
