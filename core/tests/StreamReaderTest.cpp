/*
 * These tests pin down how a stream reader turns bytes into narrow and wide text: preamble
 * detection, line splitting, end-of-stream state, stream ownership and argument checks. Expected
 * text is either written out in the case or, for lines, computed by SplitLines, which shares no
 * code with the reader. The same bytes are read through a memory stream and through a
 * DribblingStream that hands out a few bytes per read, and both must give the same result. The
 * encoding is checked after reading, since a preamble found in the data can change it. Handles sit
 * in Object wrappers, so declaration order decides what is freed first.
 */
#include <NFileStream.h>
#include <NMemoryStream.h>
#include <NStreamReader.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "ReaderTestSupport.h"
#include "TextFileSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace StreamReaderCases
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
using KitTest::StreamReaderOver;
using KitTest::TextResult;

NEncoding EncodingOf(HNStreamReader hReader)
{
	// The seed is a value no case expects, so a getter that reports success without writing fails
	// the caller's comparison.
	NEncoding encoding = static_cast<NEncoding>(-1);
	EXPECT_EQ(NStreamReaderGetEncoding(hReader, &encoding), N_OK);
	return encoding;
}

NBool EndOfStream(HNStreamReader hReader)
{
	// A getter that left this untouched would give -1, which is nonzero and so trips every
	// EXPECT_FALSE on the result.
	NBool value = -1;
	EXPECT_EQ(NStreamReaderGetEndOfStream(hReader, &value), N_OK);
	return value;
}

// Lines split at CR, LF and CR LF, written independently of the readers.
std::vector<std::string> SplitLines(const std::string &text)
{
	// An empty line between two line ends is kept, while a line end at the very end adds no empty
	// line after it: "a\n\nb\n" gives "a", "" and "b".
	std::vector<std::string> lines;
	std::string line;
	for (size_t i = 0; i < text.size(); i++)
	{
		if (text[i] != '\r' && text[i] != '\n')
		{
			line += text[i];
			continue;
		}
		// Steps over the LF of a CR LF pair so that the pair ends one line, not two. With "\r\r\n"
		// the first CR ends a line by itself and the pair after it ends an empty one.
		if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
		lines.push_back(line);
		line.clear();
	}
	// Text after the last line end still counts as a line, so "a\nb" gives two.
	if (!line.empty()) lines.push_back(line);
	return lines;
}

TEST(StreamReaderTest, OwnPreambleIsSkipped)
{
	// The three preamble bytes are not counted in the result: "hi", CR LF and "you" make 2 + 2 + 3
	// = 7 units.
	Object reader = StreamReaderOver("\xEF\xBB\xBFhi\r\nyou");
	EXPECT_EQ(ReadToEndW(reader.get()), (TextResult<char16_t>{7, u"hi\r\nyou"}));
	EXPECT_EQ(EncodingOf(reader.get()), neUtf8);
}

TEST(StreamReaderTest, DetectionSwitchesToThePreamblesEncoding)
{
	struct Case
	{
		std::string bytes;
		NEncoding encoding;
	};
	// Lengths are explicit because the bytes contain zeros. The UTF-32 LE mark starts with the
	// UTF-16 LE mark FF FE, so the longer one has to win: taken as UTF-16 LE, the third case would
	// give five units, zeros included, instead of "hi".
	const Case cases[] = {
		{std::string("\xFF\xFEh\0i\0", 6), neUtf16LE},
		{std::string("\xFE\xFF\0h\0i", 6), neUtf16BE},
		{std::string("\xFF\xFE\0\0h\0\0\0i\0\0\0", 12), neUtf32LE},
		{"hi", neUtf8},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.encoding);
		Object reader = StreamReaderOver(c.bytes);
		EXPECT_EQ(ReadToEndW(reader.get()), (TextResult<char16_t>{2, u"hi"}));
		EXPECT_EQ(EncodingOf(reader.get()), c.encoding);
	}
}

