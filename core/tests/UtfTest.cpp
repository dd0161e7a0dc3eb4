/*
 * Checks the conversions between UTF-8 and UTF-16 and the functions that deliver converted text to
 * a caller. Single code points are decoded first, then whole strings with bad sequences replaced,
 * and the results are compared with Python's codecs. The TextOut tests hand producers such as
 * Converted and CopyOf to TextToDst, which fills a buffer of the caller's, or to TextToAllocated,
 * which allocates one. Conversions are called twice, first with a null destination to measure and
 * then to write, and both calls must give the same length.
 */
#include <KitPython.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NMemory.h>
#include <cstdio>
#include <string>
#include "text/TextOut.h"
#include "text/Utf.h"

namespace UtfCases
{

using namespace NText;

namespace
{

// Measures with a null destination, sizes the string to fit, then converts into it. A second count
// that differed would mean that the buffer had the wrong size.
std::u16string ToUtf16(const std::string &utf8)
{
	std::u16string wide(Utf8ToUtf16(utf8.data(), utf8.size(), nullptr), u'\0');
	EXPECT_EQ(wide.size(), Utf8ToUtf16(utf8.data(), utf8.size(), wide.data()));
	return wide;
}

std::string ToUtf8(const std::u16string &wide)
{
	std::string utf8(Utf16ToUtf8(wide.data(), wide.size(), nullptr), '\0');
	EXPECT_EQ(utf8.size(), Utf16ToUtf8(wide.data(), wide.size(), utf8.data()));
	return utf8;
}

TEST(UtfTest, DecodesUtf8ByTheLeadByte)
{
	struct Case
	{
		std::string bytes;
		UtfStatus status;
		char32_t value;
		NUInt8 length, expected;
	};
	// expected is the length announced by the lead byte, and 1 when the byte can't lead. For bad
	// input, length counts the bytes that were still acceptable, but at least 1: F0 9F 98 followed
	// by a letter gives 3 of 4. Input that merely ends too soon is Incomplete, because more bytes
	// could still complete it.
	const Case cases[] = {
		{"A", UtfStatus::Ok, U'A', 1, 1},
		{"\xC3\xA9", UtfStatus::Ok, 0xE9, 2, 2},
		{"\xE2\x82\xAC", UtfStatus::Ok, 0x20AC, 3, 3},
		{"\xF0\x9F\x98\x80", UtfStatus::Ok, 0x1F600, 4, 4},
		// Overlong forms, encoded surrogates and values past U+10FFFF are refused at
		// the first byte that makes them so.
		{"\xC0\x80", UtfStatus::Invalid, 0, 1, 2},
		{"\xE0\x80\x80", UtfStatus::Invalid, 0, 1, 3},
		{"\xED\xA0\x80", UtfStatus::Invalid, 0, 1, 3},
		{"\xF4\x90\x80\x80", UtfStatus::Invalid, 0, 1, 4},
		{"\xF7\xBF\xBF\xBF", UtfStatus::Invalid, 0, 1, 4},
		{"\xE2\x82", UtfStatus::Incomplete, 0, 2, 3},
		{"\xF0", UtfStatus::Incomplete, 0, 1, 4},
		{"\xE2" "A", UtfStatus::Invalid, 0, 1, 3},
		{"\xF0\x9F\x98" "A", UtfStatus::Invalid, 0, 3, 4},
		{"\x80", UtfStatus::Invalid, 0, 1, 1},
		{"\xF8\x80\x80\x80\x80", UtfStatus::Invalid, 0, 1, 1},
	};
	for (const Case &c : cases)
	{
		const UtfDecoded decoded = DecodeUtf8(c.bytes.data(), c.bytes.size());
		SCOPED_TRACE(testing::Message() << "first byte " << int(static_cast<unsigned char>(c.bytes[0])));
		EXPECT_EQ(c.status, decoded.status);
		if (c.status == UtfStatus::Ok)
		{
			EXPECT_EQ(c.value, decoded.value);
		}
		EXPECT_EQ(c.length, decoded.length);
		EXPECT_EQ(c.expected, decoded.expected);
	}
}

TEST(UtfTest, DecodesUtf16SurrogatePairs)
{
	const char16_t pair[] = {0xD83D, 0xDE00};
	// The pair carries ten bits in each half: 0x3D shifted left by 10 is 0xF400, plus 0x200 and
	// 0x10000 gives 0x1F600.
	EXPECT_EQ(0x1F600u, DecodeUtf16(pair, 2).value);
	EXPECT_EQ(2, DecodeUtf16(pair, 2).length);
	EXPECT_EQ(UtfStatus::Incomplete, DecodeUtf16(pair, 1).status);
	const char16_t lowFirst[] = {0xDC00, 0xD800};
	EXPECT_EQ(UtfStatus::Invalid, DecodeUtf16(lowFirst, 2).status);
	const char16_t highThenLetter[] = {0xD800, u'A'};
	EXPECT_EQ(UtfStatus::Invalid, DecodeUtf16(highThenLetter, 2).status);
	// Only the lone surrogate is used up, so the letter after it is decoded next and not lost.
	EXPECT_EQ(1, DecodeUtf16(highThenLetter, 2).length);
	// The first value above the surrogate range, which stands for itself.
	const char16_t privateUse[] = {0xE000};
	EXPECT_EQ(0xE000u, DecodeUtf16(privateUse, 1).value);
}

TEST(UtfTest, ConversionsReplaceBadSequences)
{
	// The literal is split because a hex escape takes in all hex digits that follow, and b is one.
	EXPECT_EQ(u"a\uFFFDb", ToUtf16("a\x80" "b"));
	// A cut-off sequence gives one replacement for both of its bytes, while the four bytes of F7
	// BF BF BF are refused one at a time and give four.
	EXPECT_EQ(u"a\uFFFD", ToUtf16("a\xE2\x82"));
	EXPECT_EQ(u"\uFFFDA", ToUtf16("\xE2" "A"));
	EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD\uFFFD", ToUtf16("\xF7\xBF\xBF\xBF")) << "beyond U+10FFFF";
	EXPECT_EQ(u"\uFFFD\uFFFD", ToUtf16("\xC0\xAF")) << "overlong";
	EXPECT_EQ("a\xEF\xBF\xBD" "b", ToUtf8(std::u16string{u'a', char16_t(0xDC00), u'b'}));
	EXPECT_EQ("\xEF\xBF\xBD", ToUtf8(std::u16string{char16_t(0xD800)}));
}

// The conversions agree with Python's codecs on text from every UTF-8 length.
TEST(UtfTest, ConversionsAgreeWithPython)
{
	// Takes in both sides of each step in UTF-8 length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
	// 0x10000, up to the last code point.
	const std::string codePoints = "0x41,0x7F,0x80,0xE9,0x7FF,0x800,0x20AC,0xFFFD,0xFFFF,0x10000,0x1F600,0x10FFFF";
	const KitTest::PythonOutput output = KitTest::RunPython("import sys\ns = ''.join(chr(c) for c in [" + codePoints +
		"])\nprint(s.encode('utf-8').hex() + ' ' + s.encode('utf-16-le').hex())\n");
	ASSERT_TRUE(output.succeeded && !output.lines.empty()) << "python3 must run";
	const std::string &text = output.lines[0];
	const size_t space = text.find(' ');
	ASSERT_NE(std::string::npos, space);
	auto fromHex = [](const std::string &hex) {
		std::string bytes;
		for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
		return bytes;
	};
	const std::string utf8 = fromHex(text.substr(0, space));
	const std::string utf16Bytes = fromHex(text.substr(space + 1));
	std::u16string utf16;
	// Joins the bytes low one first, as utf-16-le wrote them. The casts to unsigned char keep
	// bytes above 0x7F from being sign-extended into the other half.
	for (size_t i = 0; i + 1 < utf16Bytes.size(); i += 2)
		utf16 += static_cast<char16_t>(static_cast<unsigned char>(utf16Bytes[i]) | static_cast<unsigned char>(utf16Bytes[i + 1]) << 8);
	EXPECT_EQ(utf16, ToUtf16(utf8));
	EXPECT_EQ(utf8, ToUtf8(utf16));
}

class TextOutTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		NErrorClear();
	}
};

