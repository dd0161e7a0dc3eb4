/*
 * Checks the text reader API through its handles: characters, blocks, lines and the whole rest, in
 * narrow and wide form. The shared behaviour is written once as parameterized tests that run over
 * a string reader and a stream reader, both made from the same UTF-8 text. Separate tests cover
 * argument checks, the null reader and how string readers treat the caller's array. A reader keeps
 * the character width of its first successful read, so tests that need both widths make a second
 * reader, except on the null reader, which accepts either.
 */
#include <NMemoryStream.h>
#include <NTextReaders.h>
#include <NStreamReader.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "ReaderTestSupport.h"

#include <string>
#include <vector>

namespace TextReaderCases
{

namespace {

namespace M = KitMessages::Readers;
namespace S = KitMessages::Streams;
using KitTest::AllLines;
using KitTest::Object;
using KitTest::ReadLineA;
using KitTest::ReadLineW;
using KitTest::ReadToEndA;
using KitTest::ReadToEndW;
using KitTest::TextResult;

// The behaviour every reader with characters shares, over the string reader
// and the stream reader alike; each is made from UTF-8 text.
struct ReaderKind
{
	const char *name;
	// Returns the owner of a new reader placed at the start of the text; captureless lambdas
	// convert to this plain pointer.
	Object (*make)(const std::string &utf8);
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ReaderKind &c, std::ostream *os)
{
	*os << c.name;
}

const ReaderKind readerKinds[] = {
	{"StringReader", [](const std::string &utf8) { return KitTest::StringReaderOver(utf8); }},
	{"StreamReader", [](const std::string &utf8) { return KitTest::StreamReaderOver(utf8); }},
};

class CharacterReaderTest : public ::testing::TestWithParam<ReaderKind>
{
protected:
	Object Make(const std::string &utf8) { return GetParam().make(utf8); }
};

// Turns each byte into one code unit, which is right for ASCII only; UTF-8 sequences would come
// out as several wrong units.
std::u16string Wide(const std::string &ascii)
{
	return std::u16string(ascii.begin(), ascii.end());
}

struct LinesCase
{
	std::string text;
	std::vector<std::string> lines;
};

TEST_P(CharacterReaderTest, LinesEndAtCrLfAndCrLf)
{
	// A CR directly followed by LF is one line end, any other CR or LF is its own. So "\r\r\n\n"
	// splits into CR, CRLF, LF and gives three empty lines, while "\n\r" gives two. A line end
	// that closes the text opens no further line, and empty text has no lines at all.
	const LinesCase cases[] = {
		{"a\r\nb\rc", {"a", "b", "c"}},
		{"a\n\nb\n", {"a", "", "b"}},
		{"\n\r", {"", ""}},
		{"\r\n", {""}},
		{"\r\r\n\n", {"", "", ""}},
		{"last", {"last"}},
		{"", {}},
	};
	for (const LinesCase &c : cases)
	{
		SCOPED_TRACE(testing::PrintToString(c.text));
		Object narrow = Make(c.text);
		EXPECT_EQ(AllLines<char>(narrow.get()), c.lines);
		std::vector<std::u16string> wideLines;
		for (const std::string &line : c.lines) wideLines.push_back(Wide(line));
		// A fresh reader is needed here: the narrow one is both exhausted and bound to narrow
		// reads.
		Object wide = Make(c.text);
		EXPECT_EQ(AllLines<char16_t>(wide.get()), wideLines);
	}
}

// The result counts the line's characters without its line end. At the end the result is 0 as for
// an empty line, so only the null text tells the two apart; the second call there shows that the
// end is stable.
TEST_P(CharacterReaderTest, ReadLineResultsAreLineLengthsAndNullAtTheEnd)
{
	Object reader = Make("a\r\nb\rc");
	for (const char *line : {"a", "b", "c"})
		EXPECT_EQ(ReadLineA(reader.get()), (TextResult<char>{1, std::string(line)}));
	EXPECT_EQ(ReadLineA(reader.get()), (TextResult<char>{0, std::nullopt}));
	EXPECT_EQ(ReadLineA(reader.get()), (TextResult<char>{0, std::nullopt}));
}

// Unlike ReadLine, ReadToEnd at the end gives an empty string and not null. Reading a character
// afterwards still succeeds and reports the end as -1 in the value, not as an error code.
TEST_P(CharacterReaderTest, ReadToEndTwiceGivesTheRestThenAnEmptyString)
{
	Object reader = Make("ab");
	EXPECT_EQ(ReadToEndA(reader.get()), (TextResult<char>{2, "ab"}));
	EXPECT_EQ(ReadToEndA(reader.get()), (TextResult<char>{0, ""}));
	NInt value = 0;
	EXPECT_EQ(NTextReaderReadCharA(reader.get(), &value), N_OK);
	EXPECT_EQ(value, -1);

	Object wide = Make("x\ny");
	EXPECT_EQ(ReadLineW(wide.get()), (TextResult<char16_t>{1, u"x"}));
	EXPECT_EQ(ReadToEndW(wide.get()), (TextResult<char16_t>{1, u"y"}));
	EXPECT_EQ(ReadToEndW(wide.get()), (TextResult<char16_t>{0, u""}));
}

TEST_P(CharacterReaderTest, PeekLeavesTheCharacterAndReadTakesIt)
{
	Object reader = Make("xy");
	NInt value = 0;
	// The second peek would give 'y' if the first had consumed anything.
	for (int i = 0; i < 2; i++)
	{
		EXPECT_EQ(NTextReaderPeekCharW(reader.get(), &value), N_OK);
		EXPECT_EQ(value, 'x');
	}
	EXPECT_EQ(NTextReaderReadCharW(reader.get(), &value), N_OK);
	EXPECT_EQ(value, 'x');
	EXPECT_EQ(NTextReaderReadCharW(reader.get(), &value), N_OK);
	EXPECT_EQ(value, 'y');
	EXPECT_EQ(NTextReaderPeekCharW(reader.get(), &value), N_OK);
	EXPECT_EQ(value, -1);
	EXPECT_EQ(NTextReaderReadCharW(reader.get(), &value), N_OK);
	EXPECT_EQ(value, -1);
}

// Narrow reads pass on UTF-8 bytes as signed values: 0xC3 is 195, and 195 - 256 = -61. The byte
// 0xFF, which would look like the end mark -1, never occurs in UTF-8. Wide units stay unsigned, so
// U+FFFF arrives as 65535 and is also distinct from -1.
TEST_P(CharacterReaderTest, NarrowCharactersAreSignedCodeUnitsAndWideOnesUnsigned)
{
	Object narrow = Make("\xC3\xA9\xEF\xBF\xBF");
	std::vector<NInt> units;
	for (NInt value = 0; NTextReaderReadCharA(narrow.get(), &value) == N_OK && value != -1;) units.push_back(value);
	EXPECT_EQ(units, (std::vector<NInt>{-61, -87, -17, -65, -65}));

	Object wide = Make("\xC3\xA9\xEF\xBF\xBF");
	NInt value = 0;
	EXPECT_EQ(NTextReaderReadCharW(wide.get(), &value), N_OK);
	EXPECT_EQ(value, 0xE9);
	EXPECT_EQ(NTextReaderReadCharW(wide.get(), &value), N_OK);
	EXPECT_EQ(value, 0xFFFF);
}

// A count of 0 succeeds and consumes nothing. Asking for 8 with two characters left gives those
// two, and the next call reports 0 for the end; a negative count is refused.
TEST_P(CharacterReaderTest, ReadCopiesUpToCountCharacters)
{
	Object reader = Make("abcde");
	NAChar buffer[8] = {};
	NInt read = -1;
	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, 0, &read), N_OK);
	EXPECT_EQ(read, 0);
	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, 3, &read), N_OK);
	EXPECT_EQ(std::string(buffer, read), "abc");
	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, 8, &read), N_OK);
	EXPECT_EQ(std::string(buffer, read), "de");
	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, 8, &read), N_OK);
	EXPECT_EQ(read, 0);

	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, -1, &read), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::CountIsLessThanOne, "count");
}