TEST(StreamReaderTest, WithoutDetectionPreamblesOfOtherEncodingsAreText)
{
	// Each byte comes out as one sign-extended character: 0xEF is 239 - 256 = -17, 0xBB is -69 and
	// 0xBF is -65. The loop ends at -1, the value for the end of the text.
	Object codePage = StreamReaderOver("\xEF\xBB\xBF", neSystemCodePage, NFalse);
	std::vector<NInt> units;
	for (NInt value = 0; NTextReaderReadCharA(codePage.get(), &value) == N_OK && value != -1;) units.push_back(value);
	EXPECT_EQ(units, (std::vector<NInt>{-17, -69, -65}));

	// Read as big endian, the bytes FF FE form U+FFFE and 68 00 form U+6800, so the foreign mark
	// stays in the text as its first character.
	Object utf16 = StreamReaderOver(std::string("\xFF\xFEh\0", 4), neUtf16BE, NFalse);
	EXPECT_EQ(ReadToEndW(utf16.get()), (TextResult<char16_t>{2, u"\uFFFE\u6800"}));
	EXPECT_EQ(EncodingOf(utf16.get()), neUtf16BE);
}

// A text of 2000 bytes with something placed at a byte offset: the first
// piece ends after byte 1023.
std::string TextWith(const std::string &inserted, size_t at)
{
	std::string text;
	// Adds one character per step, so the text stops exactly at the offset and the inserted bytes
	// start there.
	for (size_t i = 0; text.size() < at; i++) text += i % 37 == 36 ? '\n' : static_cast<char>('a' + i % 26);
	text.resize(at);
	text += inserted;
	// CR LF adds two bytes in one step, so a text could end at 2001. The texts below all have 1025
	// bytes after the insertion, and the remaining 975 come out even, which gives 2000.
	for (size_t i = 0; text.size() < 2000; i++) text += i % 41 == 40 ? "\r\n" : std::string(1, 'A' + i % 26);
	return text;
}

TEST(StreamReaderTest, CharactersAndLineEndsCrossTheBuffersEdge)
{
	// The last text puts CR at 1022 and 1023 and LF at 1024: the first CR ends a line, and the
	// pair split by the edge ends one empty line. Were the pair not joined across the edge, a
	// second empty line would appear.
	const std::string texts[] = {
		TextWith("\xC3\xA9", 1023),          // two-byte character across the edge
		TextWith("\xE2\x82\xAC", 1022),      // three-byte character ending after it
		TextWith("\xF0\x9F\x98\x80", 1021),  // four-byte character (a surrogate pair wide)
		TextWith("\r\n", 1023),              // CR last of the first piece, LF first of the next
		TextWith("\r\r\n", 1022),
	};
	for (const std::string &text : texts)
	{
		// Bytes 1015 to 1029, the stretch around the edge, tell the texts apart in a failure
		// message.
		SCOPED_TRACE(text.substr(1015, 15));
		Object lines = StreamReaderOver(text);
		EXPECT_EQ(AllLines<char>(lines.get()), SplitLines(text));
		// The first reader has consumed its stream, so reading to the end needs a new one. The
		// narrow result counts bytes and keeps the line ends as they were.
		Object whole = StreamReaderOver(text);
		EXPECT_EQ(ReadToEndA(whole.get()), (TextResult<char>{static_cast<NResult>(text.size()), text}));
		for (size_t chunk : KitTest::DribbleChunks)
		{
			SCOPED_TRACE(chunk);
			// Small reads move the piece boundaries through the whole text, so characters and CR
			// LF pairs are split in many more places than at the one edge. The reader does not
			// take this stream over and is declared after it, so it is freed first.
			KitTest::DribblingStream stream(text, chunk);
			HNStreamReader hReader = nullptr;
			ASSERT_EQ(NStreamReaderCreate(stream.get(), NFalse, &hReader), N_OK);
			Object reader(hReader);
			EXPECT_EQ(AllLines<char>(hReader), SplitLines(text));
		}
	}
}

// The literal is split before "c" because a hex escape takes every hex digit that follows, and c
// is one. The result counts a, b, U+FEFF and c: four units.
TEST(StreamReaderTest, APreambleFurtherInIsText)
{
	// Two bytes in the first piece leave detection undecided; the U+FEFF that
	// follows them is a character of the text, not a preamble.
	KitTest::DribblingStream stream("ab\xEF\xBB\xBF" "c", 2);
	HNStreamReader hReader = nullptr;
	ASSERT_EQ(NStreamReaderCreate(stream.get(), NFalse, &hReader), N_OK);
	Object reader(hReader);
	EXPECT_EQ(ReadToEndW(hReader), (TextResult<char16_t>{4, u"ab\uFEFFc"}));
}

