// Exact decimal digits of singles and doubles, digit rounding, values from
// digits and the classification functions.

#include "NumberTestSupport.h"

#include <cmath>
#include <random>

namespace FloatDigitsCases
{

using namespace NumberTest;
namespace Msg = KitMessages;

namespace
{

// Expects digit values 0 to 9, not characters; each one is added to '0'.
std::string DigitText(const NByte *digits, int count)
{
	std::string text;
	for (int i = 0; i < count; i++) text += char('0' + digits[i]);
	return text;
}

// The digits without trailing zeros, a space and the exponent.
template <typename F>
std::string DigitsOf(F value, NBool *negative = nullptr)
{
	// Longer than the 7 digits of a single or the 16 of a double; the functions fill the rest with
	// zeros, which are stripped below.
	NByte digits[20];
	NBool isNegative = NFalse;
	// A start value that stands out in the text if the function never sets the exponent.
	NInt exponent = 99;
	NResult result;
	// The size of F selects the function: four bytes for a single, otherwise the double version.
	if constexpr (sizeof(F) == 4) result = NSingleGetDigits(value, digits, 20, &isNegative, &exponent);
	else result = NDoubleGetDigits(value, digits, 20, &isNegative, &exponent);
	if (result != N_OK) return "failed";
	if (negative) *negative = isNegative;
	std::string text = DigitText(digits, 20);
	// For all zeros find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
	// erased and "0" is put in its place.
	text.erase(text.find_last_not_of('0') + 1);
	return (text.empty() ? "0" : text) + " " + std::to_string(exponent);
}

} // namespace

// The exponent belongs to the first digit, as in scientific notation: 0.25 is 2.5 times ten to the
// -1, hence "25 -1", and 100 is "1 2".
TEST(FloatDigits, FirstSignificantDigitsAndTheirPower)
{
	NBool negative = NFalse;
	EXPECT_EQ(DigitsOf(1.5f), "15 0");
	EXPECT_EQ(DigitsOf(0.25f), "25 -1");
	EXPECT_EQ(DigitsOf(100.0f), "1 2");
	EXPECT_EQ(DigitsOf(0.0f, &negative), "0 0");
	EXPECT_EQ(negative, NFalse);
	// Zero keeps its sign, which shows only in the separate flag.
	EXPECT_EQ(DigitsOf(-0.0f, &negative), "0 0");
	EXPECT_EQ(negative, NTrue);
	EXPECT_EQ(DigitsOf(-2.5, &negative), "25 0");
	EXPECT_EQ(negative, NTrue);
	// 0.1f is 0.100000001490116...: the 7-digit window 1000000 is followed by a 0.
	EXPECT_EQ(DigitsOf(0.1f), "1 -1");
	EXPECT_EQ(DigitsOf(0.1), "1 -1");
	// A double gives 16 digits, so the repeating threes stop there.
	EXPECT_EQ(DigitsOf(1.0 / 3), "3333333333333333 -1");
	// 123456792 (the single nearest 123456789): the eighth digit 9 rounds up.
	EXPECT_EQ(DigitsOf(123456789.0f), "1234568 8");
	// 16777215 ends in 5 after seven digits: half to even keeps 1677722 (2 is even, so 1677721|5 rounds up).
	EXPECT_EQ(DigitsOf(16777215.0f), "1677722 7");
	// A carry out of the first digit: 9999999.5 rounds to 10000000.
	EXPECT_EQ(DigitsOf(9999999.5), "99999995 6");
	// The literal lies closer to 1 than to the next single below it, so the value is already
	// exactly 1 before any digits are made.
	EXPECT_EQ(DigitsOf(0.99999999f), "1 0");
	EXPECT_EQ(DigitsOf(std::numeric_limits<float>::max()), "3402823 38");
	// The exact value begins 1.4012984, so the eighth digit 4 is dropped without rounding up.
	EXPECT_EQ(DigitsOf(std::numeric_limits<float>::denorm_min()), "1401298 -45");
	// The exact value begins 1.7976931348623157, so the seventeenth digit 7 raises the sixteenth
	// from 5 to 6.
	EXPECT_EQ(DigitsOf(std::numeric_limits<double>::max()), "1797693134862316 308");
	EXPECT_EQ(DigitsOf(std::numeric_limits<double>::denorm_min()), "4940656458412465 -324");
}

TEST(FloatDigits, ArgumentChecksAndZeroFilledArray)
{
	NByte digits[24];
	NBool negative;
	NInt exponent;
	EXPECT_EQ(NSingleGetDigits(1, nullptr, 7, &negative, &exponent), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ArDigitsIsNull, "arDigits");
	EXPECT_EQ(NDoubleGetDigits(1, digits, 16, nullptr, &exponent), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PIsNegativeIsNull, "pIsNegative");
	EXPECT_EQ(NDoubleGetDigits(1, digits, 16, &negative, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PExponentIsNull, "pExponent");
	// A single needs room for 7 digits and a double for 16; 6 and 15 are each one short.
	EXPECT_EQ(NSingleGetDigits(1, digits, 6, &negative, &exponent), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::DigitsLengthIsToSmall, nullptr);
	EXPECT_EQ(NDoubleGetDigits(1, digits, 15, &negative, &exponent), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::DigitsLengthIsToSmall, nullptr);

	// Each digit function starts by clearing the thread's error.
	std::fill(std::begin(digits), std::end(digits), NByte(7));
	EXPECT_EQ(NSingleGetDigits(0.375f, digits, 24, &negative, &exponent), N_OK);
	EXPECT_NO_LAST_ERROR();
	// 0.375 has three digits, and the other 21 places must be zeros and not the sevens put there
	// beforehand.
	EXPECT_EQ(DigitText(digits, 24), "375000000000000000000000");
	EXPECT_EQ(exponent, -1);
}

namespace
{

// The digits have a point after the first one and are scaled by ten to the exponent, so "123" with
// exponent 2 is 123.
struct RoundCase
{
	const char *digits;
	NInt exponent;
	// Places kept after the decimal point; a negative count rounds to the left of it.
	NInt decimals;
	// As long as the input, because the array is rounded in place and padded with zeros.
	const char *expectedDigits;
	NInt expectedExponent;
};

// Ties go to the even digit: 1.25 to one place gives 1.2, but 1.35 gives 1.4. A carry out of the
// first digit raises the exponent: 9.99 to one place becomes "100" with exponent 1, that is 10.0.
// An all-zero result has exponent 0.
const RoundCase kRoundCases[] = {
	{"999", 0, 1, "100", 1},
	{"125", 0, 1, "120", 0},
	{"135", 0, 1, "140", 0},
	{"126", 0, 1, "130", 0},
	{"4", -1, 0, "0", 0},
	{"6", -1, 0, "1", 0},
	{"5", -1, 0, "0", 0},
	{"51", -1, 0, "00", 0},  // only the first dropped digit decides
	{"96", -1, 2, "96", -1}, // nothing to drop
	{"96", -1, 1, "10", 0},
	{"96", -1, 0, "10", 0},
	{"123", 2, -1, "120", 2},  // to tens
	{"155", 2, -2, "200", 2},  // to hundreds
	{"9", -3, 1, "0", 0},      // more than one place below the kept ones
	{"0012", 0, 5, "1200", -2}, // leading zeros are normalised away
	{"000", 4, 1, "000", 0},
};

} // namespace

TEST(FloatDigits, RoundingDigitArrays)
{
	for (const RoundCase &c : kRoundCases)
	{
		SCOPED_TRACE(std::string(c.digits) + " e" + std::to_string(c.exponent) + " to " + std::to_string(c.decimals));
		// A writable copy, since NRoundDigits changes both the digits and the exponent.
		std::vector<NByte> digits;
		for (const char *p = c.digits; *p; p++) digits.push_back(NByte(*p - '0'));
		NInt exponent = c.exponent;
		// The count goes in by value, so the function cannot change the array's length.
		ASSERT_EQ(NRoundDigits(digits.data(), NInt(digits.size()), &exponent, c.decimals), N_OK);
		EXPECT_EQ(DigitText(digits.data(), int(digits.size())), c.expectedDigits);
		EXPECT_EQ(exponent, c.expectedExponent);
	}
	NByte digit = 1;
	NInt exponent = 0;
	EXPECT_EQ(NRoundDigits(nullptr, 1, &exponent, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ArDigitsIsNull, "arDigits");
	EXPECT_EQ(NRoundDigits(&digit, 1, nullptr, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PExponentIsNull, "pExponent");
	EXPECT_EQ(NRoundDigits(&digit, 0, &exponent, 0), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::DigitCountIsLessThanOne, nullptr);
}

namespace
{

// The exponent here is one higher than in DigitsOf, because the digits stand after the point: "15"
// with exponent 1 is 0.15 times 10, or 1.5, whereas DigitsOf writes 1.5 as "15 0".
template <typename F>
NResult FromDigits(const char *text, NInt exponent, bool negative, F *value)
{
	std::vector<NByte> digits;
	for (const char *p = text; *p; p++) digits.push_back(NByte(*p - '0'));
	// The size of F selects the function, as in DigitsOf.
	if constexpr (sizeof(F) == 4) return NSingleFromDigits(digits.data(), NInt(digits.size()), exponent, negative, value);
	else return NDoubleFromDigits(digits.data(), NInt(digits.size()), exponent, negative, value);
}

} // namespace

TEST(FloatDigits, ValuesFromDigits)
{
	float single = 7;
	double value = 7;
	EXPECT_EQ(FromDigits("15000000", 1, false, &single), N_OK);
	EXPECT_EQ(single, 1.5f);
	// The single version refuses exponent 39 and accepts 38; the double version draws the same
	// line between 309 and 308.
	EXPECT_EQ(FromDigits("15000000", 39, false, &single), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, Msg::ValueIsEitherToSmallOrToLarge, nullptr);
	// The value from the earlier call is still there, so a failed call does not write its output.
	EXPECT_EQ(single, 1.5f);
	EXPECT_EQ(FromDigits("15000000", -46, false, &single), N_OK);
	// Too small a value gives zero, not an error, and keeps its sign. The bits are compared
	// because 0.0 == -0.0 is true.
	EXPECT_TRUE(SameBits(single, 0.0f));
	EXPECT_EQ(FromDigits("15000000", -46, true, &single), N_OK);
	EXPECT_TRUE(SameBits(single, -0.0f));
	EXPECT_EQ(FromDigits("10000000000000000", 309, false, &value), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, Msg::ValueIsEitherToSmallOrToLarge, nullptr);
	EXPECT_EQ(FromDigits("99999999999999999", 308, false, &value), N_OK);
	// The factor of seventeen nines rounds to 1 as a double, so the expected value is 1e308.
	EXPECT_EQ(value, 1e308 * 0.99999999999999999);
	EXPECT_EQ(FromDigits("34028235", 39, false, &single), N_E_OVERFLOW);
	EXPECT_EQ(FromDigits("99999999", 38, true, &single), N_OK);
	EXPECT_EQ(single, -1e38f * 0.99999999f);
	// The nearest value, not a truncated one: 0.1 and 0.3 come back exactly.
	EXPECT_EQ(FromDigits("10000000000000000", 0, false, &value), N_OK);
	EXPECT_EQ(value, 0.1);
	EXPECT_EQ(FromDigits("30000000000000000", 0, false, &value), N_OK);
	EXPECT_EQ(value, 0.3);
	// Missing digits count as zeros, so one digit is enough for 0.1.
	EXPECT_EQ(FromDigits("1", 0, false, &single), N_OK);
	EXPECT_EQ(single, 0.1f);
	// Digits past the eighth (single) or seventeenth (double) are not read.
	EXPECT_EQ(FromDigits("123456789", 9, false, &single), N_OK);
	// The ninth digit is ignored: 0.12345678 times ten to the 9 is 123456780, not 123456789.
	EXPECT_EQ(single, 123456780.0f);
	// With only zero digits the exponent has no effect, but the sign is kept.
	EXPECT_EQ(FromDigits("0000", 3, true, &value), N_OK);
	EXPECT_TRUE(SameBits(value, -0.0));

	// The cast tells the template which F to use, as it cannot be deduced from a bare nullptr.
	EXPECT_EQ(FromDigits("1", 0, false, static_cast<float *>(nullptr)), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, nullptr, nullptr);
	EXPECT_EQ(NDoubleFromDigits(nullptr, 1, 0, NFalse, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::ArDigitsIsNull, "arDigits");
	const NByte none[1] = {1};
	EXPECT_EQ(NDoubleFromDigits(none, 0, 0, NFalse, &value), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::DigitsLengthIsLessThanOne, nullptr);
}

// Values below the normal range must not become zero: the power of ten that
// scales them lies outside the type's own range.
TEST(FloatDigits, SubnormalValuesFromDigits)
{
	float single;
	double value;
	// 0.1 times ten to the -39 is 1e-40, below the smallest normal single of about 1.18e-38.
	EXPECT_EQ(FromDigits("10000000", -39, false, &single), N_OK);
	EXPECT_EQ(single, 1e-40f);
	EXPECT_EQ(FromDigits("14012985", -44, false, &single), N_OK);
	EXPECT_EQ(single, std::numeric_limits<float>::denorm_min());
	// 0.71 times ten to the -45 is 7.1e-46, and half the smallest single is about 7.006e-46, so
	// this rounds up while 7.0e-46 below goes to zero.
	EXPECT_EQ(FromDigits("71", -45, true, &single), N_OK); // just above half the smallest
	EXPECT_EQ(single, -std::numeric_limits<float>::denorm_min());
	EXPECT_EQ(FromDigits("7", -45, false, &single), N_OK); // just below it
	EXPECT_TRUE(SameBits(single, 0.0f));
	EXPECT_EQ(FromDigits("1", -309, false, &value), N_OK);
	EXPECT_EQ(value, 1e-310);
	EXPECT_EQ(FromDigits("49406564584124654", -323, false, &value), N_OK);
	EXPECT_EQ(value, std::numeric_limits<double>::denorm_min());
	// 2.2250738585072014e-308 is the smallest normal double, the border between the two ranges.
	EXPECT_EQ(FromDigits("22250738585072014", -307, false, &value), N_OK);
	EXPECT_EQ(value, std::numeric_limits<double>::min());
	// 2e-325 is less than half of 4.94e-324, so zero is the nearest value.
	EXPECT_EQ(FromDigits("2", -324, false, &value), N_OK); // below half the smallest
	EXPECT_TRUE(SameBits(value, 0.0));
}

TEST(FloatDigits, Classification)
{
	// Copies the bytes into a cleared 64-bit integer; on a little-endian machine a float fills the
	// low half, so it compares directly with a 32-bit pattern. Comparing bits is needed for NaN,
	// which is not equal to itself.
	auto bitsOf = [](auto value) {
		uint64_t bits = 0;
		std::memcpy(&bits, &value, sizeof value);
		return bits;
	};
	EXPECT_EQ(bitsOf(NSingleGetPositiveInfinity()), 0x7F800000u);
	EXPECT_EQ(bitsOf(NSingleGetNegativeInfinity()), 0xFF800000u);
	EXPECT_EQ(bitsOf(NSingleGetNaN()), 0x7FC00000u);
	EXPECT_EQ(bitsOf(NDoubleGetPositiveInfinity()), 0x7FF0000000000000u);
	EXPECT_EQ(bitsOf(NDoubleGetNegativeInfinity()), 0xFFF0000000000000u);
	EXPECT_EQ(bitsOf(NDoubleGetNaN()), 0x7FF8000000000000u);

	const float inf = INFINITY, nan = NAN;
	EXPECT_TRUE(NSingleIsInfinity(-inf) && NSingleIsNegativeInfinity(-inf) && !NSingleIsPositiveInfinity(-inf));
	EXPECT_TRUE(NSingleIsPositiveInfinity(inf) && !NSingleIsNaN(inf));
	// The sign bit of a NaN must not matter.
	EXPECT_TRUE(NSingleIsNaN(nan) && NSingleIsNaN(-nan) && !NSingleIsInfinity(nan));
	EXPECT_FALSE(NSingleIsInfinity(std::numeric_limits<float>::max()));
	EXPECT_TRUE(NDoubleIsNegativeInfinity(-double(inf)) && !NDoubleIsPositiveInfinity(-double(inf)));
	EXPECT_TRUE(NDoubleIsNaN(double(nan)) && !NDoubleIsInfinity(double(nan)));
	EXPECT_FALSE(NDoubleIsNaN(std::numeric_limits<double>::max()));

	EXPECT_EQ(NSingleGetExponent(1.0f), 0);
	// The exponent is the power of two, without the sign: -3 is -1.5 times 2 to the 1.
	EXPECT_EQ(NSingleGetExponent(-3.0f), 1);
	EXPECT_EQ(NSingleGetExponent(0.5f), -1);
	// Subnormals all report the lowest normal exponent, -126 here and -1022 for doubles, however
	// small they are.
	EXPECT_EQ(NSingleGetExponent(std::numeric_limits<float>::denorm_min()), -126);
	// Zero, infinity and NaN have no usable exponent and report 0, the same answer as for 1.0.
	EXPECT_EQ(NSingleGetExponent(0.0f), 0);
	EXPECT_EQ(NSingleGetExponent(inf), 0);
	EXPECT_EQ(NSingleGetExponent(nan), 0);
	EXPECT_EQ(NDoubleGetExponent(1e300), 996);
	EXPECT_EQ(NDoubleGetExponent(std::numeric_limits<double>::denorm_min()), -1022);
	EXPECT_EQ(NDoubleGetExponent(-0.0), 0);
}

// Thousands of random bit patterns of every magnitude, subnormals included,
// against python3's exact decimal expansion of the same value with the same
// rounding on the first dropped digit.
TEST(FloatDigits, AgreeWithPythonExactExpansion)
{
	// Each input line holds a digit count and a hexadecimal value. The script pads the exact
	// digits with zeros, rounds half to even on the one digit after the kept ones, and divides a
	// carry such as 10000000 by ten while raising the exponent. Its output has the same form as
	// DigitsOf: digits without trailing zeros, a space, the exponent.
	static const char kScript[] = R"PY(
import sys
from decimal import Decimal
for line in sys.stdin:
    count, text = line.split()
    count = int(count)
    d = abs(Decimal(float.fromhex(text)))
    if d == 0:
        print('0 0')
        continue
    t = d.as_tuple()
    digits = list(t.digits) + [0] * (count + 1)
    exponent = len(t.digits) - 1 + t.exponent
    kept = int(''.join(map(str, digits[:count])))
    following = digits[count]
    if following > 5 or (following == 5 and kept % 2 == 1):
        kept += 1
    if kept == 10 ** count:
        kept //= 10
        exponent += 1
    print(str(kept).rstrip('0') or '0', exponent)
)PY";
	// A fixed seed gives the same patterns on each run, so a failure can be repeated.
	std::mt19937_64 random(1729);
	std::vector<std::string> lines, actual;
	char hex[64];
	for (int i = 0; i < 8000; i++)
	{
		uint64_t bits = random();
		// Every fourth value short, so that exact ties and short expansions occur.
		if (i % 4 == 0) bits &= ~uint64_t(0) << (random() % 64);
		// Even steps test singles, taken from the upper half of the random bits, and odd steps
		// test doubles.
		if (i % 2 == 0)
		{
			float single;
			uint32_t low = uint32_t(bits >> 32);
			std::memcpy(&single, &low, sizeof single);
			// Infinities and NaNs have no digits. Skipping before either push_back keeps lines and
			// actual in step.
			if (!std::isfinite(single)) continue;
			// "%a" writes the value exactly in hexadecimal, so no decimal rounding gets between
			// the two sides; widening a single to double loses nothing.
			std::snprintf(hex, sizeof hex, "%a", double(single));
			lines.push_back(std::string("7 ") + hex);
			actual.push_back(DigitsOf(single));
		}
		else
		{
			double value;
			std::memcpy(&value, &bits, sizeof value);
			if (!std::isfinite(value)) continue;
			std::snprintf(hex, sizeof hex, "%a", value);
			// 16 is the number of digits NDoubleGetDigits gives, as 7 is for singles.
			lines.push_back(std::string("16 ") + hex);
			actual.push_back(DigitsOf(value));
		}
	}
	// Python runs once over all the lines, and the results are then compared in order.
	ExpectSameLines(lines, actual, RunPython(kScript, lines));
}

} // namespace FloatDigitsCases