TEST_P(CharacterReaderTest, TheFirstReadFixesTheWidth)
{
	Object reader = Make("abc\ndef");
	NInt value = 0;
	EXPECT_EQ(NTextReaderReadCharA(reader.get(), &value), N_OK);
	EXPECT_EQ(value, 'a');

	NWChar wideBuffer[4];
	NWChar *wideText = nullptr;
	NInt read = 0;
	// The calls run while this list is built, in the order written, since braced initializers are
	// evaluated left to right. The loop only compares the stored results, and the error checked
	// after it comes from ReadToEndW.
	const std::vector<std::pair<const char *, NResult>> wideOperations = {
		{"PeekCharW", NTextReaderPeekCharW(reader.get(), &value)},
		{"ReadCharW", NTextReaderReadCharW(reader.get(), &value)},
		{"ReadW", NTextReaderReadW(reader.get(), wideBuffer, 4, &read)},
		{"ReadLineW", NTextReaderReadLineW(reader.get(), &wideText)},
		{"ReadToEndW", NTextReaderReadToEndW(reader.get(), &wideText)},
	};
	for (const auto &[name, result] : wideOperations)
		EXPECT_EQ(result, N_E_INVALID_OPERATION) << name;
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::ReadingStartedInOtherFormat, nullptr);
	EXPECT_EQ(wideText, nullptr);

	// The refused wide calls took nothing: after 'a' the line still holds "bc".
	EXPECT_EQ(ReadLineA(reader.get()), (TextResult<char>{2, "bc"}));
	EXPECT_EQ(ReadToEndA(reader.get()), (TextResult<char>{3, "def"}));

	Object wide = Make("z");
	// A peek alone is enough to fix the width, though it consumes no character.
	EXPECT_EQ(NTextReaderPeekCharW(wide.get(), &value), N_OK);
	EXPECT_EQ(NTextReaderPeekCharA(wide.get(), &value), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::ReadingStartedInOtherFormat, nullptr);
}