TEST_F(TextOutTest, CallerBufferMeasuresAndNeedsRoomForTheTerminator)
{
	char buffer[6] = "xxxxx";
	// The four UTF-16 units become 5 bytes, since U+00E9 takes two. With a terminator the buffer
	// must hold 6, so 5 is refused below and the buffer stays untouched.
	EXPECT_EQ(5, TextToDst<char>(Converted<char>(u"h\u00E9ll", 4), nullptr, 0, true, "valueLength is insufficient"));
	EXPECT_EQ(N_E_ARGUMENT, TextToDst<char>(Converted<char>(u"h\u00E9ll", 4), buffer, 5, true, "valueLength is insufficient",
		"valueLength"));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "valueLength is insufficient", "valueLength");
	EXPECT_STREQ("xxxxx", buffer);
	EXPECT_EQ(5, TextToDst<char>(Converted<char>(u"h\u00E9ll", 4), buffer, 6, true, "valueLength is insufficient"));
	EXPECT_STREQ("h\xC3\xA9ll", buffer);
	// Without a terminator the 5 bytes fit exactly, and the check has to compare by length.
	EXPECT_EQ(5, TextToDst<char>(CopyOf("abcde", 5), buffer, 5, false, "dstLength is insufficient"));
	EXPECT_EQ(0, std::string(buffer, 5).compare("abcde"));
}

