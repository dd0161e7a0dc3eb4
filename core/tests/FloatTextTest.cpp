// Single and double formatting with number format strings and parsing with
// number styles.

#include "NumberTestSupport.h"

#include <charconv>
#include <cmath>
#include <random>

namespace FloatTextCases
{

using namespace NumberTest;
namespace Msg = KitMessages;

namespace
{

// Checks how single and double values turn into text and how text is read back. Two tables drive
// the main tests: a row gives either the expected text or value, or the code and message of the
// expected failure, and a loop runs it through the single or the double functions. The constants
// here bundle the narrow and wide entry points that the loops hand to the shared helpers. The
// remaining tests probe extreme lengths, buffers, arguments and styles, then compare random
// decimals with std::from_chars and with a Python script that reads the same texts.
const FormatTwins<NSingle> kSingleFormat{NSingleToStringDstA, NSingleToStringDstW, NSingleToStringA, NSingleToStringW};
const FormatTwins<NDouble> kDoubleFormat{NDoubleToStringDstA, NDoubleToStringDstW, NDoubleToStringA, NDoubleToStringW};
const ParseTwins<NSingle> kSingleParse{NSingleParseA, NSingleParseW, NSingleTryParseA, NSingleTryParseW};
const ParseTwins<NDouble> kDoubleParse{NDoubleParseA, NDoubleParseW, NDoubleTryParseA, NDoubleTryParseW};

// Cases hold the value as a double; single cases narrow it first.
struct FloatFormatCase
{
	// Chooses the function set in the loop, and with it whether value is narrowed to float before
	// formatting.
	bool single;
	double value;
	const char *format;
	const char *expected; // nullptr: fails
	// Read only when expected is nullptr; a row that gives a text leaves the three failure fields
	// at their defaults.
	NResult code = 0;
	const char *message = nullptr;
	// Stays null for format string faults, which are recorded without a parameter name; the NaN
	// and infinity rows name "value" instead.
	const char *param = nullptr;
};

// Short names for the first column, so that a row starts with its precision: S sets single to
// true, D to false.
constexpr bool S = true, D = false;
const double kInf = INFINITY, kNaN = NAN;

// Without a precision, F and P give two decimals and E gives six. G keeps seven significant digits
// for a single and sixteen for a double, and turns to an exponent early: the single 123456 stays
// plain but 1234567 becomes 1.234567E+6. Ties go to the even digit, so F0 makes 2 of 2.5 and 4 of
// 3.5. A plus modifier marks positive values but neither zero nor NaN, and a value that rounds to
// zero loses its minus. NaN and infinity fail unless the format has an exclamation mark.
const FloatFormatCase kFormatCases[] = {
	{S, 1.5, "G", "1.5"},
	{S, 1.5, "D", "1.5"},
	{S, 1.5, nullptr, "1.5"},
	{S, 1.5, "F", "1.50"},
	{S, 1.5, "E", "1.500000E+000"},
	{S, 1.5, "e", "1.500000e+000"},
	{S, 1.5, "P", "150.00%"},
	{S, 1.5, "G+", "+1.5"},
	{S, 1234.5, "E", "1.234500E+003"},
	{S, 1234.5, "E~", "1.2345E+3"},
	{S, 1234.5, "G3", "1.234E+3"}, // 1.2345 to three places: the 5 rounds to the even 4
	{S, 1e20, "G", "1E+20"},
	{S, 1e20, "D", "100000000000000000000"},
	{S, 0.0001, "G", "0.0001"},
	{S, 0.00001, "G", "1E-5"},
	{S, 123456, "G", "123456"},
	{S, 1234567, "G", "1.234567E+6"},
	{S, 123456789, "G", "1.234568E+8"},
	{S, 3.14, "G0", "3"},
	{S, 3.14, "E0", "3E+000"},
	{S, 2.5, "F0", "2"},
	{S, 3.5, "F0", "4"},
	{S, 0.96, "F1", "1.0"},
	{S, 9.96, "F1", "10.0"},
	{S, 9.9999999, "E2", "1.00E+001"},
	{S, 0, "F2", "0.00"},
	{S, -0.0, "F2", "0.00"},
	{S, -0.001, "F2", "0.00"},
	{S, 0, "G", "0"},
	{S, 0, "G+", "0"},
	{S, 0, "E", "0.000000E+000"},
	{S, -0.5, "G", "-0.5"},
	{S, 0.5, "G%", "50%"},
	{S, 0.123, "P1", "12.3%"},
	{S, 0.1, "F", "0.10"},
	{S, 0.1, "F=", "0.10"},
	{S, 0.1, "G=", "0.10"},
	{S, 1.5, "e~", "1.5"},
	{S, -2e-20, "e3", "-2.000e-020"},
	{S, 1e-45, "G", "1.401298E-45"},
	{S, 3.4028234663852886e38, "D", "340282300000000000000000000000000000000"},
	{D, 1.0 / 3, "G", "0.3333333333333333"},
	{D, 0.1, "G", "0.1"},
	{D, 1e308, "G", "1E+308"},
	{D, 4.9406564584124654e-324, "G", "4.940656458412465E-324"},
	{D, 123.456, "F", "123.46"},
	{D, 123456789012345.6, "G", "123456789012345.6"},
	{D, 1234567890123456.7, "G", "1.234567890123457E+15"},
	{D, 2.5e-7, "F9", "0.000000250"},
	{D, 2.5e-7, "D9", "0.00000025"},
	{D, -7, "F0+", "-7"},
	{S, kNaN, "G", nullptr, -10, Msg::ValueIsInvalid, "value"},
	{D, kInf, "E", nullptr, -10, Msg::ValueIsInvalid, "value"},
	{S, kNaN, "G!", "NaN"},
	{D, kNaN, "P!+", "NaN"},
	{D, -kNaN, "G!+", "NaN"},
	{S, -kInf, "G!", "-Infinity"},
	{D, -kInf, "G!", "-Infinity"},
	{S, kInf, "G!+", "+Infinity"},
	{D, kInf, "P!", "Infinity"},
	{S, 1, "H", nullptr, -13, Msg::InvalidFloatingPointNumberFormat},
	{D, 1, "X8", nullptr, -13, Msg::InvalidFloatingPointNumberFormat},
	{S, 1, "B", nullptr, -13, Msg::InvalidFloatingPointNumberFormat},
	{D, 1, "o", nullptr, -13, Msg::InvalidFloatingPointNumberFormat},
	{D, 1, "Y", nullptr, -13, Msg::InvalidNumberFormatCharacter},
	{D, 1, "F2 ", nullptr, -13, Msg::InvalidNumberFormatModifier},
};

} // namespace

// Walks kFormatCases, building a trace label for each row because a failed expectation inside the
// loop would not tell which row it came from.
TEST(FloatFormat, ExamplesOfEveryForm)
{
	for (const FloatFormatCase &c : kFormatCases)
	{
		// A null format is printed as NULL, since appending a null char pointer to a std::string
		// is undefined.
		SCOPED_TRACE(std::string(c.single ? "Single " : "Double ") + std::to_string(c.value) + " with " +
			(c.format ? c.format : "NULL"));
		// The cast to float is part of the case: 1e-45 narrows to the smallest subnormal single,
		// which is why its row expects 1.401298E-45.
		FormatOutcome outcome = c.single ? FormatAll(kSingleFormat, float(c.value), c.format)
										 : FormatAll(kDoubleFormat, c.value, c.format);
		// A row with a text compares only the text; a row without one compares the whole recorded
		// error, parameter name included.
		if (c.expected) EXPECT_EQ(TextOf(outcome), c.expected);
		else EXPECT_EQ(outcome.error, ErrorOf(c.code, c.message, c.param));
	}
}

TEST(FloatFormat, LongestTextsFitAndBuffersAreChecked)
{
	// Every digit of the largest and the smallest double in the fixed form.
	FormatOutcome largest = FormatAll(kDoubleFormat, -std::numeric_limits<double>::max(), "D+%");
	// One minus, 311 digits and one percent sign. The largest double has 309 integer digits, and
	// the percent modifier multiplies by 100, which adds two more. The plus modifier adds nothing
	// to a negative value.
	EXPECT_EQ(largest.text.size(), 1u + 311u + 1u);
	// Sixteen significant digits are kept, so 1.7976931348623157 rounds to 1.797693134862316 and
	// zeros fill the rest; the eighteenth character is the first of those zeros.
	EXPECT_EQ(largest.text.substr(0, 18), "-17976931348623160");
	FormatOutcome smallest = FormatAll(kDoubleFormat, std::numeric_limits<double>::denorm_min(), "D");
	// The leading digit stands at the 324th decimal place, so 323 zeros come between the point and
	// the sixteen kept digits.
	EXPECT_EQ(smallest.text, "0." + std::string(323, '0') + "4940656458412465");
	// Minus, the 301 integer digits of 1e300, the point and 99 decimals.
	EXPECT_EQ(FormatAll(kDoubleFormat, -1e300, "F99").text.size(), 1u + 301u + 1u + 99u);

	// The marker characters make any write into the buffer visible after the failing call.
	char buffer[4] = {'#', '#', '#', '#'};
	// A null buffer asks for the length alone: "1.50" counts four, and the terminator is not
	// included even though it is requested.
	EXPECT_EQ(NDoubleToStringDstA(1.5, "F", nullptr, 0, NTrue), 4);
	// Four characters would hold "1.50" but not its terminator, so the call has to fail and leave
	// the buffer as it was.
	EXPECT_EQ(NDoubleToStringDstA(1.5, "F", buffer, 4, NTrue), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueLengthIsInsufficient, "valueLength");
	EXPECT_EQ(buffer[0], '#');
	EXPECT_EQ(NSingleToStringA(1.5f, "F", NTrue, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ParValueIsNull, "parValue");
}

namespace
{

struct FloatParseCase
{
	bool single;
	// A std::string rather than a char pointer, so that rows can hold embedded null characters
	// together with their real length.
	std::string text;
	NNumberStyle style;
	// In a failure row this holds a small negative code such as -13, which a double represents
	// exactly, so converting it back to NResult loses nothing.
	double expected; // the value (compared bit for bit after narrowing), or the failure's code
	const char *message = nullptr; // set for failures
};

constexpr NNumberStyle kDefault = nnsDefault;
// The default style refuses "nan" and "Infinity" with messages of their own; rows that expect
// those values to be read need this style.
constexpr NNumberStyle kNaNStyle = nnsDefault | nnsAllowNaNAndInfinity;

// Range is judged by decimal order, not by the type's true maximum: the single "3.4e38" fails
// although a float could hold it, while "9.9e37" passes. At the low end "1e-325" still reads as
// zero but "1e-326" fails. The percent style divides by 100 whether or not a percent sign follows,
// so "50" gives 0.5 too. Null characters are reported ahead of other faults: "1.2.3" followed by
// one names the null character, not the second period.
const FloatParseCase kParseCases[] = {
	{D, "1.5", kDefault, 1.5},
	{D, " -1.5e3 ", kDefault, -1500},
	{D, ".5", kDefault, 0.5},
	{D, "5.", kDefault, 5},
	{D, "1e+5", kDefault, 100000},
	{D, "1E-5", kDefault, 1e-5},
	{D, "-0", kDefault, -0.0},
	{S, "-0.000", kDefault, -0.0},
	{D, "0.1", kDefault, 0.1},
	{D, "0.3", kDefault, 0.3},
	{D, "00012.50", kDefault, 12.5},
	{D, "3.14159265358979323846", kDefault, 3.141592653589793},
	{D, "- 5", kDefault, -13, Msg::NoIntegerOrFractionDigits},
	{D, "1 2", kDefault, -13, Msg::NumberEndingNotExponent},
	{D, "1.5e3", nnsDecimal, -13, Msg::NumberEndingNotExponent},
	{D, "1.5", nnsDecimal, 1.5},
	{D, "1e3", nnsExponential, 1000},
	{D, "-1", nnsExponential, -13, Msg::SignIsNotAllowed},
	{D, "-1", nnsDecimal | nnsAllowSign, -1},
	{D, " 1", nnsDecimal, -13, Msg::LeadingWhitespaceIsNotAllowed},
	{D, "1 ", nnsDecimal | nnsAllowLeadingWhiteSpace, -13, Msg::TrailingWhitespaceIsNotAllowed},
	{D, ".", kDefault, -13, Msg::NoIntegerOrFractionDigits},
	{D, "", kDefault, -13, Msg::NoIntegerOrFractionDigits},
	{D, "-", kDefault, -13, Msg::NoIntegerOrFractionDigits},
	{D, "1.2.3", kDefault, -13, Msg::UnexpectedPeriod},
	{D, "1e", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "1e 5", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "1e5.0", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "1e99999999999", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "1ee5", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "nan", kDefault, -13, Msg::NaNIsNotAllowed},
	{D, "Infinity", kDefault, -13, Msg::InfinityIsNotAllowed},
	{D, "nan", kNaNStyle, kNaN},
	{D, "-NaN", kNaNStyle, kNaN},
	{S, "-INFINITY", kNaNStyle, -kInf},
	{D, " +infinity ", kNaNStyle, kInf},
	{D, "Inf", kNaNStyle, -13, Msg::NoIntegerOrFractionDigits},
	{D, "50%", kDefault | nnsAllowPercent, 0.5},
	{D, "50", kDefault | nnsAllowPercent, 0.5},
	{D, "-5e1%", kDefault | nnsAllowPercent, -0.5},
	{D, "50%", kDefault, -13, Msg::NumberEndingNotExponent},
	{D, "50%%", kDefault | nnsAllowPercent, -13, Msg::NumberEndingNotExponent},
	{S, "1e38", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{S, "9.9e37", kDefault, 9.9e37},
	{S, "100000000000000000000000000000000000000", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{S, "3.4e38", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{D, "1e308", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{D, "9.999999999999999e307", kDefault, 9.999999999999999e307},
	{S, "0e50", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge}, // tested on the order alone
	{D, "0e308", kDefault, 0},
	{D, "00e309", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{S, "1e-50", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{S, "0." + std::string(50, '0') + "1", kDefault, 0},
	{D, "1e-326", kDefault, -8, Msg::ValueIsEitherToSmallOrToLarge},
	{D, "1e-325", kDefault, 0},
	{S, "123456789", kDefault, 123456800},
	{S, "99999999", kDefault, 100000000},
	{S, "1.0000005", kDefault, 1.0},       // the eighth digit 5 after an even 0 rounds down
	{S, "1.0000015", kDefault, 1.000002},  // and after an odd 1 up
	{S, "1.00000051", kDefault, 1.0},      // later digits play no part
	// Subnormal values keep their value.
	{S, "1e-40", kDefault, 1e-40},
	{S, "1.401298e-45", kDefault, 1.401298464324817e-45},
	{D, "1e-310", kDefault, 1e-310},
	{D, "-4.940656458412465e-324", kDefault, -4.9406564584124654e-324},
	{D, "2.225073858507201e-308", kDefault, 2.225073858507201e-308},
	{D, std::string("1\0", 2), kDefault, -13, Msg::NullCharacterInsideString},
	{D, std::string("1.2.3\0", 6), kDefault, -13, Msg::NullCharacterInsideString},
	{D, std::string("1e\0", 3), kDefault, -13, Msg::NullCharacterInsideString},
	{D, "1e5\xc2\xb5", kDefault, -13, Msg::NonAsciiCharacterInsideString},
	// Long runs of digits: the sixteen kept ones, rounded on the seventeenth.
	{D, "99999999999999999999999", kDefault, 1e23},
	{D, "0.000000001234567890123456789", kDefault, 1.234567890123457e-9},
	{D, "12345678.12345678e-3", kDefault, 12345.67812345678},
	{D, "1234567812345678.5", kDefault, 1234567812345678},
	{D, "1234567812345679.5", kDefault, 1234567812345680},
	// Exactly half-way between two doubles: ties go to the even one.
	{D, "9007199254740993", kDefault, 9007199254740992},
	{D, "9007199254740995", kDefault, 9007199254740996},
	{D, "1e0000000005", kDefault, 100000},
	{D, "1e+-5", kDefault, -13, Msg::NumberExponentNotInteger},
	{D, "1e-0", kDefault, 1},
	{D, "1\xc2\xb5", kDefault, -13, Msg::NonAsciiCharacterInsideString},
	{S, "abc", kDefault, -13, Msg::NoIntegerOrFractionDigits},
};

} // namespace

// Walks kParseCases through the single or the double functions and brings both outcomes into the
// same local variables, so that the error and result checks at the end serve both precisions.
TEST(FloatParse, ExamplesOfEveryStyle)
{
	for (const FloatParseCase &c : kParseCases)
	{
		SCOPED_TRACE(std::string(c.single ? "Single \"" : "Double \"") + c.text + "\" style " + std::to_string(c.style));
		NResult result;
		ErrorSnapshot error;
		bool same;
		if (c.single)
		{
			ParseOutcome<NSingle> outcome = ParseAll(kSingleParse, c.text, c.style);
			result = outcome.result;
			error = outcome.error;
			// A failed parse must leave positive zero in the output. On success the bits are
			// compared, because -0.0 == 0.0 would hide a lost sign; NaN is the exception, where
			// any NaN pattern is accepted.
			same = c.message ? SameBits(outcome.value, 0.0f)
							 : SameBits(outcome.value, float(c.expected)) || (std::isnan(c.expected) && NSingleIsNaN(outcome.value));
		}
		else
		{
			ParseOutcome<NDouble> outcome = ParseAll(kDoubleParse, c.text, c.style);
			result = outcome.result;
			error = outcome.error;
			same = c.message ? SameBits(outcome.value, 0.0)
							 : SameBits(outcome.value, c.expected) || (std::isnan(c.expected) && NDoubleIsNaN(outcome.value));
		}
		EXPECT_TRUE(same);
		// The message decides which kind of row this is, so expected is converted to a code only
		// where it really holds one.
		if (c.message) EXPECT_EQ(error, ErrorOf(NResult(c.expected), c.message));
		else EXPECT_EQ(result, N_OK);
	}
}

// The table accepts any NaN, so the exact bits are pinned here: the sign in "-nan" is dropped and
// both precisions give the same pattern as their GetNaN functions.
TEST(FloatParse, NaNIsTheQuietPositiveOne)
{
	NSingle single;
	NDouble value;
	// A length of -1 means that the text runs up to its terminator.
	ASSERT_EQ(NSingleParseA("-nan", -1, nnsDefault | nnsAllowNaNAndInfinity, &single), N_OK);
	EXPECT_TRUE(SameBits(single, NSingleGetNaN()));
	ASSERT_EQ(NDoubleParseW(u"NAN", -1, nnsDefault | nnsAllowNaNAndInfinity, &value), N_OK);
	EXPECT_TRUE(SameBits(value, NDoubleGetNaN()));
}

// Argument faults carry the name of the offending parameter, whereas faults in the text itself are
// recorded without one.
TEST(FloatParse, ArgumentsAndStyles)
{
	NDouble value = 5;
	NBool valid;
	EXPECT_EQ(NDoubleParseA("1", -2, nnsDefault, &value), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::ValueLengthIsLessThanMinusOne, "valueLength");
	// A null text is refused here because its length is 1; with length 0 it counts as empty text,
	// as shown further down.
	EXPECT_EQ(NDoubleParseW(nullptr, 1, nnsDefault, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ArValueIsNull, "arValue");
	EXPECT_EQ(NSingleTryParseA("1", 1, nnsDefault, nullptr, &valid), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
	EXPECT_EQ(NDoubleTryParseA("1", 1, nnsDefault, &value, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PResultIsNull, "pResult");
	// Each of these values must be refused as a style even though the text "1" itself is valid, so
	// the failure can only come from the style check.
	for (NNumberStyle style : {2, 3, 4, 6, 7, 0x100, -1})
	{
		EXPECT_EQ(NDoubleTryParseA("1", 1, style, &value, &valid), N_E_ARGUMENT) << style;
		EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::StyleIsInvalid, "style");
		EXPECT_EQ(NSingleParseW(u"1", 1, style, reinterpret_cast<NSingle *>(&value)), N_E_ARGUMENT) << style;
	}
	// Null with length 0 passes the argument checks and then fails as text without digits, the
	// same outcome as the empty string in the table.
	EXPECT_EQ(NDoubleParseA(nullptr, 0, nnsDefault, &value), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NoIntegerOrFractionDigits, nullptr);
	// With length -1 reading stops at the first null character, so the 9 behind it is not seen. In
	// the table rows, where the null character lies inside the given length, it is a fault.
	EXPECT_EQ(NDoubleParseA("2.5\0" "9", -1, nnsDefault, &value), N_OK);
	EXPECT_EQ(value, 2.5);
}

namespace
{

// The text of a random decimal with at most `digits` significant digits whose
// order (the power of ten just above it) lies in [lowOrder, highOrder].
std::string RandomDecimal(std::mt19937_64 &random, int digits, int lowOrder, int highOrder)
{
	// Between one digit and the full number, so short texts are drawn as well as those that use
	// all kept digits.
	int count = 1 + int(random() % uint64_t(digits));
	// The first digit is never zero; otherwise the value would lie below the order that was drawn.
	std::string mantissa(1, char('1' + random() % 9));
	for (int i = 1; i < count; i++) mantissa += char('0' + random() % 10);
	// The point may fall before the first digit, between two digits or after the last one, which
	// gives texts such as "0.125", "1.25" and "125.".
	int point = int(random() % uint64_t(count + 1));
	int order = lowOrder + int(random() % uint64_t(highOrder - lowOrder + 1));
	std::string text = random() % 2 ? "-" : "";
	text += point == 0 ? "0." + mantissa : mantissa.substr(0, size_t(point)) + "." + mantissa.substr(size_t(point));
	// Moving the point must not change the order, so the exponent makes up for it. With mantissa
	// 125, point 1 and order 3 the text is "1.25e2", and with point 0 it is "0.125e3"; both are
	// 125, just below ten to the third.
	return text + "e" + std::to_string(order - point);
}

} // namespace

// Plain decimal texts with no more digits than the kit keeps are read as
// the standard library reads them (correctly rounded), through every path:
// exact products, the fast 128-bit step and the exact big-number step.
template <typename F>
void ExpectSameAsFromChars(const char *name, int maxDigits, int lowOrder, int highOrder, F kitLimit,
	NResult (*parse)(const NAChar *, NInt, NNumberStyle, F *), NResult (*parseW)(const NWChar *, NInt, NNumberStyle, F *))
{
	SCOPED_TRACE(name);
	// A fixed seed gives the same sequence of texts on every run, so a failure can be repeated.
	std::mt19937_64 random(57721);
	int compared = 0;
	for (int i = 0; i < 40000; i++)
	{
		std::string text = RandomDecimal(random, maxDigits, lowOrder, highOrder);
		if (i % 4 == 0)
		{
			// Some as integers: without the point and the exponent.
			const size_t point = text.find('.'), exponent = text.find('e');
			// Joins the digits on both sides of the point and drops the exponent: "-1.25e2"
			// becomes "-125", and "0.125e3" becomes "0125", which also tests a leading zero.
			text = text.substr(0, point) + text.substr(point + 1, exponent - point - 1);
		}
		SCOPED_TRACE(text);
		F expected = 0;
		const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
		// Makes sure the reference read the entire text; a partial read would compare different
		// numbers. This holds for out-of-range texts too, since from_chars still reports the end
		// of the pattern.
		ASSERT_EQ(end, text.data() + text.size());
		// The start value 7 differs from the zero in expected, so an output that is not written
		// does not pass for a parsed zero.
		F value = 7, wideValue = 7;
		const NResult result = parse(text.data(), NInt(text.size()), nnsDefault, &value);
		const std::u16string wide(text.begin(), text.end());
		// Both widths must give the same result code, including for texts that are then skipped
		// below.
		EXPECT_EQ(parseW(wide.data(), NInt(wide.size()), nnsDefault, &wideValue), result);
		// The kit's range ends at 10^38 or 10^308, and far below the smallest
		// value from_chars has no result.
		if (result == N_E_OVERFLOW)
		{
			// An overflow is accepted only where the reference also found no value or where the
			// magnitude reaches kitLimit; for anything between, it counts as a failure.
			EXPECT_TRUE(error != std::errc() || std::fabs(expected) >= kitLimit);
			continue;
		}
		// The kit may return zero for a tiny value for which from_chars reports out of range, and
		// then there is nothing to compare with.
		if (error != std::errc()) continue;
		ASSERT_EQ(result, N_OK);
		EXPECT_TRUE(SameBits(value, expected)) << value << " instead of " << expected;
		EXPECT_TRUE(SameBits(wideValue, expected));
		compared++;
	}
	// Guards the two continue statements: without a minimum, a parser that overflowed too often
	// could leave few texts compared and still pass.
	EXPECT_GT(compared, 34000);
}

TEST(FloatParse, PlainDecimalsAgreeWithFromChars)
{
	// Digit counts match what is kept for each precision, 16 and 7, and the orders run slightly
	// past both ends of the range so that its limits are crossed.
	ExpectSameAsFromChars<NDouble>("Double", 16, -330, 310, 1e308, NDoubleParseA, NDoubleParseW);
	ExpectSameAsFromChars<NSingle>("Single", 7, -48, 40, 1e38f, NSingleParseA, NSingleParseW);
}

// Decimal texts over the whole range, subnormals included, read as the
// nearest value: checked against python3's float() and an exact nearest
// single computed from fractions.
TEST(FloatParse, NearestValueAgreesWithPython)
{
	// Python's float is a double, so packing it as a single rounds a second time and can land one
	// step off. The script therefore measures the exact distance of the guess and its two
	// neighbours as fractions, takes the nearest and settles a tie by the even bit pattern. It
	// prints fixed-width hexadecimal, which the C++ side has to match character for character.
	static const char kScript[] = R"PY(
import struct, sys
from fractions import Fraction
def single_bits(text):
    exact = Fraction(text)
    sign = 0x80000000 if exact < 0 else 0
    exact = abs(exact)
    guess = struct.unpack('<I', struct.pack('<f', float(exact)))[0]
    best = None
    for bits in (guess - 1, guess, guess + 1):
        if bits < 0 or bits >= 0x7f800000:
            continue
        distance = abs(Fraction(struct.unpack('<f', struct.pack('<I', bits))[0]) - exact)
        if best is None or distance < best[0] or (distance == best[0] and bits % 2 == 0):
            best = (distance, bits)
    return best[1] | sign
for line in sys.stdin:
    kind, text = line.split()
    if kind == 's':
        print('%08x' % single_bits(text))
    else:
        print('%016x' % struct.unpack('<Q', struct.pack('<d', float(text)))[0])
)PY";
	std::mt19937_64 random(314159);
	std::vector<std::string> lines;
	std::vector<std::string> actual;
	char bits[32];
	for (int i = 0; i < 6000; i++)
	{
		// Even rounds test singles and odd rounds doubles, so both kinds are mixed in a single run
		// of the script.
		if (i % 2 == 0)
		{
			std::string text = RandomDecimal(random, 7, -44, 38);
			NSingle value = 0;
			// A refused text is skipped before anything is stored, which keeps lines and actual
			// the same length and in step.
			if (NSingleParseA(text.c_str(), -1, nnsDefault, &value) != N_OK) continue;
			uint32_t raw;
			// Copying the bytes gives the bit pattern without reading a float through an integer
			// pointer.
			std::memcpy(&raw, &value, sizeof raw);
			std::snprintf(bits, sizeof bits, "%08x", raw);
			// The leading letter is what the script splits off to choose between its single and
			// double branches.
			lines.push_back("s " + text);
		}
		else
		{
			std::string text = RandomDecimal(random, 16, -323, 308);
			NDouble value = 0;
			if (NDoubleParseA(text.c_str(), -1, nnsDefault, &value) != N_OK) continue;
			uint64_t raw;
			std::memcpy(&raw, &value, sizeof raw);
			std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(raw));
			lines.push_back("d " + text);
		}
		actual.push_back(bits);
	}
	// Fewer than a hundred of the 6000 texts may be refused; otherwise the comparison would cover
	// too little to mean anything.
	ASSERT_GT(lines.size(), 5900u);
	ExpectSameLines(lines, actual, RunPython(kScript, lines));
}

} // namespace FloatTextCases