// The short first line comes before two of 5000 characters, so growth is also checked on a reader
// already in use, once with a line end and once at the end of the text.
TEST_P(CharacterReaderTest, LongLinesGrowPastTheFirstRoom)
{
	const std::string longLine(5000, 'q');
	Object reader = Make("s\n" + longLine + "\r\n" + longLine);
	EXPECT_EQ(AllLines<char>(reader.get()), (std::vector<std::string>{"s", longLine, longLine}));
}

TEST_P(CharacterReaderTest, AnExhaustedHeapFailsTheReadAndTheReaderGoesOn)
{
	Object reader = Make("line one\nline two");
	{
		// Lives only to the end of this block, so that the reads below can allocate again.
		auto failure = KitTest::AllocationFailure::After(0);
		NAChar *line = nullptr;
		EXPECT_EQ(NTextReaderReadLineA(reader.get(), &line), N_E_OUT_OF_MEMORY);
		EXPECT_EQ(line, nullptr);
	}
	const std::vector<std::string> rest = AllLines<char>(reader.get());
	ASSERT_FALSE(rest.empty());
	// Only the last line is compared; whether "line one" is still delivered after the failed read
	// is left open.
	EXPECT_EQ(rest.back(), "line two");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CharacterReaderTest, ::testing::ValuesIn(readerKinds),
	[](const ::testing::TestParamInfo<ReaderKind> &info) { return std::string(info.param.name); });