// The text a reader hands out, in each width, and the encoding it ends with.
struct Outcome
{
	TextResult<char> narrow;
	TextResult<char16_t> wide;
	NEncoding encoding;
	// Compares texts, result codes and encoding together, so a single EXPECT_EQ covers everything
	// a read size could change.
	bool operator==(const Outcome &) const = default;
};

// GoogleTest finds this through the argument's type and uses it in failure messages, where texts
// and their result codes are shown side by side.
void PrintTo(const Outcome &outcome, std::ostream *os)
{
	*os << "{narrow " << testing::PrintToString(outcome.narrow.text) << " (" << outcome.narrow.result << "), wide "
		<< testing::PrintToString(outcome.wide.text) << " (" << outcome.wide.result << "), encoding "
		<< outcome.encoding << "}";
}

// One input with its expected wide text. The narrow text has no expected value here: it is only
// compared between read sizes.
struct ReadSizeCase
{
	const char *name;
	std::string bytes;
	NEncoding encoding;
	NBool detect;
	TextResult<char16_t> wide; // what the memory stream gives
	// The encoding reported after reading, which differs from the given one when a mark in the
	// bytes switches the reader.
	NEncoding decoded;
};

// Reads the case's bytes to the end through a reader of their own: over a
// memory stream (which hands out all it has) for chunk 0, else over a stream
// handing out chunk bytes per read.
template <typename TChar>
TextResult<TChar> ReadWhole(const ReadSizeCase &c, size_t chunk, NEncoding *pEncoding)
{
	// Declared before the reader and outside the else block, because the reader borrows this
	// stream: it has to outlive the reader, and locals are destroyed in reverse order.
	std::optional<KitTest::DribblingStream> dribbling;
	Object reader;
	if (chunk == 0) reader = StreamReaderOver(c.bytes, c.encoding, c.detect);
	else
	{
		dribbling.emplace(c.bytes, chunk);
		HNStreamReader hReader = nullptr;
		EXPECT_EQ(NStreamReaderCreateEx(dribbling->get(), NFalse, c.encoding, c.detect, &hReader), N_OK);
		reader.reset(hReader);
	}
	TextResult<TChar> text;
	// Chosen at compile time, as the two functions return different TextResult types and only one
	// of them can be assigned for a given TChar.
	if constexpr (sizeof(TChar) == 1)
		text = ReadToEndA(reader.get());
	else
		text = ReadToEndW(reader.get());
	*pEncoding = EncodingOf(reader.get());
	return text;
}

// Reads the bytes twice with separate readers, since one pass uses a reader up. Both must end with
// the same encoding, and the one from the wide pass is kept.
Outcome OutcomeOf(const ReadSizeCase &c, size_t chunk)
{
	Outcome outcome;
	NEncoding narrowEncoding;
	outcome.narrow = ReadWhole<char>(c, chunk, &narrowEncoding);
	outcome.wide = ReadWhole<char16_t>(c, chunk, &outcome.encoding);
	EXPECT_EQ(narrowEncoding, outcome.encoding);
	return outcome;
}

