// Integer parsing with number styles and integer formatting with number
// format strings, for every integer type word in both widths.

#include "NumberTestSupport.h"

#include <charconv>
#include <limits>
#include <random>

namespace IntegerTextCases
{

using namespace NumberTest;
namespace Msg = KitMessages;

namespace
{

// The value is kept as decimal text so results of different widths compare the same way. A failed
// parse is expected to leave "0" here.
struct IntegerParseResult
{
	NResult result;
	std::string value;
	ErrorSnapshot error;
};

// One integer type word with its values carried as decimal text, so that one
// table can hold cases of every width.
struct IntegerWord
{
	// Lookup key for Word(), spelled as in the case tables. The Python comparison also tests it
	// for "IntPtr" to pick that word's own defaults.
	std::string name;
	bool isSigned;
	// Width in bits, 8 to 64. It sizes the random values and tells the Python script which range
	// and which two's complement mask to use.
	int bits;
	// Takes a counted view, so a text with a null character inside reaches the parser whole.
	std::function<IntegerParseResult(std::string_view, NNumberStyle)> parse;
	// The first argument is the number in decimal text, whatever format is asked for. The second
	// may be nullptr, which is itself a tested input.
	std::function<FormatOutcome(const std::string &, const char *)> format;
};

// Hides T behind two std::function members so that words of different types fit in one vector. The
// lambdas capture the function sets by value, because they run long after this call has returned.
template <typename T>
IntegerWord MakeWord(const char *name, ParseTwins<T> parse, FormatTwins<T> format)
{
	// Signed and unsigned types need different conversions: 18446744073709551615 would make
	// std::stoll throw. The cast to T does not check the range, so table values must fit their
	// word; "300" for an 8-bit unsigned word would silently become 44.
	auto fromText = [](const std::string &text) {
		if constexpr (std::is_signed_v<T>) return T(std::stoll(text));
		else return T(std::stoull(text));
	};
	return {name, std::is_signed_v<T>, int(sizeof(T) * 8),
		[parse](std::string_view text, NNumberStyle style) {
			ParseOutcome<T> outcome = ParseAll(parse, text, style);
			// std::to_string promotes the 8-bit types to int, so 65 becomes "65" and not the
			// letter A.
			return IntegerParseResult{outcome.result, std::to_string(outcome.value), outcome.error};
		},
		[format, fromText](const std::string &value, const char *szFormat) {
			return FormatAll(format, fromText(value), szFormat);
		}};
}

// Pastes the word into the exported names: INTEGER_WORD(UInt8, NUInt8) picks NUInt8ParseA,
// NUInt8ParseW and so on, and names the entry "UInt8". The functions are placed by position, so
// their order within the braces matters.
#define INTEGER_WORD(Word, Type) \
	MakeWord<Type>(#Word, {N##Word##ParseA, N##Word##ParseW, N##Word##TryParseA, N##Word##TryParseW}, \
		{N##Word##ToStringDstA, N##Word##ToStringDstW, N##Word##ToStringA, N##Word##ToStringW})

// The table is built on the first call and then stays in place, so references and pointers to its
// entries remain valid. The random test stores such pointers.
const std::vector<IntegerWord> &Words()
{
	static const std::vector<IntegerWord> words = {INTEGER_WORD(UInt8, NUInt8), INTEGER_WORD(Int8, NInt8),
		INTEGER_WORD(UInt16, NUInt16), INTEGER_WORD(Int16, NInt16), INTEGER_WORD(UInt32, NUInt32),
		INTEGER_WORD(Int32, NInt32), INTEGER_WORD(UInt64, NUInt64), INTEGER_WORD(Int64, NInt64),
		INTEGER_WORD(SizeType, NSizeType), INTEGER_WORD(SSizeType, NSSizeType), INTEGER_WORD(IntPtr, NIntPtr)};
	return words;
}

// A name that is not in the table throws, so a misspelled row stops the test instead of being
// passed over.
const IntegerWord &Word(std::string_view name)
{
	for (const IntegerWord &word : Words())
		if (word.name == name) return word;
	throw std::invalid_argument(std::string(name));
}

// Plain decimal with no allowances: " 42" and "+42" are refused under it, while nnsDefault accepts
// both for Int32. For IntPtr the default even means hexadecimal digits, so decimal cases there
// must ask for this style.
constexpr NNumberStyle kDecimal = nnsDecimal;
constexpr NNumberStyle kHex = nnsHexadecimal;

struct ParseCase
{
	const char *word;
	// A std::string and not a C string, because some rows build it with an explicit length to keep
	// a null character inside.
	std::string text;
	NNumberStyle style;
	// In the rows below 0 is success, -8 a value outside the word's range and -13 a malformed
	// text.
	NResult result;
	const char *valueOrMessage; // the value on success, else the message (nullptr: the code's own)
};

// Errors come in reading order: "999x" overflows UInt8 at the third digit, before the x is seen,
// whereas "1234567890123456789 0" still fits Int64 and so fails on what follows the space.
// Hexadecimal text is read as a magnitude, not a bit pattern, so "80" overflows Int8 instead of
// giving -128. In octal, a 1 and twenty-one 7s make 1 + 63 = 64 set bits, the largest UInt64; a 2
// and twenty-one zeros is one more.
const ParseCase kParseCases[] = {
	{"UInt8", "255", nnsDefault, 0, "255"},
	{"UInt8", "256", nnsDefault, -8, nullptr},
	{"UInt8", "0000000255", nnsDefault, 0, "255"},
	{"UInt8", "999x", nnsDefault, -8, nullptr},
	{"Int8", "-128", nnsDefault, 0, "-128"},
	{"Int8", "128", nnsDefault, -8, nullptr},
	{"Int8", "-129", nnsDefault, -8, nullptr},
	{"Int8", "7f", kHex, 0, "127"},
	{"Int8", "80", kHex, -8, nullptr},
	{"UInt16", "65535", kDecimal, 0, "65535"},
	{"Int16", "-32768", nnsDefault, 0, "-32768"},
	{"UInt32", "4294967295", nnsDefault, 0, "4294967295"},
	{"UInt32", "-0", nnsDefault, -13, Msg::NegativeSignCharacterIsNotAllowed},
	{"Int32", "2147483648", nnsDefault, -8, nullptr},
	{"Int32", "-2147483648", nnsDefault, 0, "-2147483648"},
	{"Int32", "7fffffff", kHex, 0, "2147483647"},
	{"Int32", "80000000", kHex, -8, nullptr},
	{"Int32", "FFFFFFFF", kHex, -8, nullptr},
	{"Int32", " \t42\r\n", nnsDefault, 0, "42"},
	{"Int32", "+42", nnsDefault, 0, "42"},
	{"Int32", "4 2", nnsDefault, -13, Msg::UnexpectedNonWhitespace},
	{"Int32", "- 5", nnsDefault, -13, Msg::UnexpectedNonWhitespace},
	{"Int32", " 42", kDecimal, -13, Msg::LeadingWhitespaceIsNotAllowed},
	{"Int32", "+42", kDecimal, -13, Msg::SignIsNotAllowed},
	{"Int32", "42 ", kDecimal | nnsAllowLeadingWhiteSpace, -13, Msg::TrailingWhitespaceIsNotAllowed},
	{"Int32", "1f", kHex, 0, "31"},
	{"Int32", "1F", kHex, 0, "31"},
	{"Int32", "0x1F", kHex, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", "+1", kHex, -13, Msg::SignIsNotAllowed},
	{"Int32", "8", nnsOctal, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", "777", nnsOctal, 0, "511"},
	{"Int32", "101", nnsBinary, 0, "5"},
	{"Int32", "2", nnsBinary, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", "", nnsDefault, -13, Msg::NoDigitsFoundInString},
	{"Int32", "+", nnsDefault, -13, Msg::NoDigitsFoundInString},
	{"Int32", "   ", nnsDefault, -13, Msg::NoDigitsFoundInString},
	{"Int32", "--1", nnsDefault, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", "1-", nnsDefault, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", "1.0", nnsDefault, -13, Msg::UnexpectedNonDigitCharacter},
	{"Int32", std::string("12\0", 3), nnsDefault, -13, Msg::NullCharacterInsideString},
	{"Int32", "1\xc3\xa9", nnsDefault, -13, Msg::NonAsciiCharacterInsideString},
	{"Int32", "abc", nnsDefault, -13, Msg::UnexpectedNonDigitCharacter},
	{"UInt64", "18446744073709551615", nnsDefault, 0, "18446744073709551615"},
	{"UInt64", "18446744073709551616", nnsDefault, -8, nullptr},
	{"UInt64", "FFFFFFFFFFFFFFFF", kHex, 0, "18446744073709551615"},
	{"Int64", "-9223372036854775808", nnsDefault, 0, "-9223372036854775808"},
	{"Int64", "9223372036854775808", nnsDefault, -8, nullptr},
	// Long runs of digits: overflow is found wherever it happens, before what follows.
	{"Int64", "000000000000000000000000009223372036854775807", nnsDefault, 0, "9223372036854775807"},
	{"Int64", "-0000000000000000000009223372036854775808", nnsDefault, 0, "-9223372036854775808"},
	{"Int64", "99999999999999999999x", nnsDefault, -8, nullptr},
	{"Int64", "1234567890123456789 0", nnsDefault, -13, Msg::UnexpectedNonWhitespace},
	{"Int64", std::string("12345678901234567890\0", 21), nnsDefault, -8, nullptr},
	{"Int64", std::string("1234567\0" "90", 10), nnsDefault, -13, Msg::NullCharacterInsideString},
	{"UInt64", "99999999999999999999", nnsDefault, -8, nullptr},
	{"UInt64", "1777777777777777777777", nnsOctal, 0, "18446744073709551615"},
	{"UInt64", "2000000000000000000000", nnsOctal, -8, nullptr},
	// The size words and IntPtr are 64-bit.
	{"SizeType", "18446744073709551615", nnsDefault, 0, "18446744073709551615"},
	{"SSizeType", "-9223372036854775808", nnsDefault, 0, "-9223372036854775808"},
	{"IntPtr", " 1A2B ", nnsDefault, 0, "6699"},
	{"IntPtr", "-1", nnsDefault, -13, Msg::SignIsNotAllowed},
	{"IntPtr", "7FFFFFFFFFFFFFFF", nnsDefault, 0, "9223372036854775807"},
	{"IntPtr", "-42", kDecimal | nnsAllowSign, 0, "-42"},
};

} // namespace

// Runs each row through its word's parse function and checks the result code first, because that
// code decides how the row's last column is read.
TEST(IntegerParse, ExamplesOfEveryKind)
{
	for (const ParseCase &c : kParseCases)
	{
		SCOPED_TRACE(std::string(c.word) + " \"" + c.text + "\" style " + std::to_string(c.style));
		IntegerParseResult outcome = Word(c.word).parse(c.text, c.style);
		// Stops the test on a mismatch, since the checks below choose between value and message by
		// the expected code.
		ASSERT_EQ(outcome.result, c.result);
		// A success row must give a value: comparing a std::string with a null pointer is
		// undefined.
		if (c.result == 0) EXPECT_EQ(outcome.value, c.valueOrMessage);
		else
		{
			EXPECT_EQ(outcome.error, ErrorOf(c.result, c.valueOrMessage));
			// The output is expected to be zero after a failure, whatever digits had been read
			// before it.
			EXPECT_EQ(outcome.value, "0");
		}
	}
}

// Plain decimal texts of every length read as the standard library reads
// them, in both widths, overflow included.
TEST(IntegerParse, DecimalTextsAgreeWithFromChars)
{
	// The fixed seed gives the same texts on each run, so a failure can be repeated.
	std::mt19937_64 random(1618);
	for (int i = 0; i < 20000; i++)
	{
		std::string text = random() % 3 == 0 ? "-" : "";
		// One to 22 digits lie on both sides of the Int64 limit, which has 19.
		const int digits = 1 + int(random() % 22);
		// About one text in eight gets up to 11 leading zeros, which make it longer without
		// changing its value. A parser that judged overflow by length would fail here.
		const int zeros = random() % 8 == 0 ? int(random() % 12) : 0;
		text += std::string(size_t(zeros), '0');
		for (int d = 0; d < digits; d++) text += char('0' + random() % 10);
		SCOPED_TRACE(text);

		int64_t expected = 0;
		const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
		// std::from_chars consumes the whole run of digits even when the value is out of range, so
		// this holds for overflowing texts too and shows that the generated text is well formed.
		ASSERT_EQ(end, text.data() + text.size());
		// Starting from 7 instead of 0 shows that a parsed zero was really stored.
		NInt64 value = 7, wideValue = 7;
		const NResult result = NInt64ParseA(text.data(), NInt(text.size()), nnsDefault, &value);
		// Widening unit by unit is enough because the text holds nothing but ASCII digits and a
		// minus sign.
		const std::u16string wide(text.begin(), text.end());
		EXPECT_EQ(NInt64ParseW(wide.data(), NInt(wide.size()), nnsDefault, &wideValue), result);
		if (error == std::errc::result_out_of_range)
		{
			EXPECT_EQ(result, N_E_OVERFLOW);
			continue;
		}
		ASSERT_EQ(result, N_OK);
		EXPECT_EQ(value, expected);
		EXPECT_EQ(wideValue, expected);

		// For an unsigned type std::from_chars does not accept a minus sign, so it gives nothing
		// to compare with.
		if (text[0] == '-') continue;
		uint64_t unsignedExpected = 0;
		const auto [unsignedEnd, unsignedError] =
			std::from_chars(text.data(), text.data() + text.size(), unsignedExpected);
		NUInt64 unsignedValue = 7;
		const NResult unsignedResult = NUInt64ParseA(text.data(), NInt(text.size()), nnsDefault, &unsignedValue);
		if (unsignedError == std::errc::result_out_of_range) EXPECT_EQ(unsignedResult, N_E_OVERFLOW);
		else EXPECT_EQ(unsignedValue, unsignedExpected);
	}
}

TEST(IntegerParse, StylesForOtherTypesAreInvalidForEveryWord)
{
	// The text parsed below is a plain "1", valid in itself, so the style alone causes the error.
	// Allowances are refused by combination: nnsAllowSign is accepted with nnsDecimal elsewhere in
	// these tests, but not with nnsDefault or nnsHexadecimal.
	const NNumberStyle invalid[] = {nnsHexadecimal | nnsAllowSign, nnsDefault | nnsAllowSign, nnsExponential, 6, 7,
		nnsAllowPercent, nnsAllowNaNAndInfinity, 0x100, -1};
	for (const IntegerWord &word : Words())
		for (NNumberStyle style : invalid)
		{
			SCOPED_TRACE(word.name + " style " + std::to_string(style));
			EXPECT_EQ(word.parse("1", style).error, ErrorOf(N_E_ARGUMENT, Msg::StyleIsInvalid, "style"));
		}
}

// Most calls break several arguments at once, and the reported one shows which check comes first:
// the length, then the text pointer, pValue, pResult and last the style. Each error is examined
// before the next call can replace it.
TEST(IntegerParse, ArgumentsAreCheckedInOrderInBothForms)
{
	NInt32 value = 5;
	NBool valid = NTrue;
	EXPECT_EQ(NInt32ParseA(nullptr, -2, 0x100, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::ValueLengthIsLessThanMinusOne, "valueLength");
	EXPECT_EQ(NInt32TryParseW(nullptr, 3, 0x100, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ArValueIsNull, "arValue");
	EXPECT_EQ(NInt32TryParseA("1", 1, 0x100, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
	// The text is malformed as well, yet the missing result pointer is reported, so the arguments
	// are checked before the text is read.
	EXPECT_EQ(NInt32TryParseA("abc", -1, nnsDefault, &value, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PResultIsNull, "pResult");
	// A bad style is an error of the call even in the TryParse form; it is not reported as merely
	// unparsable text.
	EXPECT_EQ(NInt32TryParseA("1", 1, 0x100, &value, &valid), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::StyleIsInvalid, "style");
}

TEST(IntegerParse, TerminatedAndEmptyTexts)
{
	NInt32 value = 5;
	// A length of -1 means the text ends at its null character, so the 3 is not read. The literal
	// is in two pieces because "\03" would be a single octal escape.
	EXPECT_EQ(NInt32ParseA("12\0" "3", -1, nnsDefault, &value), N_OK);
	EXPECT_EQ(value, 12);
	EXPECT_EQ(NInt32ParseW(u"-77", -1, nnsDefault, &value), N_OK);
	EXPECT_EQ(value, -77);
	// A null pointer counts as empty text when the length is -1 or 0, and fails for lack of
	// digits. With a length of 3 it is a null argument error instead.
	for (NInt length : {-1, 0})
	{
		EXPECT_EQ(NInt32ParseA(nullptr, length, nnsDefault, &value), N_E_FORMAT);
		EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NoDigitsFoundInString, nullptr);
		// On the first pass the variable still holds -77, so this shows that the failing call
		// stores zero.
		EXPECT_EQ(value, 0);
	}
	// Only the counted part is read.
	NUInt16 counted = 0;
	// The whole text would overflow NUInt16, whose limit is 65535, so success depends on stopping
	// after three digits.
	EXPECT_EQ(NUInt16ParseA("123456", 3, nnsDefault, &counted), N_OK);
	EXPECT_EQ(counted, 123);
}

TEST(IntegerParse, NonAsciiWideUnitsAreRefused)
{
	NInt32 value;
	// The array has no terminator, so the call below must pass the length 2.
	const char16_t text[] = {u'1', u'\u0662'}; // ARABIC-INDIC DIGIT TWO is not a digit here
	EXPECT_EQ(NInt32ParseW(text, 2, nnsDefault, &value), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NonAsciiCharacterInsideString, nullptr);
}

namespace
{

// One formatting example. A null expected text marks a failure row, which must then carry a
// message.
struct FormatCase
{
	const char *word;
	std::string value;
	const char *format;
	const char *expected; // nullptr: fails with -13 and message
	const char *message = nullptr;
};

// Binary, octal and hexadecimal show the two's complement bits at the word's own width: -1 gives
// FF for Int8 and sixteen Fs for Int64. The number after the letter is a minimum count of digits
// without the sign, so -42 with D5 is -00042. A plus sign has no effect on hexadecimal. IntPtr
// defaults to hexadecimal with at least 8 digits, and an explicit 0 lifts that minimum. Letters
// known for other numbers, such as E, fail with a different message from unknown ones, such as Z.
const FormatCase kFormatCases[] = {
	{"UInt32", "255", "H", "FF"},
	{"UInt32", "255", "H4", "00FF"},
	{"UInt32", "255", "h", "ff"},
	{"UInt32", "255", "X8", "000000FF"},
	{"UInt32", "255", "x", "ff"},
	{"UInt32", "255", "B", "11111111"},
	{"UInt32", "255", "O", "377"},
	{"UInt32", "255", "G", "255"},
	{"UInt32", "255", "D", "255"},
	{"UInt32", "255", nullptr, "255"},
	{"UInt32", "255", "", "255"},
	{"Int8", "-1", "H", "FF"},
	{"Int16", "-1", "H", "FFFF"},
	{"Int32", "-1", "H", "FFFFFFFF"},
	{"Int64", "-1", "H", "FFFFFFFFFFFFFFFF"},
	{"SSizeType", "-1", "H", "FFFFFFFFFFFFFFFF"},
	{"Int8", "-1", "O", "377"},
	{"Int16", "-1", "B", "1111111111111111"},
	{"Int8", "-1", "D", "-1"},
	{"Int64", "-1", "D", "-1"},
	{"Int32", "-42", "D5", "-00042"},
	{"Int32", "42", "D+", "+42"},
	{"Int32", "0", "D+", "+0"},
	{"UInt16", "7", "G+", "+7"},
	{"Int32", "42", "H+", "2A"},
	{"Int32", "0", "H", "0"},
	{"Int32", "0", "H4", "0000"},
	{"Int32", "0", "D0", "0"},
	{"Int32", "-2147483648", "D", "-2147483648"},
	{"Int8", "-128", "D", "-128"},
	{"Int64", "-9223372036854775808", "G", "-9223372036854775808"},
	{"UInt64", "18446744073709551615", "D", "18446744073709551615"},
	{"SizeType", "18446744073709551615", "D", "18446744073709551615"},
	{"UInt8", "5", "B8", "00000101"},
	{"UInt8", "5", "b8", "00000101"},
	{"UInt8", "1", "D99", "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"},
	{"Int8", "-1", "D99", "-000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"},
	{"Int32", "42", "D~", "42"},
	{"Int32", "42", "D+~+", "+42"},
	{"IntPtr", "255", nullptr, "000000FF"},
	{"IntPtr", "255", "D", "00000255"},
	{"IntPtr", "255", "D0", "255"},
	{"IntPtr", "255", "h", "000000ff"},
	{"IntPtr", "-1", nullptr, "FFFFFFFFFFFFFFFF"},
	{"Int32", "1", "F2", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "E", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "P", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "D!", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "D%", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "D=", nullptr, Msg::InvalidIntegerNumberFormat},
	{"Int32", "1", "Z", nullptr, Msg::InvalidNumberFormatCharacter},
	{"Int32", "1", " D", nullptr, Msg::InvalidNumberFormatCharacter},
	{"Int32", "1", "D123", nullptr, Msg::InvalidNumberFormatModifier},
	{"Int32", "1", "D 4", nullptr, Msg::InvalidNumberFormatModifier},
	{"Int32", "1", "D4x", nullptr, Msg::InvalidNumberFormatModifier},
};

} // namespace

TEST(IntegerFormat, ExamplesOfEveryKind)
{
	for (const FormatCase &c : kFormatCases)
	{
		// The format may be null, and appending a null pointer to a std::string is undefined, so
		// the trace substitutes a word.
		SCOPED_TRACE(std::string(c.word) + " " + c.value + " with " + (c.format ? c.format : "NULL"));
		FormatOutcome outcome = Word(c.word).format(c.value, c.format);
		if (c.expected) EXPECT_EQ(TextOf(outcome), c.expected);
		else
		{
			EXPECT_EQ(outcome.error, ErrorOf(N_E_FORMAT, c.message));
		}
	}
}

TEST(IntegerFormat, CallerBufferMeasuresAndRefusesShortBuffers)
{
	// With a null buffer the call just measures: the negative length is not refused, and the 3
	// returned leaves out the terminator although one was asked for.
	EXPECT_EQ(NInt32ToStringDstA(255, "D", nullptr, -5, NTrue), 3);
	// The fourth mark lies beyond the length passed below and would reveal a terminator or any
	// other write past three characters.
	char buffer[4] = {'#', '#', '#', '#'};
	EXPECT_EQ(NInt32ToStringDstA(255, "D", buffer, 3, NFalse), 3);
	EXPECT_EQ(std::string(buffer, 4), "255#");
	// The call before put a 2 here. Restoring the mark lets the last check show that a refused
	// call leaves the buffer untouched.
	buffer[0] = '#';
	// Three characters and a terminator need room for four, so the length that was enough without
	// a terminator now fails.
	EXPECT_EQ(NInt32ToStringDstA(255, "D", buffer, 3, NTrue), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueLengthIsInsufficient, "valueLength");
	EXPECT_EQ(buffer[0], '#');
	NWChar wide[3];
	EXPECT_EQ(NUInt64ToStringDstW(255, u"D", wide, 2, NFalse), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueLengthIsInsufficient, "valueLength");
}

TEST(IntegerFormat, AllocatedTextHoldsExactlyItsCharacters)
{
	NAChar *text = reinterpret_cast<NAChar *>(1);
	EXPECT_EQ(NInt32ToStringA(255, "D", NTrue, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ParValueIsNull, "parValue");
	{
		// Lets allocations of up to 3 bytes through and fails larger ones. "255" fits exactly
		// without its terminator and needs 4 bytes with it, so the two calls below prove that no
		// spare byte is requested.
		auto limit = KitTest::AllocationFailure::AboveSize(3);
		EXPECT_EQ(NInt32ToStringA(255, "D", NFalse, &text), 3);
		ASSERT_NE(text, nullptr);
		// This text has no terminator, so the string must be built from an explicit count.
		EXPECT_EQ(std::string(text, 3), "255");
		// The caller owns the returned text and releases it with NFree.
		NFree(text);
		EXPECT_EQ(NInt32ToStringA(255, "D", NTrue, &text), N_E_OUT_OF_MEMORY);
		EXPECT_EQ(text, nullptr);
	}
	// A non-null marker, never dereferenced, so that finding null afterwards shows the failing
	// call cleared the output.
	text = reinterpret_cast<NAChar *>(1);
	EXPECT_EQ(NInt32ToStringA(255, "Q", NTrue, &text), N_E_FORMAT);
	EXPECT_EQ(text, nullptr);
}

namespace
{

struct FormatParseCase
{
	const char *format;
	// Asks for the defaults of a pointer-sized value: a null format then gives word 2 and
	// precision 8, instead of 0 and -1.
	bool pointer;
	NInt word;
	// -1 means that the format gave no precision.
	NInt precision;
	const char *message = nullptr;
};

// Lower case adds 0x20 to the word: D is 1 and d is 0x21, E is 13 and e is 0x2D. The modifier ~
// undoes =, and the last one wins, so "G=~=~" ends as plain G. The numbers in rows with a message
// are not compared.
const FormatParseCase kFormatParseCases[] = {
	{nullptr, false, 0, -1},
	{"", false, 0, -1},
	{nullptr, true, 2, 8},
	{"D", true, 1, 8},
	{"G", false, 0, -1},
	{"g", false, 0x20, -1},
	{"d7", false, 0x21, 7},
	{"X12", false, 2, 12},
	{"o", false, 0x23, -1},
	{"B", false, 4, -1},
	{"F", false, 9, -1},
	{"E", false, 13, -1},
	{"e3", false, 0x2D, 3},
	{"P", false, 73, -1},
	{"G!%+=", false, 0xD8, -1},
	{"E~", false, 5, -1},
	{"G=~=~", false, 0, -1},
	{"D09", false, 1, 9},
	{"Q", false, 0, -1, Msg::InvalidNumberFormatCharacter},
	{"D1a", false, 1, 1, Msg::InvalidNumberFormatModifier},
};

} // namespace

TEST(NumberFormatParse, LettersPrecisionAndModifiers)
{
	for (const FormatParseCase &c : kFormatParseCases)
	{
		SCOPED_TRACE(std::string(c.format ? c.format : "NULL") + (c.pointer ? " pointer" : ""));
		// No row expects -7, so a match proves that the call wrote both outputs.
		NInt word = -7, precision = -7;
		NErrorClear();
		NResult result = NNumberFormatParseA(c.format, c.pointer, &word, &precision);
		// A named variable keeps the wide text alive during the call. A null format is still
		// passed on as null, not as this empty string.
		std::u16string wide = c.format ? Widen(c.format) : u"";
		NInt wideWord = -7, widePrecision = -7;
		EXPECT_EQ(NNumberFormatParseW(c.format ? wide.c_str() : nullptr, c.pointer, &wideWord, &widePrecision), result);
		if (c.message)
		{
			EXPECT_EQ(result, N_E_FORMAT);
			EXPECT_LAST_ERROR(N_E_FORMAT, c.message, nullptr);
			continue;
		}
		EXPECT_EQ(result, N_OK);
		EXPECT_EQ(word, c.word);
		EXPECT_EQ(precision, c.precision);
		EXPECT_EQ(wideWord, c.word);
		EXPECT_EQ(widePrecision, c.precision);
	}
	NInt word;
	// Each output pointer is left out in turn, with the other one valid, so the error must name
	// the right one.
	EXPECT_EQ(NNumberFormatParseA("D", NFalse, nullptr, &word), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PFormatIsNull, "pFormat");
	EXPECT_EQ(NNumberFormatParseW(u"D", NFalse, &word, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PPrecisionIsNull, "pPrecision");
}

// Random values of every width, formatted in every integer kind and read
// back, checked against python3's own integer formatting and int().
TEST(IntegerText, AgreesWithPythonOnRandomValues)
{
	// Answers one line for each input line, so answers match cases by position. The six fields are
	// split at spaces, so none may be empty. For "format 8 1 0 -1 H4" the mask turns -1 into 255,
	// and width 4 prints 00FF. For parsing, a minus sign on an unsigned word is reported before
	// the range is looked at.
	static const char kScript[] = R"PY(
import sys
for line in sys.stdin:
    kind, bits, signed, pointer, a, b = line.split()
    bits, signed, pointer = int(bits), signed == '1', pointer == '1'
    if kind == 'format':
        v, fmt = int(a), b
        letter, rest = fmt[0], fmt[1:]
        plus = rest.endswith('+')
        digits = rest.rstrip('+')
        width = max(int(digits) if digits else (8 if pointer else -1), 1)
        u = v & ((1 << bits) - 1)
        code = {'G': 'd', 'D': 'd', 'H': 'X', 'X': 'X', 'O': 'o', 'B': 'b'}[letter.upper()]
        if code == 'X' and letter.islower():
            code = 'x'
        if code == 'd':
            print(('-' if v < 0 else '+' if plus else '') + format(abs(v), '0%dd' % width))
        else:
            print(format(u, '0%d%s' % (width, code)))
    else:
        base, text = int(a), b
        lo, hi = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
        if text.startswith('-') and not signed:
            print('sign')
        else:
            v = int(text, base)
            print(v if lo <= v <= hi else 'overflow')
)PY";
	std::mt19937_64 random(20240611);
	struct Case
	{
		const IntegerWord *word;
		// For a parse case the format member holds the text to be parsed, and value stays empty.
		std::string kind, value, format;
		NNumberStyle style;
	};
	// Both vectors grow together: entry i of one describes the same case as line i of the other.
	std::vector<Case> cases;
	std::vector<std::string> lines;
	const char *letters[] = {"G", "D", "H", "h", "X", "x", "O", "B"};
	for (const IntegerWord &word : Words())
	{
		for (int i = 0; i < 300; i++)
		{
			// Magnitudes of every size, not only the large ones a uniform draw gives.
			uint64_t bits = random() >> (random() % 64);
			// Cuts the value to the word's width. A 64-bit word needs no mask, and shifting by 64
			// would be undefined.
			if (word.bits < 64) bits &= (uint64_t(1) << word.bits) - 1;
			std::string value;
			if (word.isSigned)
			{
				// Reads the top bit of a narrow word as its sign: for 8 bits, 200 becomes 200 -
				// 256 = -56. At 64 bits the cast alone does this.
				int64_t v = word.bits < 64 && (bits >> (word.bits - 1)) ? int64_t(bits) - (int64_t(1) << word.bits)
																		 : int64_t(bits);
				value = std::to_string(v);
			}
			else value = std::to_string(bits);
			std::string format = letters[random() % 8];
			if (random() % 2) format += std::to_string(random() % 30);
			// The plus sign has to come last, because the script strips it from the end before
			// reading the digits.
			if (random() % 3 == 0) format += "+";
			cases.push_back({&word, "format", value, format, 0});
			lines.push_back("format " + std::to_string(word.bits) + " " + (word.isSigned ? "1 " : "0 ") +
				(word.name == "IntPtr" ? "1 " : "0 ") + value + " " + format);

			// Decimal texts of every length up to past the widest range.
			std::string text = random() % 4 == 0 ? "-" : "";
			int digits = 1 + int(random() % 22);
			for (int d = 0; d < digits; d++) text += char('0' + random() % 10);
			// The sign must be allowed explicitly, as plain nnsDecimal refuses it. Unsigned words
			// still reject the minus sign, with a message of their own.
			cases.push_back({&word, "parse", {}, text, nnsDecimal | nnsAllowSign});
			lines.push_back("parse " + std::to_string(word.bits) + " " + (word.isSigned ? "1 " : "0 ") + "0 10 " + text);
		}
	}
	// A single Python run answers all 6600 lines: 11 words, 300 rounds, two cases each.
	std::vector<std::string> expected = RunPython(kScript, lines);
	// The loop below indexes the answers by case number, so a short or empty output must stop the
	// test here.
	ASSERT_EQ(expected.size(), cases.size()) << "python3 must run";
	for (size_t i = 0; i < cases.size(); i++)
	{
		const Case &c = cases[i];
		SCOPED_TRACE(c.word->name + " " + c.kind + " " + c.value + " " + c.format);
		if (c.kind == "format")
		{
			FormatOutcome outcome = c.word->format(c.value, c.format.c_str());
			ASSERT_EQ(TextOf(outcome), expected[i]);
			// Every text a formatter writes reads back to the value.
			if (c.format[0] == 'G' || c.format[0] == 'D')
			{
				// Limited to the decimal letters, because a negative number in the other kinds is
				// written as a bit pattern that a signed word refuses as overflow. The style is
				// spelled out since IntPtr reads hexadecimal by default.
				EXPECT_EQ(c.word->parse(outcome.text, nnsDecimal | nnsAllowSign).value, c.value);
			}
			continue;
		}
		IntegerParseResult outcome = c.word->parse(c.format, c.style);
		if (expected[i] == "overflow") EXPECT_EQ(outcome.result, N_E_OVERFLOW);
		else if (expected[i] == "sign") EXPECT_EQ(outcome.error.message, Msg::NegativeSignCharacterIsNotAllowed);
		else
		{
			EXPECT_EQ(outcome.result, N_OK);
			// Both sides are printed from the number, not copied from the input, so "007" and "-0"
			// are compared as 7 and 0.
			EXPECT_EQ(outcome.value, expected[i]);
		}
	}
}

} // namespace IntegerTextCases
