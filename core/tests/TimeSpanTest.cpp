/*
 * Checks how time spans are built, combined and taken apart. A span is a signed 64-bit count of
 * 100-nanosecond ticks, 10000 to the millisecond, so 1.5 s is 15000000. The functions that can
 * fail return a code and write through a pointer, and the tests preset that target to show that a
 * refused conversion or sum leaves it alone. Much of the input lies at the edges of the 64-bit
 * range.
 */
#include <NTime.h>
#include <KitTest.h>
#include <KitMessages.h>

#include <cmath>
#include <limits>

namespace TimeSpanCases
{

namespace
{

using FromUnits = NResult (*)(NDouble, NTimeSpan *);

struct FromUnitsCase
{
	const char *name;
	FromUnits function;
	NDouble value;
	NTimeSpan expected;
};

TEST(TimeSpan, FromUnitsRoundsToWholeMilliseconds)
{
	// Half a millisecond rounds away from zero: 0.0005 s is 0.5 ms and becomes 1 ms, or 10000
	// ticks, while 0.0004 s becomes 0. The last two rows are the largest whole milliseconds whose
	// ticks still fit in 64 bits.
	const FromUnitsCase cases[] = {
		{"1.5 s", NTimeSpanFromSeconds, 1.5, 15000000},
		{"-1.5 s", NTimeSpanFromSeconds, -1.5, -15000000},
		{"0.0004 s", NTimeSpanFromSeconds, 0.0004, 0},
		{"0.0005 s", NTimeSpanFromSeconds, 0.0005, 10000},
		{"-0.0005 s", NTimeSpanFromSeconds, -0.0005, -10000},
		{"1 day", NTimeSpanFromDays, 1.0, 864000000000},
		{"-0.5 h", NTimeSpanFromHours, -0.5, -18000000000},
		{"2.5 min", NTimeSpanFromMinutes, 2.5, 1500000000},
		{"largest ms", NTimeSpanFromMilliseconds, 922337203685477.0, 9223372036854770000},
		{"smallest ms", NTimeSpanFromMilliseconds, -922337203685477.0, -9223372036854770000},
	};
	for (const FromUnitsCase &c : cases)
	{
		// No row expects 1, so even the row that expects 0 shows that the value was written.
		NTimeSpan value = 1;
		EXPECT_EQ(c.function(c.value, &value), N_OK) << c.name;
		EXPECT_EQ(value, c.expected) << c.name;
	}
}

TEST(TimeSpan, FromUnitsRefusesNaNAndOutOfRange)
{
	NTimeSpan value = 7;
	EXPECT_EQ(NTimeSpanFromMilliseconds(std::nan(""), &value), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::ValueIsNaN, nullptr);
	// One millisecond past the largest accepted value: times 10000 it gives 9223372036854780000,
	// just above the 64-bit maximum of 9223372036854775807.
	EXPECT_EQ(NTimeSpanFromMilliseconds(922337203685478.0, &value), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(NTimeSpanFromDays(std::numeric_limits<double>::infinity(), &value), N_E_OVERFLOW);
	EXPECT_EQ(NTimeSpanFromDays(-1e10, &value), N_E_OVERFLOW);
	EXPECT_EQ(value, 7);
	EXPECT_EQ(NTimeSpanFromSeconds(1.0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PTimeSpanIsNull, "pTimeSpan");
}

TEST(TimeSpan, CreateFromComponents)
{
	NTimeSpan value;
	// 1 day, 2 h, 3 min, 4 s and 5 ms make 93784005 ms, which is 937840050000 ticks.
	ASSERT_EQ(NTimeSpanCreate(1, 2, 3, 4, 5, &value), N_OK);
	EXPECT_EQ(value, 937840050000);
	// Components may differ in sign and exceed their usual range: 24 hours cancel the day of -1.
	ASSERT_EQ(NTimeSpanCreate(-1, 24, 0, 0, 0, &value), N_OK);
	EXPECT_EQ(value, 0);
	EXPECT_EQ(NTimeSpanCreate(N_INT32_MAX, 0, 0, 0, 0, &value), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(NTimeSpanCreate(0, 0, 0, 0, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PTimeSpanIsNull, "pTimeSpan");
}

TEST(TimeSpan, ArithmeticRefusesSigned64BitOverflow)
{
	NTimeSpan result = 3;
	EXPECT_EQ(NTimeSpanAdd(N_INT64_MAX, 1, &result), N_E_OVERFLOW);
	EXPECT_EQ(NTimeSpanSubtract(N_INT64_MIN, 1, &result), N_E_OVERFLOW);
	// The minimum has no positive counterpart in 64 bits, so neither its negation nor its duration
	// exists.
	EXPECT_EQ(NTimeSpanNegate(N_INT64_MIN, &result), N_E_OVERFLOW);
	EXPECT_EQ(NTimeSpanDuration(N_INT64_MIN, &result), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(result, 3);

	ASSERT_EQ(NTimeSpanAdd(N_INT64_MAX, N_INT64_MIN, &result), N_OK);
	EXPECT_EQ(result, -1);
	// Lands exactly on the minimum, which is still a valid result.
	ASSERT_EQ(NTimeSpanSubtract(-1, N_INT64_MAX, &result), N_OK);
	EXPECT_EQ(result, N_INT64_MIN);
	ASSERT_EQ(NTimeSpanNegate(N_INT64_MAX, &result), N_OK);
	EXPECT_EQ(result, -N_INT64_MAX);
	ASSERT_EQ(NTimeSpanDuration(-42, &result), N_OK);
	EXPECT_EQ(result, 42);

	NInt order = 9;
	ASSERT_EQ(NTimeSpanCompare(N_INT64_MIN, N_INT64_MAX, &order), N_OK);
	EXPECT_EQ(order, -1);
	ASSERT_EQ(NTimeSpanCompare(5, -5, &order), N_OK);
	EXPECT_EQ(order, 1);
	ASSERT_EQ(NTimeSpanCompare(5, 5, &order), N_OK);
	EXPECT_EQ(order, 0);
	EXPECT_EQ(NTimeSpanCompare(1, 2, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
}

TEST(TimeSpan, ComponentsOfANegativeSpanAreNegative)
{
	// 90061001 ms is 86400000 + 3600000 + 60000 + 1000 + 1, one of each component.
	const NTimeSpan span = -90061001LL * 10000;
	NInt days = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
	NTimeSpanDecompose(span, &days, &hours, &minutes, &seconds, &milliseconds);
	EXPECT_EQ(days, -1);
	EXPECT_EQ(hours, -1);
	EXPECT_EQ(minutes, -1);
	EXPECT_EQ(seconds, -1);
	EXPECT_EQ(milliseconds, -1);

	NInt onlyDays = 0;
	// Components that are not wanted may be passed as null.
	NTimeSpanDecompose(span, &onlyDays, nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(onlyDays, -1);

	EXPECT_EQ(NTimeSpanGetDays(span), -1);
	EXPECT_EQ(NTimeSpanGetHours(span), -1);
	EXPECT_EQ(NTimeSpanGetMinutes(span), -1);
	EXPECT_EQ(NTimeSpanGetSeconds(span), -1);
	EXPECT_EQ(NTimeSpanGetMilliseconds(span), -1);
	EXPECT_EQ(NTimeSpanGetTicks(span), span);
}

TEST(TimeSpan, ComponentsOfTheLargestSpan)
{
	// 10675199 days, 2:48:05.477
	NInt days, hours, minutes, seconds, milliseconds;
	// The maximum is 922337203685477.5807 ms; the part below a millisecond is dropped, not
	// rounded, hence 477.
	NTimeSpanDecompose(N_INT64_MAX, &days, &hours, &minutes, &seconds, &milliseconds);
	EXPECT_EQ(days, 10675199);
	EXPECT_EQ(hours, 2);
	EXPECT_EQ(minutes, 48);
	EXPECT_EQ(seconds, 5);
	EXPECT_EQ(milliseconds, 477);
}

TEST(TimeSpan, Totals)
{
	const NTimeSpan dayAndHalf = 36LL * 36000000000;
	EXPECT_DOUBLE_EQ(NTimeSpanGetTotalDays(dayAndHalf), 1.5);
	EXPECT_DOUBLE_EQ(NTimeSpanGetTotalHours(dayAndHalf), 36.0);
	EXPECT_DOUBLE_EQ(NTimeSpanGetTotalMinutes(dayAndHalf), 2160.0);
	EXPECT_DOUBLE_EQ(NTimeSpanGetTotalSeconds(-15000000), -1.5);
	EXPECT_DOUBLE_EQ(NTimeSpanGetTotalMilliseconds(15000), 1.5);
	// The exact quotient would end in 477.58. At both extremes the total stops at the whole
	// millisecond that NTimeSpanFromMilliseconds still accepts.
	EXPECT_EQ(NTimeSpanGetTotalMilliseconds(N_INT64_MAX), 922337203685477.0);
	EXPECT_EQ(NTimeSpanGetTotalMilliseconds(N_INT64_MIN), -922337203685477.0);
}

}

} // namespace TimeSpanCases