TEST(StreamReaderTest, TextDoesNotDependOnTheReadSize)
{
	// What the UTF-16 LE case below gives after its mark: 00 00, 41 00 and 00 00 are three units.
	// Without the length the string would end at the first zero.
	const std::u16string nulAnul(u"\0A\0", 3);
	// A lone byte after a UTF-16 mark, or a cut-off mark such as EF BB, gives empty text and no
	// error. A reader made for UTF-16 LE takes FF FE as its own mark even when 00 00 follows, so
	// it does not switch to UTF-32 LE. Without detection FF FE is text: big endian it gives
	// U+FFFE, and 41 00 gives U+4100.
	const ReadSizeCase cases[] = {
		{"UTF-16 BE mark and a lone byte", std::string("\xFE\xFF\0", 3), neUtf8, NTrue, {0, u""}, neUtf16BE},
		{"the same from the code page", std::string("\xFE\xFF\0", 3), neSystemCodePage, NTrue, {0, u""}, neUtf16BE},
		{"UTF-16 LE mark", std::string("\xFF\xFE" "A\0B\0", 6), neUtf8, NTrue, {2, u"AB"}, neUtf16LE},
		{"UTF-16 LE mark alone", "\xFF\xFE", neUtf8, NTrue, {0, u""}, neUtf16LE},
		{"UTF-16 LE mark and a lone byte", std::string("\xFF\xFE\0", 3), neUtf8, NTrue, {0, u""}, neUtf16LE},
		{"UTF-32 LE mark", std::string("\xFF\xFE\0\0" "A\0\0\0", 8), neUtf8, NTrue, {1, u"A"}, neUtf32LE},
		{"UTF-32 LE mark alone", std::string("\xFF\xFE\0\0", 4), neUtf8, NTrue, {0, u""}, neUtf32LE},
		{"UTF-32 BE mark", std::string("\0\0\xFE\xFF\0\0\0A", 8), neUtf8, NTrue, {1, u"A"}, neUtf32BE},
		{"UTF-8 mark found from the code page", "\xEF\xBB\xBFhi", neSystemCodePage, NTrue, {2, u"hi"}, neUtf8},
		{"own mark before a longer one", std::string("\xFF\xFE\0\0" "A\0\0\0", 8), neUtf16LE, NTrue,
			{3, nulAnul}, neUtf16LE},
		{"start of the own mark only", "\xEF\xBB", neUtf8, NTrue, {0, u""}, neUtf8},
		{"no detection", std::string("\xFF\xFE" "A\0", 4), neUtf16BE, NFalse, {2, u"\uFFFE\u4100"}, neUtf16BE},
		{"one character", "a", neUtf8, NTrue, {1, u"a"}, neUtf8},
		{"two characters", "ab", neUtf8, NTrue, {2, u"ab"}, neUtf8},
		{"three characters", "abc", neUtf8, NTrue, {3, u"abc"}, neUtf8},
		{"nothing", "", neUtf8, NTrue, {0, u""}, neUtf8},
	};
	for (const ReadSizeCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		// The memory stream's outcome is checked against the written values first and then serves
		// as the reference for every chunk size, so a wrong table entry shows up apart from a
		// dependence on read size.
		const Outcome whole = OutcomeOf(c, 0);
		EXPECT_EQ(whole.wide, c.wide);
		EXPECT_EQ(whole.encoding, c.decoded);
		for (size_t chunk : KitTest::DribbleChunks)
		{
			SCOPED_TRACE(chunk);
			EXPECT_EQ(OutcomeOf(c, chunk), whole);
		}
	}
}

TEST(StreamReaderTest, EmptyStreamIsAtItsEndAfterTheFirstRead)
{
	// The end is only noticed by reading, so a new reader over nothing still says false. ReadLine
	// then gives no string at all, while ReadToEnd gives an empty one.
	Object reader = StreamReaderOver("");
	EXPECT_FALSE(EndOfStream(reader.get()));
	EXPECT_EQ(ReadLineA(reader.get()), (TextResult<char>{0, std::nullopt}));
	EXPECT_TRUE(EndOfStream(reader.get()));
	EXPECT_EQ(ReadToEndA(reader.get()), (TextResult<char>{0, ""}));

	// With text present the flag turns true as soon as the last character is taken, without
	// another read that finds nothing.
	Object text = StreamReaderOver("ab");
	NInt value = 0;
	EXPECT_EQ(NTextReaderReadCharW(text.get(), &value), N_OK);
	EXPECT_FALSE(EndOfStream(text.get()));
	EXPECT_EQ(NTextReaderReadCharW(text.get(), &value), N_OK);
	EXPECT_TRUE(EndOfStream(text.get()));
}

