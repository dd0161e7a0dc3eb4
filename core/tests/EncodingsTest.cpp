/*
 * Pins down the exact behaviour of the encoding functions: bytes written, counts reported, error
 * codes, messages and the order of argument checks. Most conversion tests go through Convert,
 * which fills the destination with a marker byte and gathers every output in a Conversion, while
 * Measure repeats a call without a destination to get the size alone. Tables of good and bad input
 * drive the parameterized tests, and single tests cover splitting, short buffers and terminators.
 * The last error is read right after the failing call, before another library call can replace it.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NEncodings.h>

#include <ostream>
#include <string>
#include <vector>

namespace EncodingsCases
{

using namespace KitMessages;
using Bytes = std::vector<NByte>;

namespace
{

// Outputs of one NEncodingConvert call. The start values matter: a test can tell an output that
// was written from one that was left alone.
struct Conversion
{
	NResult result = 0;
	NSizeType srcUsed = 0, dstUsed = 0;
	NBool completed = 7; // neither true nor false: shows an untouched output
	Bytes dst;
};

// The defaults convert the whole source into ample room, with no partial mode and no terminator.
// Tests override members by designated initializers, which must follow the declaration order, so
// reordering these members breaks the callers.
struct ConvertOptions
{
	NSSizeType srcSize = -2; // -2: the source's own size
	NSizeType dstSize = 64;
	bool partialSrc = false, partialDst = false, terminate = false;
};

// Makes exactly one library call, so the last error still belongs to it when the test looks. A
// srcSize of -1 is passed through and makes the converter look for the source's terminator.
Conversion Convert(NEncoding from, const Bytes &src, NEncoding to, ConvertOptions options = {})
{
	Conversion c;
	// Bytes the converter does not touch stay 0xCC, which lets the failure tests see where writing
	// stopped.
	c.dst.assign(options.dstSize, 0xCC);
	const NSSizeType srcSize = options.srcSize == -2 ? static_cast<NSSizeType>(src.size()) : options.srcSize;
	c.result = NEncodingConvert(from, src.data(), srcSize, options.partialSrc, &c.srcUsed, to, c.dst.data(),
		options.dstSize, options.partialDst, &c.dstUsed, options.terminate, &c.completed);
	// After a success dst is cut to the bytes written. After a failure dstUsed says nothing about
	// them, so the whole buffer is kept for inspection.
	c.dst.resize(c.result == 0 ? c.dstUsed : options.dstSize);
	return c;
}

// A null destination of size 0 makes the converter count the bytes it would write, the terminator
// included when asked for. The check is EXPECT and not ASSERT because ASSERT cannot be used in a
// function that returns a value.
NSizeType Measure(NEncoding from, const Bytes &src, NEncoding to, bool terminate = false)
{
	NSizeType srcUsed = 0, dstUsed = 0;
	NBool completed = NFalse;
	EXPECT_EQ(N_OK, NEncodingConvert(from, src.data(), static_cast<NSSizeType>(src.size()), NFalse, &srcUsed, to,
		nullptr, 0, NFalse, &dstUsed, terminate, &completed));
	return dstUsed;
}

struct GoodCase
{
	const char *name;
	NEncoding from;
	Bytes src;
	NEncoding to;
	Bytes expected;
};

// The surrogate rows follow U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
// D83D and lower ten bits 0x200 give DE00, stored low byte first as 3D D8 00 DE. The code page
// rows differ from neUtf8 in that bad input is skipped, not refused: in 41 FF C3 42 both FF and
// the lone C3 vanish, and 42 is still read.
const GoodCase goodCases[] = {
	{"euro sign to UTF-16 LE", neUtf8, {0xE2, 0x82, 0xAC}, neUtf16LE, {0xAC, 0x20}},
	{"euro sign to UTF-32 BE", neUtf8, {0xE2, 0x82, 0xAC}, neUtf32BE, {0x00, 0x00, 0x20, 0xAC}},
	{"emoji to a surrogate pair", neUtf8, {0xF0, 0x9F, 0x98, 0x80}, neUtf16LE, {0x3D, 0xD8, 0x00, 0xDE}},
	{"surrogate pair to UTF-8", neUtf16LE, {0x3D, 0xD8, 0x00, 0xDE}, neUtf8, {0xF0, 0x9F, 0x98, 0x80}},
	{"big-endian pair", neUtf16BE, {0xD8, 0x3D, 0xDE, 0x00}, neUtf32LE, {0x00, 0xF6, 0x01, 0x00}},
	{"private use is no surrogate", neUtf16LE, {0x00, 0xE0}, neUtf8, {0xEE, 0x80, 0x80}},
	{"UTF-32 BE letter", neUtf32BE, {0x00, 0x00, 0x00, 0x41}, neAscii, {0x41}},
	{"highest code point", neUtf32LE, {0xFF, 0xFF, 0x10, 0x00}, neUtf8, {0xF4, 0x8F, 0xBF, 0xBF}},
	{"ASCII drops what it cannot hold", neUtf16LE, {0x41, 0x00, 0xE9, 0x00, 0x42, 0x00}, neAscii, {0x41, 0x42}},
	{"explicit zero is a character", neUtf8, {0x41, 0x00, 0x42}, neUtf16LE, {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}},
	{"code page is UTF-8", neSystemCodePage, {0xC3, 0xA9}, neUtf16BE, {0x00, 0xE9}},
	{"code page skips bytes it cannot read", neSystemCodePage, {0x41, 0xFF, 0xC3, 0x42}, neUtf16LE, {0x41, 0x00, 0x42, 0x00}},
	{"code page drops surrogate values", neUtf32LE, {0x41, 0, 0, 0, 0x00, 0xD8, 0, 0}, neSystemCodePage, {0x41}},
	{"UTF-32 surrogate values pass to UTF-16", neUtf32LE, {0x00, 0xD8, 0, 0}, neUtf16LE, {0x00, 0xD8}},
	{"UTF-8 to code page", neUtf8, {0xF0, 0x9F, 0x98, 0x80}, neSystemCodePage, {0xF0, 0x9F, 0x98, 0x80}},
	{"long ASCII run with a tail", neUtf8,
		Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 0xC3, 0xA9}, neUtf16LE,
		{'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0, 'j', 0, 'k', 0, 'l', 0, 'm', 0, 'n', 0,
			'o', 0, 'p', 0, 'q', 0, 0xE9, 0}},
};

class GoodConversion : public ::testing::TestWithParam<GoodCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoodCase. Without it a failure would show the case as raw bytes.
void PrintTo(const GoodCase &c, std::ostream *out)
{
	*out << c.name;
}

}

// The source counts as fully used even where characters are dropped: the ASCII row reads 6 bytes
// and writes 2. Measuring must drop the same characters, or a caller would allocate the wrong
// size.
TEST_P(GoodConversion, WritesTheBytesAndMeasuresTheSame)
{
	const GoodCase &c = GetParam();
	const Conversion result = Convert(c.from, c.src, c.to);
	ASSERT_EQ(N_OK, result.result);
	EXPECT_EQ(c.expected, result.dst);
	EXPECT_EQ(c.src.size(), result.srcUsed);
	EXPECT_EQ(NTrue, result.completed);
	EXPECT_EQ(c.expected.size(), Measure(c.from, c.src, c.to));
}

INSTANTIATE_TEST_SUITE_P(Encodings, GoodConversion, ::testing::ValuesIn(goodCases),
	[](const auto &info) {
		// GoogleTest takes only letters, digits and underscores in a case name, so "UTF-32 BE
		// letter" becomes UTF_32_BE_letter. Names must also stay unique after this, so two rows
		// may not differ in punctuation alone.
		std::string name = info.param.name;
		// The cast below is needed because isalnum is undefined for negative values, which a plain
		// char can hold.
		for (char &ch : name)
			if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
		return name;
	});

namespace
{

struct BadCase
{
	NEncoding from;
	Bytes src;
	NResult code;
	const char *message; // nullptr: the code's default message
};

// A Missing message means the input ended inside a sequence, an Invalid one that the bytes present
// are wrong: C3 alone is missing its second byte, C3 41 has a bad one. Half a unit after a high
// surrogate, as in 3D D8 00, still counts as a missing pair. The lead byte picks the length named,
// so F5 reports a four-byte sequence, while 80 and FF start none and get the general message.
const BadCase badCases[] = {
	{neUtf8, {0xC3}, N_E_FORMAT, MissingUtf8TwoByte},
	{neUtf8, {0xE2, 0x82}, N_E_FORMAT, MissingUtf8ThreeByte},
	{neUtf8, {0xF0, 0x9F, 0x98}, N_E_FORMAT, MissingUtf8FourByte},
	{neUtf8, {0xC3, 0x41}, N_E_FORMAT, InvalidUtf8TwoByte},
	{neUtf8, {0xE2, 0x41, 0xAC}, N_E_FORMAT, InvalidUtf8ThreeByte},
	{neUtf8, {0xF0, 0x9F, 0x41, 0x80}, N_E_FORMAT, InvalidUtf8FourByte},
	{neUtf8, {0x80}, N_E_FORMAT, InvalidUtf8},
	{neUtf8, {0xFF}, N_E_FORMAT, InvalidUtf8},
	// Overlong forms, encoded surrogates and values past U+10FFFF are refused.
	{neUtf8, {0xC0, 0xAF}, N_E_FORMAT, InvalidUtf8TwoByte},
	{neUtf8, {0xE0, 0x80, 0xAF}, N_E_FORMAT, InvalidUtf8ThreeByte},
	{neUtf8, {0xED, 0xA0, 0x80}, N_E_FORMAT, InvalidUtf8ThreeByte},
	{neUtf8, {0xF0, 0x80, 0x80, 0xAF}, N_E_FORMAT, InvalidUtf8FourByte},
	{neUtf8, {0xF4, 0x90, 0x80, 0x80}, N_E_FORMAT, InvalidUtf8FourByte},
	{neUtf8, {0xF5, 0x80, 0x80, 0x80}, N_E_FORMAT, InvalidUtf8FourByte},
	{neAscii, {0x41, 0x80}, N_E_FORMAT, InvalidAscii},
	{neUtf16LE, {0x41}, N_E_FORMAT, MissingUtf16LeChar},
	{neUtf16LE, {0x3D, 0xD8}, N_E_FORMAT, MissingUtf16LePair},
	{neUtf16LE, {0x3D, 0xD8, 0x00}, N_E_FORMAT, MissingUtf16LePair},
	{neUtf16LE, {0x00, 0xDC}, N_E_FORMAT, InvalidUtf16LeChar},
	{neUtf16LE, {0x3D, 0xD8, 0x41, 0x00}, N_E_FORMAT, InvalidUtf16LePair},
	{neUtf16BE, {0x00}, N_E_FORMAT, MissingUtf16BeChar},
	{neUtf16BE, {0xD8, 0x3D}, N_E_FORMAT, MissingUtf16BePair},
	{neUtf16BE, {0xDE, 0x00}, N_E_FORMAT, InvalidUtf16BeChar},
	{neUtf16BE, {0xD8, 0x3D, 0xD8, 0x3D}, N_E_FORMAT, InvalidUtf16BePair},
	{neUtf32LE, {0x41, 0x00, 0x00}, N_E_FORMAT, MissingUtf32LeChar},
	{neUtf32BE, {0x00, 0x00, 0x00}, N_E_FORMAT, MissingUtf32BeChar},
	{neUtf32LE, {0x00, 0x00, 0x11, 0x00}, N_E_FORMAT, nullptr},
	{neUtf32BE, {0x00, 0x11, 0x00, 0x00}, N_E_FORMAT, nullptr},
	{neNoConversion, {0x41}, N_E_NOT_IMPLEMENTED, nullptr},
};

class BadConversion : public ::testing::TestWithParam<BadCase>
{
};

void PrintTo(const BadCase &c, std::ostream *out)
{
	*out << "encoding " << c.from << ":";
	// The conversion to int makes the stream print a number where a byte would come out as a
	// character.
	for (NByte b : c.src)
		*out << ' ' << std::hex << int(b);
}

}

// The counters are zero even when good input came first: in ASCII 41 80 the letter is decoded
// before 80 is refused, yet srcUsed is 0 and not 1. A caller cannot learn the position of the
// error from them.
TEST_P(BadConversion, FailsWithTheDecodersMessageAndLeavesTheOutputsZero)
{
	const BadCase &c = GetParam();
	const Conversion result = Convert(c.from, c.src, neUtf16LE);
	EXPECT_EQ(c.code, result.result);
	EXPECT_LAST_ERROR(c.code, c.message, nullptr);
	EXPECT_EQ(0u, result.srcUsed);
	EXPECT_EQ(0u, result.dstUsed);
	// Still the start value, so completed is not written at all on failure, unlike after a stopped
	// partial conversion, where it becomes NFalse.
	EXPECT_EQ(7, result.completed);
}

// With no name function the cases are numbered from 0, so a row inserted in the middle renames all
// later ones.
INSTANTIATE_TEST_SUITE_P(Encodings, BadConversion, ::testing::ValuesIn(badCases));

TEST(EncodingConvert, AFailureKeepsWhatWasWrittenBeforeIt)
{
	// The two letters take 4 of the 8 bytes before FF is refused; the other 4 keep the marker.
	const Conversion result = Convert(neUtf8, {0x41, 0x42, 0xFF}, neUtf16LE, {.dstSize = 8});
	EXPECT_EQ(N_E_FORMAT, result.result);
	EXPECT_EQ((Bytes{0x41, 0x00, 0x42, 0x00, 0xCC, 0xCC, 0xCC, 0xCC}), result.dst);
}

// The value is a valid encoding, so the argument checks let it pass. The refusal comes only when a
// character has to be read from it or written to it, which is why empty input succeeds in both
// directions.
TEST(EncodingConvert, NoConversionEncodingRefusesCharactersOnly)
{
	EXPECT_TRUE(NEncodingIsValid(neNoConversion));
	EXPECT_EQ(N_OK, Convert(neNoConversion, {}, neUtf8).result);
	EXPECT_EQ(N_OK, Convert(neUtf8, {}, neNoConversion).result);
	EXPECT_EQ(N_E_NOT_IMPLEMENTED, Convert(neUtf8, {0x41}, neNoConversion).result);
	EXPECT_LAST_ERROR(N_E_NOT_IMPLEMENTED, nullptr, nullptr);
}

// A cut sequence under partialSrc is no error: the call succeeds, consumes nothing of the sequence
// and reports NFalse in completed.
TEST(EncodingConvert, PartialSourceStopsBeforeACutSequenceAndResumes)
{
	const Conversion cut = Convert(neUtf8, {0xE2, 0x82}, neUtf16LE, {.partialSrc = true});
	ASSERT_EQ(N_OK, cut.result);
	EXPECT_EQ(NFalse, cut.completed);
	EXPECT_EQ(0u, cut.srcUsed);
	EXPECT_EQ(0u, cut.dstUsed);

	// Every way of splitting a text in two gives the whole text's conversion
	// when the caller passes the unconsumed tail again.
	const Bytes text = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'b'};
	const Bytes whole = Convert(neUtf8, text, neUtf16LE).dst;
	// Both ends are included, so each half is empty once. With split 5 the first part ends in E2
	// 82; srcUsed is 3, and the second part starts again at E2 with the whole euro sign.
	for (size_t split = 0; split <= text.size(); ++split)
	{
		const Conversion first = Convert(neUtf8, Bytes(text.begin(), text.begin() + split), neUtf16LE, {.partialSrc = true});
		ASSERT_EQ(N_OK, first.result);
		// Without partialSrc here, a resume at the wrong byte fails instead of stopping quietly.
		const Conversion rest = Convert(neUtf8, Bytes(text.begin() + first.srcUsed, text.end()), neUtf16LE);
		ASSERT_EQ(N_OK, rest.result);
		Bytes joined = first.dst;
		joined.insert(joined.end(), rest.dst.begin(), rest.dst.end());
		EXPECT_EQ(whole, joined) << "split at " << split;
	}
}

// The same three bytes end in two ways. With partialSrc only the letter is consumed, so the tail
// E2 82 can be passed again; without it the tail is skipped as unreadable, and srcUsed covers all
// 3 bytes while only the letter is written.
TEST(EncodingConvert, PartialSourceOfTheCodePageLeavesACutSequenceButSkipsItAtTheEnd)
{
	const Conversion cut = Convert(neSystemCodePage, {0x41, 0xE2, 0x82}, neUtf16LE, {.partialSrc = true});
	ASSERT_EQ(N_OK, cut.result);
	EXPECT_EQ(NFalse, cut.completed);
	EXPECT_EQ(1u, cut.srcUsed);
	const Conversion end = Convert(neSystemCodePage, {0x41, 0xE2, 0x82}, neUtf16LE);
	ASSERT_EQ(N_OK, end.result);
	EXPECT_EQ(3u, end.srcUsed);
	EXPECT_EQ((Bytes{0x41, 0x00}), end.dst);
}

TEST(EncodingConvert, ACharacterThatDoesNotFitStopsAPartialDestinationOrFails)
{
	const Bytes text = {0x41, 0xE2, 0x82, 0xAC}; // A, euro sign
	// The letter takes 2 of the 3 bytes and the euro sign needs 2 more. A character is never
	// split, so the spare byte stays unused and srcUsed stops at 1, where the next call has to go
	// on.
	const Conversion stopped = Convert(neUtf8, text, neUtf16LE, {.dstSize = 3, .partialDst = true});
	ASSERT_EQ(N_OK, stopped.result);
	EXPECT_EQ(NFalse, stopped.completed);
	EXPECT_EQ(1u, stopped.srcUsed);
	EXPECT_EQ((Bytes{0x41, 0x00}), stopped.dst);

	// The same lack of room is an error once partialDst is off, though the letter is already in
	// the buffer.
	const Conversion failed = Convert(neUtf8, text, neUtf16LE, {.dstSize = 3});
	EXPECT_EQ(N_E_ARGUMENT, failed.result);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeInsufficient, "dstDataSize");
	EXPECT_EQ((Bytes{0x41, 0x00, 0xCC}), failed.dst);
}

// The source's terminator counts in srcUsed whether or not one is written: 2 bytes for the letter
// and 2 for the zero unit make 4. The terminator written has the size of a destination unit, a
// single byte in UTF-8, and counts in dstUsed.
TEST(EncodingConvert, TerminatedSourceConsumesItsTerminatorAndWritesOneOnlyWhenAsked)
{
	const Bytes text = {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}; // "A", terminator, "B" never read
	const Conversion with = Convert(neUtf16LE, text, neUtf8, {.srcSize = -1, .terminate = true});
	ASSERT_EQ(N_OK, with.result);
	EXPECT_EQ((Bytes{0x41, 0x00}), with.dst);
	EXPECT_EQ(4u, with.srcUsed);

	const Conversion without = Convert(neUtf16LE, text, neUtf8, {.srcSize = -1});
	ASSERT_EQ(N_OK, without.result);
	EXPECT_EQ((Bytes{0x41}), without.dst);
	EXPECT_EQ(4u, without.srcUsed);
}

// A UTF-32 unit has 4 bytes, so a letter and its terminator take 8, and measuring includes both.
TEST(EncodingConvert, ExplicitSourceGetsATerminatorOfTheDestinationsUnit)
{
	const Conversion result = Convert(neUtf8, {0x41}, neUtf32LE, {.terminate = true});
	ASSERT_EQ(N_OK, result.result);
	EXPECT_EQ((Bytes{0x41, 0, 0, 0, 0, 0, 0, 0}), result.dst);
	EXPECT_EQ(8u, Measure(neUtf8, {0x41}, neUtf32LE, true));

	// After the letter 2 of the 6 bytes are left, too few for the terminator. With partialDst that
	// is no error, but completed is NFalse, so a caller must check it before relying on the zero
	// at the end.
	const Conversion noRoom = Convert(neUtf8, {0x41}, neUtf32LE, {.dstSize = 6, .partialDst = true, .terminate = true});
	ASSERT_EQ(N_OK, noRoom.result);
	EXPECT_EQ(NFalse, noRoom.completed);
	EXPECT_EQ(4u, noRoom.dstUsed);
}

// With -1 a null source reads as an empty text, while a positive length promises bytes that a null
// pointer cannot supply. The counters start at 9 to show that the empty conversion writes zeros.
TEST(EncodingConvert, NullSourceIsEmptyOnlyWithoutALength)
{
	NSizeType srcUsed = 9, dstUsed = 9;
	NBool completed = NFalse;
	NByte dst[4];
	EXPECT_EQ(N_OK, NEncodingConvert(neUtf8, nullptr, -1, NFalse, &srcUsed, neUtf16LE, dst, 4, NFalse, &dstUsed, NFalse, &completed));
	EXPECT_EQ(0u, srcUsed);
	EXPECT_EQ(0u, dstUsed);
	EXPECT_EQ(NTrue, completed);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingConvert(neUtf8, nullptr, 2, NFalse, &srcUsed, neUtf16LE, dst, 4, NFalse, &dstUsed, NFalse, &completed));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PSrcDataIsNull, "pSrcData");
}

// Each row mends the argument refused before it but leaves later ones bad, so the reported
// parameter proves which check comes first. The order is srcEncoding, pSrcData, pSrcDataUsed,
// dstEncoding, pDstData, pDstDataUsed, pCompleted.
TEST(EncodingConvert, ChecksItsArgumentsInOrder)
{
	// These are static because the calls below are lambdas turned into plain function pointers;
	// such lambdas cannot capture locals, but may name static variables.
	static const NByte src[] = {0x41};
	static NByte dst[4];
	static NSizeType srcUsed, dstUsed;
	static NBool completed;
	struct Case
	{
		NResult (*call)();
		NResult code;
		const char *message, *param;
	} cases[] = {
		{[] { return NEncodingConvert(static_cast<NEncoding>(8), nullptr, 5, 0, nullptr, static_cast<NEncoding>(9), nullptr, 1, 0, nullptr, 0, nullptr); },
			N_E_INVALID_ENUM_ARGUMENT, SrcEncodingInvalid, "srcEncoding"},
		{[] { return NEncodingConvert(static_cast<NEncoding>(-1), src, 1, 0, &srcUsed, neUtf8, dst, 4, 0, &dstUsed, 0, &completed); },
			N_E_INVALID_ENUM_ARGUMENT, SrcEncodingInvalid, "srcEncoding"},
		{[] { return NEncodingConvert(neUtf8, nullptr, 5, 0, nullptr, static_cast<NEncoding>(9), nullptr, 1, 0, nullptr, 0, nullptr); },
			N_E_ARGUMENT_NULL, PSrcDataIsNull, "pSrcData"},
		{[] { return NEncodingConvert(neUtf8, src, 1, 0, nullptr, static_cast<NEncoding>(9), nullptr, 1, 0, nullptr, 0, nullptr); },
			N_E_ARGUMENT_NULL, PSrcDataUsedIsNull, "pSrcDataUsed"},
		{[] { return NEncodingConvert(neUtf8, src, 1, 0, &srcUsed, static_cast<NEncoding>(9), nullptr, 1, 0, nullptr, 0, nullptr); },
			N_E_INVALID_ENUM_ARGUMENT, DstEncodingInvalid, "dstEncoding"},
		{[] { return NEncodingConvert(neUtf8, src, 1, 0, &srcUsed, neUtf8, nullptr, 1, 0, nullptr, 0, nullptr); },
			N_E_ARGUMENT_NULL, PDstDataIsNull, "pDstData"},
		{[] { return NEncodingConvert(neUtf8, src, 1, 0, &srcUsed, neUtf8, dst, 4, 0, nullptr, 0, nullptr); },
			N_E_ARGUMENT_NULL, PDstDataUsedIsNull, "pDstDataUsed"},
		{[] { return NEncodingConvert(neUtf8, src, 1, 0, &srcUsed, neUtf8, dst, 4, 0, &dstUsed, 0, nullptr); },
			N_E_ARGUMENT_NULL, PCompletedIsNull, "pCompleted"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.code, c.call()) << c.message;
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
}

// FF FE 00 00 also begins with the UTF-16 LE preamble FF FE, so the four-byte form must win. With
// no match the encoding falls back to neSystemCodePage and the length is left unwritten, so a
// caller has to set it beforehand.
TEST(EncodingPreamble, DetectsTheLongestMatchingPreamble)
{
	struct Case
	{
		Bytes data;
		NEncoding encoding;
		NSizeType length; // 99: not written
	} cases[] = {
		{{0xFF, 0xFE, 0x00, 0x00}, neUtf32LE, 4},
		{{0xFF, 0xFE, 0x41, 0x00}, neUtf16LE, 2},
		{{0x00, 0x00, 0xFE, 0xFF}, neUtf32BE, 4},
		{{0xEF, 0xBB, 0xBF, 0x41}, neUtf8, 3},
		{{0xFE, 0xFF}, neUtf16BE, 2},
		{{0xFF}, neSystemCodePage, 99},
		{{0xEF, 0xBB}, neSystemCodePage, 99},
		{{}, neSystemCodePage, 99},
	};
	for (const Case &c : cases)
	{
		NSizeType length = 99;
		// No row expects neAscii, so an encoding that was not written fails the comparison.
		NEncoding encoding = neAscii;
		ASSERT_EQ(N_OK, NEncodingFromPreamble(c.data.data(), c.data.size(), &length, &encoding));
		EXPECT_EQ(c.encoding, encoding) << ::testing::PrintToString(c.data);
		EXPECT_EQ(c.length, length) << ::testing::PrintToString(c.data);
	}
	NSizeType length;
	NEncoding encoding;
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingFromPreamble(nullptr, 2, &length, &encoding));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PDataIsNull, "pData");
	// Null data of size 0 is accepted, which lets the check go on to the next null argument.
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingFromPreamble(nullptr, 0, nullptr, &encoding));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PPreambleLengthIsNull, "pPreambleLength");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingFromPreamble(nullptr, 0, &length, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PEncodingIsNull, "pEncoding");
}

TEST(EncodingPreamble, WritesEachEncodingsPreambleAndDetectsItBack)
{
	for (NEncoding encoding : {neSystemCodePage, neUtf8, neAscii, neNoConversion, neUtf16BE, neUtf16LE, neUtf32BE, neUtf32LE})
	{
		NSizeType measured = 99, written = 99;
		NByte data[4] = {};
		ASSERT_EQ(N_OK, NEncodingGetPreamble(encoding, nullptr, 0, &measured));
		ASSERT_EQ(N_OK, NEncodingGetPreamble(encoding, data, sizeof data, &written));
		EXPECT_EQ(measured, written);
		// Relies on the UTF-16 and UTF-32 values standing last in the enum; an encoding added
		// after them would be expected to have a preamble.
		const bool hasPreamble = encoding == neUtf8 || encoding >= neUtf16BE;
		EXPECT_EQ(hasPreamble, written != 0) << encoding;
		// An encoding without a preamble writes nothing, so there is nothing to detect it by.
		if (!hasPreamble)
			continue;
		NSizeType length = 0;
		NEncoding detected = neSystemCodePage;
		ASSERT_EQ(N_OK, NEncodingFromPreamble(data, written, &length, &detected));
		EXPECT_EQ(encoding, detected);
		EXPECT_EQ(written, length);
	}
	// One byte short of the 4 that the UTF-32 preamble needs.
	NByte small[3];
	NSizeType written;
	EXPECT_EQ(N_E_ARGUMENT, NEncodingGetPreamble(neUtf32LE, small, sizeof small, &written));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DataSizeInsufficient, "dataSize");
	// Every later argument is bad here as well, so this also shows that the encoding is checked
	// first.
	EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NEncodingGetPreamble(static_cast<NEncoding>(8), nullptr, 3, nullptr));
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, EncodingInvalid, "encoding");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingGetPreamble(neUtf8, nullptr, 3, &written));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PDataIsNull, "pData");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingGetPreamble(neUtf8, nullptr, 0, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PDataWrittenIsNull, "pDataWritten");
}

TEST(EncodingValues, ValidityIsAnUnsignedRangeTest)
{
	for (int value = 0; value <= 7; ++value)
		EXPECT_TRUE(NEncodingIsValid(static_cast<NEncoding>(value)));
	EXPECT_FALSE(NEncodingIsValid(static_cast<NEncoding>(8)));
	// As an unsigned number -1 is huge, so a single upper limit refuses it along with 8.
	EXPECT_FALSE(NEncodingIsValid(static_cast<NEncoding>(-1)));

	NBool single = 7;
	ASSERT_EQ(N_OK, NEncodingIsSingleByte(neAscii, &single));
	EXPECT_EQ(NTrue, single);
	ASSERT_EQ(N_OK, NEncodingIsSingleByte(neSystemCodePage, &single));
	EXPECT_EQ(NFalse, single);
	// The null pointer is not reported while the encoding itself is invalid.
	EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NEncodingIsSingleByte(static_cast<NEncoding>(8), nullptr));
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, EncodingInvalid, "encoding");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingIsSingleByte(neUtf8, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
}

TEST(EncodingSizes, BoundsFollowTheTable)
{
	using Bound = NResult (*)(NEncoding, NInt, NInt *);
	struct Case
	{
		Bound bound;
		const char *name;
		// Columns follow the enum values. Partial units are dropped: 10 bytes hold 2 whole UTF-32
		// characters, hence at most 8 narrow characters at 4 each, or 4 wide ones at 2 each.
		NInt expected[8]; // per encoding, n = 10; -5 for encoding 3
	} cases[] = {
		{NEncodingGetMaxByteCountA, "bytes of narrow", {10, 40, 10, -5, 20, 20, 40, 40}},
		{NEncodingGetMaxByteCountW, "bytes of wide", {40, 30, 10, -5, 20, 20, 40, 40}},
		{NEncodingGetMaxCharCountA, "narrow of bytes", {10, 20, 10, -5, 20, 20, 8, 8}},
		{NEncodingGetMaxCharCountW, "wide of bytes", {10, 10, 10, -5, 5, 5, 4, 4}},
	};
	for (const Case &c : cases)
		for (int encoding = 0; encoding < 8; ++encoding)
		{
			NInt value = -1;
			const NResult result = c.bound(static_cast<NEncoding>(encoding), 10, &value);
			if (c.expected[encoding] < 0)
				EXPECT_EQ(N_E_NOT_IMPLEMENTED, result) << c.name << " " << encoding;
			else
				EXPECT_EQ(c.expected[encoding], value) << c.name << " " << encoding;
		}
	NInt value;
	// Four bytes per character make 0x80000000, one more than a 32-bit signed count can hold;
	// 0x1FFFFFFF gives 0x7FFFFFFC and still fits.
	EXPECT_EQ(N_E_OVERFLOW, NEncodingGetMaxByteCountA(neUtf8, 0x20000000, &value));
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(N_OK, NEncodingGetMaxByteCountA(neUtf8, 0x1FFFFFFF, &value));
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NEncodingGetMaxByteCountW(neUtf8, -1, &value));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, CharCountBelowZero, "charCount");
	// Encoding, count and pointer are all bad, and the encoding is the one reported.
	EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NEncodingGetMaxCharCountW(static_cast<NEncoding>(8), -1, nullptr));
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, EncodingInvalid, "encoding");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingGetMaxCharCountA(neUtf8, 1, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCharCountIsNull, "pCharCount");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingGetMaxByteCountA(neUtf8, 1, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PByteCountIsNull, "pByteCount");
}

TEST(EncodingChars, DecodesIntoCharactersAndCountsWithoutTheTerminator)
{
	const NByte utf8[] = {'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
	NSizeType used = 0;
	NInt chars = -1;
	// A first call without a buffer counts 4 characters, one each for the letters and two for the
	// surrogate pair. The terminator is asked for but not counted, so the buffer must hold one
	// more than the count.
	ASSERT_EQ(N_OK, NEncodingGetCharsW(neUtf8, utf8, sizeof utf8, NFalse, &used, nullptr, 0, &chars, NTrue));
	EXPECT_EQ(4, chars);
	NWChar wide[5];
	ASSERT_EQ(N_OK, NEncodingGetCharsW(neUtf8, utf8, sizeof utf8, NFalse, &used, wide, 5, &chars, NTrue));
	EXPECT_EQ(4, chars);
	EXPECT_EQ(sizeof utf8, used);
	EXPECT_EQ(std::u16string(u"a\u00E9\U0001F600"), std::u16string(wide));

	// Room for the 4 characters but not for the terminator. The error names dstDataSize, though
	// this function's own parameter is charsLength.
	EXPECT_EQ(N_E_ARGUMENT, NEncodingGetCharsW(neUtf8, utf8, sizeof utf8, NFalse, &used, wide, 4, &chars, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeInsufficient, "dstDataSize");

	NAChar narrow[8];
	// The length is given because the literal contains zero bytes. The narrow result is UTF-8, so
	// the two characters count as 3.
	ASSERT_EQ(N_OK, NEncodingGetCharsA(neUtf16LE, "\x41\x00\xE9\x00", 4, NFalse, &used, narrow, 8, &chars, NFalse));
	EXPECT_EQ(3, chars);
	EXPECT_EQ(std::string("A\xC3\xA9"), std::string(narrow, 3));

	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NEncodingGetCharsA(neUtf8, utf8, 1, NFalse, &used, narrow, -1, &chars, NFalse));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, CharsLengthBelowZero, "charsLength");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NEncodingGetCharsA(neUtf8, utf8, 1, NFalse, &used, narrow, 8, nullptr, NFalse));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCharsUsedIsNull, "pCharsUsed");
	EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NEncodingGetCharsA(static_cast<NEncoding>(8), utf8, 1, NFalse, &used, narrow, 8, &chars, NFalse));
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, SrcEncodingInvalid, "srcEncoding");
}

TEST(EncodingBytes, EncodesCharactersAndCountsWithoutTheTerminator)
{
	const NWChar *text = u"A\u00E9\U0001F600";
	NInt charsUsed = -1;
	NSizeType dataUsed = 0;
	NByte data[16];
	// With -1 the text ends at its terminator, which charsUsed leaves out: 4 here, whereas
	// NEncodingConvert counts the terminator in its source bytes.
	ASSERT_EQ(N_OK, NEncodingGetBytesW(neUtf8, text, -1, NFalse, &charsUsed, data, sizeof data, &dataUsed));
	EXPECT_EQ(4, charsUsed);
	EXPECT_EQ((Bytes{0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}), Bytes(data, data + dataUsed));

	// The count of characters used is optional, so null is accepted for it.
	ASSERT_EQ(N_OK, NEncodingGetBytesA(neUtf16BE, "A\xC3\xA9", 3, NFalse, nullptr, data, sizeof data, &dataUsed));
	EXPECT_EQ((Bytes{0x00, 0x41, 0x00, 0xE9}), Bytes(data, data + dataUsed));

	// The lowest length allowed is -1, which asks for the terminator, so -2 is the first one
	// refused.
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NEncodingGetBytesA(neUtf8, "A", -2, NFalse, nullptr, data, sizeof data, &dataUsed));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, CharsLengthBelowMinusOne, "charsLength");
	EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NEncodingGetBytesW(static_cast<NEncoding>(8), text, -1, NFalse, nullptr, data, sizeof data, &dataUsed));
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, DstEncodingInvalid, "dstEncoding");
}

} // namespace EncodingsCases