TEST(TextReaderTest, HandleApiChecksItsArguments)
{
	Object reader = KitTest::StringReaderOver(std::string("x"));
	NInt value = 0;
	NAChar buffer[2];
	NAChar *text = nullptr;

	EXPECT_EQ(NTextReaderReadLineA(nullptr, &text), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::HReaderIsNull, "hReader");
	// A valid object of another type, to show that the handle's type is checked as well as null.
	Object stream = KitTest::MemoryStreamWith({});
	EXPECT_EQ(NTextReaderReadLineA(stream.get(), &text), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, S::HReaderTypeIsNotExpected, "hReader");

	EXPECT_EQ(NTextReaderPeekCharA(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NTextReaderReadCharW(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NTextReaderReadA(reader.get(), nullptr, 1, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::SzBufferIsNull, "szBuffer");
	EXPECT_EQ(NTextReaderReadA(reader.get(), buffer, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PCharsReadIsNull, "pCharsRead");
	EXPECT_EQ(NTextReaderReadToEndW(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PszValueIsNull, "pszValue");

	// Failed checks leave the reader as it was, width included.
	EXPECT_EQ(ReadToEndW(reader.get()), (TextResult<char16_t>{1, u"x"}));
}

// Both requests give the same handle, and the test does not wrap it in an owning Object as it does
// the readers it creates. ReadToEnd gives null text here, where the other readers give an empty
// string at their end.
TEST(TextReaderTest, NullTextReaderIsAlwaysAtTheEnd)
{
	HNTextReader hNull = nullptr;
	ASSERT_EQ(NTextReaderGetNull(&hNull), N_OK);
	ASSERT_NE(hNull, nullptr);
	HNTextReader hAgain = nullptr;
	EXPECT_EQ(NTextReaderGetNull(&hAgain), N_OK);
	EXPECT_EQ(hAgain, hNull);
	NAChar name[32];
	EXPECT_GT(NTypeGetNameA(hNull->hType, name, 32), 0);
	EXPECT_STREQ(name, "NNullTextReader");

	EXPECT_EQ(ReadLineA(hNull), (TextResult<char>{0, std::nullopt}));
	EXPECT_EQ(ReadToEndW(hNull), (TextResult<char16_t>{0, std::nullopt}));
	NInt value = 0;
	EXPECT_EQ(NTextReaderPeekCharW(hNull, &value), N_OK);
	EXPECT_EQ(value, -1);
	// Both widths work on it: it has none.
	EXPECT_EQ(NTextReaderReadCharA(hNull, &value), N_OK);
	EXPECT_EQ(value, -1);
	NWChar buffer[4];
	NInt read = -1;
	EXPECT_EQ(NTextReaderReadW(hNull, buffer, 4, &read), N_OK);
	EXPECT_EQ(read, 0);

	EXPECT_EQ(NTextReaderGetNull(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhValueIsNull, "phValue");
}

TEST(StringReaderTest, CreationChecksItsArgumentsAndLeavesTheOutHandleNull)
{
	// Starts as a non-null junk value, so finding null after the failed call proves that the call
	// wrote it. The null array is refused even with length 0.
	HNStringReader hReader = reinterpret_cast<HNStringReader>(&hReader);
	EXPECT_EQ(NStringReaderCreateA(nullptr, 0, NFalse, &hReader), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::ArValuesIsNull, "arValues");
	EXPECT_EQ(hReader, nullptr);
	EXPECT_EQ(NStringReaderCreateW(u"x", 2, NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::PhReaderIsNull, "phReader");
}

TEST(StringReaderTest, WideArraysAreMeasuredInBytesOrEndAtTheirZero)
{
	const NWChar text[] = u"one\r\ntwo\0three";
	struct Case
	{
		NInt valueLength;
		std::vector<std::u16string> lines;
	};
	// A length of -1 stops at the first zero, before "three". Otherwise the length is in bytes: 6
	// bytes are three two-byte units, "one". The last case takes the array without its closing
	// zero, so the inner zero is ordinary text; its line needs the explicit length 9 (3 + 1 + 5),
	// as the string would otherwise end at that zero.
	const Case cases[] = {
		{-1, {u"one", u"two"}},
		{6, {u"one"}},
		{static_cast<NInt>(sizeof(text) - 2), {u"one", std::u16string(u"two\0three", 9)}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.valueLength);
		HNStringReader hReader = nullptr;
		ASSERT_EQ(NStringReaderCreateW(text, c.valueLength, NFalse, &hReader), N_OK);
		Object reader(hReader);
		EXPECT_EQ(AllLines<char16_t>(hReader), c.lines);
	}

	// A wide array read narrow comes out in UTF-8.
	HNStringReader hReader = nullptr;
	// Four wide units become five bytes, because U+00E9 takes two in UTF-8.
	ASSERT_EQ(NStringReaderCreateW(u"caf\u00E9", -1, NFalse, &hReader), N_OK);
	Object reader(hReader);
	EXPECT_EQ(ReadToEndA(hReader), (TextResult<char>{5, "caf\xC3\xA9"}));
}

// The change to 'B' made after creation shows up, so the reader still refers to the caller's
// array, which must stay valid until the first read. The later change to 'E' has no effect, as the
// whole text has been delivered by then.
TEST(StringReaderTest, TheArrayIsDecodedAtTheFirstRead)
{
	char text[] = "before";
	HNStringReader hReader = nullptr;
	ASSERT_EQ(NStringReaderCreateA(text, -1, NFalse, &hReader), N_OK);
	Object reader(hReader);
	text[0] = 'B';
	EXPECT_EQ(ReadToEndA(hReader), (TextResult<char>{6, "Before"}));
	text[1] = 'E';
	EXPECT_EQ(ReadToEndA(hReader), (TextResult<char>{0, ""}));
}

}

} // namespace TextReaderCases