TEST(StreamReaderTest, CreationChecksItsArguments)
{
	Object stream = KitTest::MemoryStreamWith({});
	// The handle starts as a non-null junk value, so the null check below proves that a failed
	// create clears it.
	HNStreamReader hReader = reinterpret_cast<HNStreamReader>(&hReader);
	EXPECT_EQ(NStreamReaderCreateEx(nullptr, NFalse, neUtf8, NTrue, &hReader), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::HStreamIsNull, "hStream");
	EXPECT_EQ(hReader, nullptr);
	EXPECT_EQ(NStreamReaderCreateEx(stream.get(), NFalse, static_cast<NEncoding>(8), NTrue, &hReader),
		N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, M::EncodingIsInvalid, "encoding");
	EXPECT_EQ(NStreamReaderCreate(stream.get(), NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::PhReaderIsNull, "phReader");

	KitTest::TemporaryFolder folder;
	HNFileStream hWriteOnly = nullptr;
	ASSERT_EQ(NFileStreamCreateWithAccessA(folder.Path("w").c_str(), nfmCreate, nfaWrite, &hWriteOnly), N_OK);
	Object writeOnly(hWriteOnly);
	// The create asks for ownership but fails, so the stream must be left without an owner and is
	// still freed by writeOnly.
	EXPECT_EQ(NStreamReaderCreate(hWriteOnly, NTrue, &hReader), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, S::DoesNotSupportReading, nullptr);
	// Seeded non-null so that the getter has to write the null itself.
	HNObject hOwner = reinterpret_cast<HNObject>(&hOwner);
	EXPECT_EQ(NObjectGetOwner(hWriteOnly, &hOwner), N_OK);
	EXPECT_EQ(hOwner, nullptr);
}

TEST(StreamReaderTest, OwnershipOfTheStream)
{
	Object stream = KitTest::MemoryStreamWith({'x'});
	{
		// The inner block frees the borrowing reader while the stream is still in use outside it.
		HNStreamReader hBorrowing = nullptr;
		ASSERT_EQ(NStreamReaderCreate(stream.get(), NFalse, &hBorrowing), N_OK);
		Object borrowing(hBorrowing);
		HNStream hStream = nullptr;
		EXPECT_EQ(NStreamReaderGetStream(hBorrowing, &hStream), N_OK);
		EXPECT_EQ(hStream, stream.get());
	}
	// Succeeds only if the stream outlived the reader that borrowed it. It also puts the stream
	// back at its start for the read at the end.
	EXPECT_EQ(NStreamSetPosition(stream.get(), 0), N_OK);

	HNStreamReader hOwning = nullptr;
	ASSERT_EQ(NStreamReaderCreate(stream.get(), NTrue, &hOwning), N_OK);
	// The reader owns the stream from here on, so the wrapper gives it up to avoid a second free.
	// This follows the ASSERT because after a failed create the wrapper must still free it.
	HNStream hStream = stream.release();
	Object owning(hOwning);
	// A stream that has an owner cannot be taken by a second reader.
	HNStreamReader hSecond = nullptr;
	EXPECT_LT(NStreamReaderCreate(hStream, NTrue, &hSecond), 0);
	EXPECT_EQ(hSecond, nullptr);
	HNObject hOwner = nullptr;
	EXPECT_EQ(NObjectGetOwner(hStream, &hOwner), N_OK);
	// The refused create changed nothing: the first reader is still the owner and can still read
	// the stream.
	EXPECT_EQ(hOwner, hOwning);
	EXPECT_EQ(ReadToEndA(hOwning), (TextResult<char>{1, "x"}));
}

TEST(StreamReaderTest, GettersCheckTheirArguments)
{
	Object reader = StreamReaderOver("");
	EXPECT_EQ(NStreamReaderGetStream(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhValueIsNull, "phValue");
	EXPECT_EQ(NStreamReaderGetEncoding(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NStreamReaderGetEndOfStream(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	// A string reader is a valid object of another reader type, so the getter must refuse it by
	// type.
	Object strings = KitTest::StringReaderOver(std::string("x"));
	NEncoding encoding;
	EXPECT_EQ(NStreamReaderGetEncoding(strings.get(), &encoding), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, S::HReaderTypeIsNotExpected, "hReader");
	// Both arguments are null and the error names hReader, so the handle is tested before the
	// out-pointer.
	EXPECT_EQ(NStreamReaderGetEndOfStream(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::HReaderIsNull, "hReader");
}

TEST(StreamReaderTest, NullStreamReaderIsAlwaysAtTheEnd)
{
	HNStreamReader hNull = nullptr;
	// The handle is not put in an Object, so the test does not free it.
	ASSERT_EQ(NStreamReaderGetNull(&hNull), N_OK);
	ASSERT_NE(hNull, nullptr);
	EXPECT_FALSE(EndOfStream(hNull));
	EXPECT_EQ(ReadLineA(hNull), (TextResult<char>{0, std::nullopt}));
	EXPECT_EQ(ReadToEndW(hNull), (TextResult<char16_t>{0, std::nullopt}));
	// Still false after reads that found nothing, unlike the reader over an empty stream above,
	// whose flag turns true. ReadToEnd also differs: it gives no string here, not an empty one.
	EXPECT_FALSE(EndOfStream(hNull));
	HNStream hStream = reinterpret_cast<HNStream>(&hStream);
	EXPECT_EQ(NStreamReaderGetStream(hNull, &hStream), N_OK);
	EXPECT_EQ(hStream, nullptr);
	EXPECT_EQ(EncodingOf(hNull), neSystemCodePage);
	NAChar name[32];
	EXPECT_GT(NTypeGetNameA(hNull->hType, name, 32), 0);
	EXPECT_STREQ(name, "NNullStreamReader");
	EXPECT_EQ(NStreamReaderGetNull(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhValueIsNull, "phValue");
}

// The same text in files written by iconv, read back whole in both widths.
TEST(StreamReaderTest, FilesInEveryUnicodeFormWithAndWithoutPreamble)
{
	const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC\r\n\xF0\x9F\x98\x80 end\n";
	// The same text as above in 15 units, with the emoji as a surrogate pair. In UTF-8 it takes 20
	// bytes.
	const std::u16string wide = u"caf\u00E9 \u20AC\r\n\U0001F600 end\n";
	struct Case
	{
		const char *iconvEncoding;
		std::string bom;
		NEncoding given;   // the encoding the reader is made with
		NEncoding decoded; // the encoding it decodes in the end
	};
	// Without a BOM the reader has to be given the file's real encoding. The UTF-16 files with a
	// BOM and neUtf8 only decode if detection switches, and the last case checks that a reader
	// skips its own mark.
	const Case cases[] = {
		{"UTF-8", "", neUtf8, neUtf8},
		{"UTF-8", "\xEF\xBB\xBF", neUtf8, neUtf8},
		{"UTF-16LE", "", neUtf16LE, neUtf16LE},
		{"UTF-16LE", "\xFF\xFE", neUtf8, neUtf16LE},
		{"UTF-16BE", "", neUtf16BE, neUtf16BE},
		{"UTF-16BE", "\xFE\xFF", neUtf8, neUtf16BE},
		{"UTF-16BE", "\xFE\xFF", neUtf16BE, neUtf16BE},
	};
	KitTest::TemporaryFolder folder;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.iconvEncoding) + (c.bom.empty() ? "" : " with BOM"));
		const std::string path = folder.Path("text");
		KitTest::WriteWithIconv(path, utf8, c.iconvEncoding, c.bom);

		HNStreamReader hWide = nullptr;
		ASSERT_EQ(NStreamReaderCreateFromFileExA(path.c_str(), c.given, NTrue, &hWide), N_OK);
		Object wideReader(hWide);
		EXPECT_EQ(ReadToEndW(hWide), (TextResult<char16_t>{static_cast<NResult>(wide.size()), wide}));
		EXPECT_EQ(EncodingOf(hWide), c.decoded);

		HNStreamReader hNarrow = nullptr;
		// Opens the same file through the wide-path function. The narrow lines are UTF-8 whatever
		// the file's encoding, hence the comparison with the UTF-8 text.
		ASSERT_EQ(NStreamReaderCreateFromFileExW(KitTest::Widen16(path).c_str(), c.given, NTrue, &hNarrow), N_OK);
		Object narrowReader(hNarrow);
		EXPECT_EQ(AllLines<char>(hNarrow), SplitLines(utf8));
	}
}

TEST(StreamReaderTest, MissingFileFailsWithTheFileStreamsCode)
{
	KitTest::TemporaryFolder folder;
	HNStreamReader hReader = reinterpret_cast<HNStreamReader>(&hReader);
	EXPECT_EQ(NStreamReaderCreateFromFileA(folder.Path("missing").c_str(), &hReader), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(hReader, nullptr);
	// Set to junk again because the first call left it null, and the check after the second call
	// would otherwise prove nothing.
	hReader = reinterpret_cast<HNStreamReader>(&hReader);
	EXPECT_EQ(NStreamReaderCreateFromFileW(KitTest::Widen16(folder.Path("missing")).c_str(), &hReader),
		N_E_FILE_NOT_FOUND);
	EXPECT_EQ(hReader, nullptr);

	// A reader that cannot be made after the file opened closes the file again.
	KitTest::WriteWithIconv(folder.Path("there"), "x", "UTF-8");
	EXPECT_EQ(NStreamReaderCreateFromFileExA(folder.Path("there").c_str(), static_cast<NEncoding>(9), NTrue, &hReader),
		N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_EQ(hReader, nullptr);
}

}

} // namespace StreamReaderCases
