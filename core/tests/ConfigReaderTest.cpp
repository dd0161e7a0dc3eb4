/*
 * Checks a reader that turns a configuration text into a series of items: section start, key and
 * value, section end, and the end. Each read moves to the next item, and the getters then answer
 * for that item, so the helpers read first and collect the texts straight afterwards. Most tests
 * put a text in a memory stream and compare the whole list of items with an expected one. Others
 * cover name comparison, typed values, argument checks and files in several Unicode encodings.
 */
#include <NConfigReader.h>
#include <NMemory.h>
#include <NMemoryStream.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "ReaderTestSupport.h"
#include "TextFileSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ConfigReaderCases
{

namespace {

namespace M = KitMessages::Readers;
namespace S = KitMessages::Streams;
using KitTest::Object;

// One reported item: its state with the section, key and value then current.
struct Item
{
	// The three texts are read through the getters at the moment this state is current, since the
	// next read replaces them.
	NConfigReaderState state;
	std::string section;
	std::string key;
	std::string value;
	// Lets whole lists of items be compared in one expectation.
	bool operator==(const Item &) const = default;
};

void PrintTo(const Item &item, std::ostream *os)
{
	*os << "{" << item.state << ", \"" << item.section << "\", \"" << item.key << "\", \"" << item.value << "\"}";
}

// Uses the two-step protocol of the getters: a call without a buffer gives the length, and a
// second one copies into a buffer with room for the terminator. Both have to report the same
// length, and the terminator is cut off at the end.
std::string Text(NInt (*get)(HNConfigReader, NAChar *, NInt), HNConfigReader hReader)
{
	const NInt length = get(hReader, nullptr, 0);
	EXPECT_GE(length, 0);
	std::string text(static_cast<size_t>(length) + 1, '\0');
	EXPECT_EQ(get(hReader, text.data(), length + 1), length);
	text.resize(static_cast<size_t>(length));
	return text;
}

Item Current(HNConfigReader hReader, NConfigReaderState state)
{
	return {state, Text(NConfigReaderGetSectionA, hReader), Text(NConfigReaderGetKeyA, hReader),
		Text(NConfigReaderGetValueA, hReader)};
}

// Makes a reader that owns its stream, so the caller has one object to keep and free.
Object ConfigOver(const std::string &bytes)
{
	Object stream = KitTest::MemoryStreamWith(KitTest::Bytes(bytes.begin(), bytes.end()));
	HNConfigReader hReader = nullptr;
	EXPECT_EQ(NConfigReaderCreate(stream.get(), NTrue, &hReader), N_OK);
	// The reader frees the stream from here on; without the release it would be freed twice.
	stream.release();
	return Object(hReader);
}

// Every item up to the first state 4 (included).
std::vector<Item> Items(HNConfigReader hReader)
{
	std::vector<Item> items;
	// The limit keeps a reader that doesn't reach the end from hanging the test; the list then
	// simply fails to match.
	for (int i = 0; i < 100; i++)
	{
		// Not a valid state, so a read that leaves the output alone shows up in the list.
		NConfigReaderState state = static_cast<NConfigReaderState>(-1);
		EXPECT_EQ(NConfigReaderRead(hReader, &state), N_OK);
		items.push_back(Current(hReader, state));
		if (state == ncrsEnd) break;
	}
	return items;
}

TEST(ConfigReaderTest, SectionsStartAndEndAroundTheirPairs)
{
	// No text closes a section. Its end is reported when the next header or the end of the text is
	// met, still under the old name, and key and value are empty by then.
	Object reader = ConfigOver("[A]\nx=1\n[B]\ny = 2\n");
	EXPECT_EQ(Items(reader.get()), (std::vector<Item>{
		{ncrsSectionStart, "A", "", ""},
		{ncrsKeyValue, "A", "x", "1"},
		{ncrsSectionEnd, "A", "", ""},
		{ncrsSectionStart, "B", "", ""},
		{ncrsKeyValue, "B", "y", "2"},
		{ncrsSectionEnd, "B", "", ""},
		{ncrsEnd, "", "", ""},
	}));
	// Reading on past the end is allowed and gives the same state again.
	for (int i = 0; i < 2; i++)
	{
		NConfigReaderState state = ncrsKeyValue;
		EXPECT_EQ(NConfigReaderRead(reader.get(), &state), N_OK);
		EXPECT_EQ(state, ncrsEnd);
	}
}

TEST(ConfigReaderTest, LinesAreSplitCommentedAndTrimmed)
{
	struct Case
	{
		std::string line;
		std::vector<Item> items; // before the end's states 3 and 4
	};
	// A pair splits at the last equals sign, which outranks brackets: "[a=b]" is the key "[a" with
	// the value "b]". A section name runs from the last opening to the last closing bracket, so
	// "[outer [inner] ]" gives "inner]" after trimming. A '#' or ';' cuts off the rest of the
	// line, even inside a word. Control characters are trimmed from the ends like spaces, while
	// UTF-8 bytes above 0x7F stay.
	const Case cases[] = {
		{"key = a=b", {{ncrsKeyValue, "", "key = a", "b"}}},
		{"name = value ; note", {{ncrsKeyValue, "", "name", "value"}}},
		{"name = va#lue", {{ncrsKeyValue, "", "name", "va"}}},
		{"# name = value", {}},
		{"; name = value", {}},
		{"[ Camera ]", {{ncrsSectionStart, "Camera", "", ""}}},
		{"[a=b]", {{ncrsKeyValue, "", "[a", "b]"}}},
		{"]x[", {}},
		{"[outer [inner] ]", {{ncrsSectionStart, "inner]", "", ""}}},
		{"plain words", {}},
		{"  =  ", {{ncrsKeyValue, "", "", ""}}},
		{"[]", {{ncrsSectionStart, "", "", ""}}},
		{"\t k\x7F = \x01v w\t", {{ncrsKeyValue, "", "k", "v w"}}},
		{" caf\xC3\xA9 = \xC3\xA9t\xC3\xA9 ", {{ncrsKeyValue, "", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"}}},
		{"[\xC3\x89t\xC3\xA9]", {{ncrsSectionStart, "\xC3\x89t\xC3\xA9", "", ""}}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.line);
		// Ends the line with a carriage return as well, which must not end up in the value.
		Object reader = ConfigOver(c.line + "\r\n");
		std::vector<Item> expected = c.items;
		// The closing item carries the name of the section in force, or an empty one if the line
		// opened none. It is expected even for a line that yields no item.
		const std::string lastSection = c.items.empty() ? "" : c.items.back().section;
		expected.push_back({ncrsSectionEnd, lastSection, "", ""});
		expected.push_back({ncrsEnd, "", "", ""});
		EXPECT_EQ(Items(reader.get()), expected);
	}
}

TEST(ConfigReaderTest, PairsWithoutSectionHaveAnEmptySectionName)
{
	// Blank lines give no item, and the last line counts although no line break follows it.
	Object reader = ConfigOver("a=1\n\n   \nb=2");
	EXPECT_EQ(Items(reader.get()), (std::vector<Item>{
		{ncrsKeyValue, "", "a", "1"},
		{ncrsKeyValue, "", "b", "2"},
		{ncrsSectionEnd, "", "", ""},
		{ncrsEnd, "", "", ""},
	}));
}

TEST(ConfigReaderTest, NamesCompareIgnoringCase)
{
	Object reader = ConfigOver("[Camera]\nExposure = 10\n");
	NConfigReaderState state;
	NBool result = NFalse;
	// Nothing has been read yet, so the current section is the empty name.
	EXPECT_EQ(NConfigReaderIsSectionW(reader.get(), u"", &result), N_OK);
	EXPECT_TRUE(result);
	EXPECT_EQ(NConfigReaderRead(reader.get(), &state), N_OK);
	EXPECT_EQ(NConfigReaderIsSectionW(reader.get(), u"camera", &result), N_OK);
	EXPECT_TRUE(result);
	EXPECT_EQ(NConfigReaderIsSectionA(reader.get(), "CAMERA", &result), N_OK);
	EXPECT_TRUE(result);
	EXPECT_EQ(NConfigReaderIsSectionA(reader.get(), "Camera2", &result), N_OK);
	EXPECT_FALSE(result);
	EXPECT_EQ(NConfigReaderRead(reader.get(), &state), N_OK);
	EXPECT_EQ(NConfigReaderIsKeyA(reader.get(), "exposure", &result), N_OK);
	EXPECT_TRUE(result);
	// The name passed in is not trimmed, so its trailing space makes it differ from the key, which
	// was trimmed when read.
	EXPECT_EQ(NConfigReaderIsKeyW(reader.get(), u"Exposure ", &result), N_OK);
	EXPECT_FALSE(result);
}

TEST(ConfigReaderTest, TextGettersMeasureCopyAndRefuseSmallBuffers)
{
	Object reader = ConfigOver("k = v\xC3\xA9");
	NConfigReaderState state;
	ASSERT_EQ(NConfigReaderRead(reader.get(), &state), N_OK);
	// Lengths count units of the chosen width: "v" and U+00E9 take three bytes in UTF-8 but two
	// units in UTF-16.
	EXPECT_EQ(NConfigReaderGetValueA(reader.get(), nullptr, 0), 3);
	EXPECT_EQ(NConfigReaderGetValueW(reader.get(), nullptr, 0), 2);
	NWChar wide[3];
	EXPECT_EQ(NConfigReaderGetValueW(reader.get(), wide, 3), 2);
	EXPECT_EQ(std::u16string(wide), u"v\u00E9");
	// Two units would hold the text but not its terminator, so the call is refused rather than
	// cutting the text short.
	EXPECT_EQ(NConfigReaderGetValueW(reader.get(), wide, 2), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::ValueSizeIsInsufficient, "valueSize");
	NWChar chars[2] = {};
	// The Chars form writes no terminator, so the same two units are enough and the length has to
	// be passed along with the text.
	EXPECT_EQ(NConfigReaderGetValueCharsW(reader.get(), chars, 2), 2);
	EXPECT_EQ(std::u16string(chars, 2), u"v\u00E9");

	// The form callers use to get a new string.
	NWChar *value = nullptr;
	// The cast fits the getter to the general callback type with an untyped object. The helper
	// returns the length and a new string that the caller frees.
	EXPECT_EQ(NStrFromGetStringW(reinterpret_cast<NGetStringProcW>(NConfigReaderGetValueW), reader.get(), &value), 2);
	EXPECT_EQ(std::u16string(value), u"v\u00E9");
	NFree(value);
}

// One value with what each of the three typed getters makes of it. Where a flag is false, the
// expected number or boolean beside it is not compared.
struct TypedCase
{
	std::string value;
	bool isInt32;
	NInt32 int32;
	bool isDouble;
	NDouble number;
	bool isBoolean;
	NBool boolean;
};

TEST(ConfigReaderTest, ValuesParseAsNumbersAndBooleans)
{
	// Whole numbers parse both as integer and as double. "1e3" is no integer despite its whole
	// value, and 2147483648 is one more than a 32-bit integer can hold, so both are doubles alone.
	// Numbers don't count as booleans.
	const TypedCase cases[] = {
		{"42", true, 42, true, 42.0, false, 0},
		{"-7", true, -7, true, -7.0, false, 0},
		{"2.5", false, 0, true, 2.5, false, 0},
		{"1e3", false, 0, true, 1000.0, false, 0},
		{"2147483648", false, 0, true, 2147483648.0, false, 0},
		{"True", false, 0, false, 0, true, NTrue},
		{"false", false, 0, false, 0, true, NFalse},
		{"ten", false, 0, false, 0, false, 0},
		{"", false, 0, false, 0, false, 0},
	};
	for (const TypedCase &c : cases)
	{
		SCOPED_TRACE(c.value);
		Object reader = ConfigOver("v = " + c.value);
		NConfigReaderState state;
		ASSERT_EQ(NConfigReaderRead(reader.get(), &state), N_OK);

		NInt32 int32 = -1;
		NBool parsed = -1;
		// The Try form succeeds even if the text is no integer and reports that through parsed;
		// the plain form below turns the same case into a failing result.
		EXPECT_EQ(NConfigReaderTryGetValueAsInt32(reader.get(), &int32, &parsed), N_OK);
		EXPECT_EQ(parsed != 0, c.isInt32);
		const NResult int32Result = NConfigReaderGetValueAsInt32(reader.get(), &int32);
		EXPECT_EQ(int32Result == N_OK, c.isInt32);
		if (c.isInt32)
		{
			EXPECT_EQ(int32, c.int32);
		}

		NDouble number = -1;
		EXPECT_EQ(NConfigReaderTryGetValueAsDouble(reader.get(), &number, &parsed), N_OK);
		EXPECT_EQ(parsed != 0, c.isDouble);
		const NResult doubleResult = NConfigReaderGetValueAsDouble(reader.get(), &number);
		EXPECT_EQ(doubleResult == N_OK, c.isDouble);
		if (c.isDouble)
		{
			EXPECT_EQ(number, c.number);
		}

		NBool boolean = -1;
		EXPECT_EQ(NConfigReaderTryGetValueAsBoolean(reader.get(), &boolean, &parsed), N_OK);
		EXPECT_EQ(parsed != 0, c.isBoolean);
		const NResult booleanResult = NConfigReaderGetValueAsBoolean(reader.get(), &boolean);
		EXPECT_EQ(booleanResult == N_OK, c.isBoolean);
		if (c.isBoolean)
		{
			EXPECT_EQ(boolean, c.boolean);
		}
	}
}

TEST(ConfigReaderTest, ArgumentsAreChecked)
{
	Object stream = KitTest::MemoryStreamWith({});
	// Its own address serves as a non-null start value, so that the null written by a failed
	// creation can be seen.
	HNConfigReader hReader = reinterpret_cast<HNConfigReader>(&hReader);
	EXPECT_EQ(NConfigReaderCreate(nullptr, NFalse, &hReader), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::HStreamIsNull, "hStream");
	EXPECT_EQ(hReader, nullptr);
	EXPECT_EQ(NConfigReaderCreate(stream.get(), NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhConfigReaderIsNull, "phConfigReader");
	// The missing output pointer is reported, not the file, which therefore need not exist.
	EXPECT_EQ(NConfigReaderCreateFromFileA("x", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, S::PhReaderIsNull, "phReader");

	Object reader = ConfigOver("a=1");
	EXPECT_EQ(NConfigReaderRead(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PStateIsNull, "pState");
	NConfigReaderState state;
	// A stream passed as the reader is recognized by its type and refused with an argument error.
	EXPECT_EQ(NConfigReaderRead(stream.get(), &state), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, S::HReaderTypeIsNotExpected, "hReader");
	EXPECT_EQ(NConfigReaderGetValueAsInt32(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	NDouble number;
	EXPECT_EQ(NConfigReaderTryGetValueAsDouble(reader.get(), &number, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
}

TEST(ConfigReaderTest, FilesReadTheSameInEveryUnicodeForm)
{
	const std::string text = "; camera settings\r\n[Caméra]\r\nnom = Étoile\r\ngain=2.5\r\n";
	const std::vector<Item> expected = {
		{ncrsSectionStart, "Caméra", "", ""},
		{ncrsKeyValue, "Caméra", "nom", "Étoile"},
		{ncrsKeyValue, "Caméra", "gain", "2.5"},
		{ncrsSectionEnd, "Caméra", "", ""},
		{ncrsEnd, "", "", ""},
	};
	struct Case
	{
		const char *iconvEncoding;
		std::string bom;
	};
	// UTF-8 is accepted with or without a byte order mark; both UTF-16 orders are tested with
	// theirs.
	const Case cases[] = {{"UTF-8", ""}, {"UTF-8", "\xEF\xBB\xBF"}, {"UTF-16LE", "\xFF\xFE"}, {"UTF-16BE", "\xFE\xFF"}};
	KitTest::TemporaryFolder folder;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.iconvEncoding);
		const std::string path = folder.Path("camera.ini");
		// Each case writes the same file anew in its own encoding.
		KitTest::WriteWithIconv(path, text, c.iconvEncoding, c.bom);
		HNConfigReader hReader = nullptr;
		ASSERT_EQ(NConfigReaderCreateFromFileA(path.c_str(), &hReader), N_OK);
		Object reader(hReader);
		EXPECT_EQ(Items(hReader), expected);
		// Reuses the variable; the first reader is already held by its own wrapper and stays open
		// meanwhile.
		ASSERT_EQ(NConfigReaderCreateFromFileW(KitTest::Widen16(path).c_str(), &hReader), N_OK);
		Object wideNamed(hReader);
		EXPECT_EQ(Items(hReader), expected);

		// The same bytes read the same however few of them each read hands out.
		std::ifstream file(path, std::ios::binary);
		// The extra parentheses keep this from being parsed as a function declaration.
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		// Small reads can split a byte order mark, a character or a line ending between two calls,
		// so the reader has to carry the pieces over.
		for (size_t chunk : KitTest::DribbleChunks)
		{
			SCOPED_TRACE(chunk);
			KitTest::DribblingStream stream(bytes, chunk);
			// The reader doesn't own this stream, which has to outlive it; being declared first,
			// it is destroyed last.
			ASSERT_EQ(NConfigReaderCreate(stream.get(), NFalse, &hReader), N_OK);
			Object dribbled(hReader);
			EXPECT_EQ(Items(hReader), expected);
		}
	}
}

TEST(ConfigReaderTest, MissingFileFailsAndLeavesTheHandleNull)
{
	KitTest::TemporaryFolder folder;
	// Set to a non-null value before each call, so the null found afterwards comes from that call
	// in either width.
	HNConfigReader hReader = reinterpret_cast<HNConfigReader>(&hReader);
	EXPECT_EQ(NConfigReaderCreateFromFileW(KitTest::Widen16(folder.Path("none.ini")).c_str(), &hReader),
		N_E_FILE_NOT_FOUND);
	EXPECT_EQ(hReader, nullptr);
	hReader = reinterpret_cast<HNConfigReader>(&hReader);
	EXPECT_EQ(NConfigReaderCreateFromFileA(folder.Path("none.ini").c_str(), &hReader), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(hReader, nullptr);
}

}

} // namespace ConfigReaderCases