TEST_F(TextOutTest, AllocatedTextHasExactlyTheNeededSize)
{
	NChar *szText = nullptr;
	EXPECT_EQ(3, TextToAllocated<NChar>(Converted<NChar>("a\xE2\x82\xAC" "b", 5), &szText, true));
	EXPECT_EQ(u"a\u20ACb", std::u16string(szText));
	NFree(szText);

	// Even an empty text must replace this made-up pointer, or NFree would be given address 1.
	char *text = reinterpret_cast<char *>(1);
	EXPECT_EQ(0, TextToAllocated<char>(CopyOf("", 0), &text, false));
	NFree(text);

	// Makes the next allocation fail. szText still holds the freed address, so the null expected
	// below must be written by the failing call.
	auto failure = KitTest::AllocationFailure::After(0);
	EXPECT_EQ(N_E_OUT_OF_MEMORY, TextToAllocated<NChar>(Converted<NChar>("abc", 3), &szText, true));
	EXPECT_EQ(nullptr, szText);
}

TEST_F(TextOutTest, TextsStayBelowTheirLimits)
{
	// Makes a producer that only claims a length and writes nothing, so the limits can be tested
	// without gigabytes of text.
	auto ofLength = [](NSSizeType length) {
		return [length](auto *) noexcept -> NSSizeType { return length; };
	};
	char *text = nullptr;
	NChar *szText = nullptr;
	EXPECT_EQ(N_E_OVERFLOW, TextToAllocated<char>(ofLength(0x7FFFFFFF), &text, false));
	EXPECT_LAST_ERROR(N_E_OVERFLOW, KitMessages::Overflow, nullptr);
	EXPECT_EQ(N_E_OVERFLOW, TextToDst<NChar>(ofLength(0x3FFFFFFF), szText, 0, true, "unused"));
	// With the terminator this length takes 0x7FFFFFFE bytes. One unit more would take 0x80000000,
	// past the largest signed 32-bit value.
	EXPECT_EQ(0x3FFFFFFE, TextToDst<NChar>(ofLength(0x3FFFFFFE), szText, 0, true, "unused"));
	EXPECT_EQ(N_E_IO, TextToDst<char>(ofLength(N_E_IO), text, 0, true, "unused")) << "producer failures pass through";
}

}

} // namespace UtfCases
