/*
 * Checks date and time functions that hold a moment as one integer, the count of 100-nanosecond
 * ticks since the start of 0001-01-01. Fixed tables pin the edges of the calendar, and a python
 * script supplies several hundred more points computed independently. The error tests often pass
 * several bad arguments at once, so the code, message and parameter name that come back show which
 * check runs first. Outputs are often preset to an odd value, to reveal whether a call wrote to
 * them. The last error is read straight after the call that set it, before another failure can
 * replace it.
 */
#include <NTime.h>
#include <KitTest.h>
#include <KitMessages.h>

#include "KitPython.h"

#include <cmath>

namespace DateTimeCases
{

namespace
{

// The last tick of 9999-12-31: 3652059 days of 864000000000 ticks make 3155378976000000000, less
// one because the count starts at 0. Adding 1 gives the smallest invalid value, which the tests
// below use as their bad date.
constexpr NDateTime MaxDateTime = 3155378975999999999ULL;
constexpr NInt64 TicksPerDay = 864000000000;

// Builds expected values through the library itself, so its results are only as good as
// NDateTimeCreateEx, which the python comparison below checks against independent tick counts. It
// uses EXPECT because the ASSERT macros need a function returning void; after a failed create the
// test goes on with whatever value holds, 0 if the call left it alone.
NDateTime Date(NInt year, NInt month, NInt day, NInt hour = 0, NInt minute = 0, NInt second = 0, NInt millisecond = 0)
{
	NDateTime value = 0;
	EXPECT_EQ(NDateTimeCreateEx(year, month, day, hour, minute, second, millisecond, &value), N_OK)
		<< year << "-" << month << "-" << day;
	return value;
}

TEST(DateTime, CalendarRules)
{
	struct
	{
		NInt year;
		NBool leap;
	} years[] = {{1, NFalse}, {4, NTrue}, {100, NFalse}, {400, NTrue}, {1900, NFalse}, {2000, NTrue}, {2023, NFalse},
		{2024, NTrue}, {9999, NFalse}};
	for (const auto &y : years)
	{
		// 7 is neither of the expected answers, so a call that returns N_OK without writing its
		// output fails the comparison.
		NBool leap = 7;
		ASSERT_EQ(NDateTimeIsLeapYear(y.year, &leap), N_OK);
		EXPECT_EQ(leap, y.leap) << y.year;
		NInt days = 0;
		ASSERT_EQ(NDateTimeGetDaysInMonth(y.year, 2, &days), N_OK);
		// February is the month whose length depends on the leap rule, so 1900 must give 28 days
		// and 2000 must give 29.
		EXPECT_EQ(days, y.leap ? 29 : 28) << y.year;
	}
	NInt days;
	ASSERT_EQ(NDateTimeGetDaysInMonth(2023, 4, &days), N_OK);
	EXPECT_EQ(days, 30);

	EXPECT_TRUE(NDateTimeIsValidDate(2000, 2, 29));
	EXPECT_FALSE(NDateTimeIsValidDate(1900, 2, 29));
	EXPECT_FALSE(NDateTimeIsValidDate(0, 1, 1));
	EXPECT_FALSE(NDateTimeIsValidDate(10000, 1, 1));
	EXPECT_FALSE(NDateTimeIsValidDate(2000, 13, 1));
	EXPECT_FALSE(NDateTimeIsValidDate(2000, 4, 31));
	// The last whole millisecond of the calendar is valid, while hour 24 just below is refused
	// even with zero minutes: midnight belongs to the next day.
	EXPECT_TRUE(NDateTimeIsValidDateTime(9999, 12, 31, 23, 59, 59, 999));
	EXPECT_FALSE(NDateTimeIsValidDateTime(2000, 1, 1, 24, 0, 0, 0));
	EXPECT_FALSE(NDateTimeIsValidDateTime(2000, 1, 1, 0, 0, 0, -1));
	EXPECT_TRUE(NDateTimeIsValid(MaxDateTime));
	EXPECT_FALSE(NDateTimeIsValid(MaxDateTime + 1));
}

TEST(DateTime, CalendarArgumentChecks)
{
	NBool leap;
	NInt days;
	EXPECT_EQ(NDateTimeIsLeapYear(0, &leap), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::YearIsOutOfRange, "year");
	EXPECT_EQ(NDateTimeIsLeapYear(2000, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	// Both the year and the month are bad here. The year must be the one reported, since the
	// length of a month cannot be worked out without it.
	EXPECT_EQ(NDateTimeGetDaysInMonth(10000, 0, &days), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::YearIsOutOfRange, "year");
	EXPECT_EQ(NDateTimeGetDaysInMonth(2000, 0, &days), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::MonthIsOutOfRange, "month");
}

TEST(DateTime, CreateChecksEachComponentInOrder)
{
	// Most rows also spoil the components after the one they name, so the message proves the order
	// year, month, day, hour, minute, second, millisecond. The day is judged against its own month
	// and year: 29 February fails for 1900 and passes for 2000, where the hour is then reported.
	struct
	{
		NInt year, month, day, hour, minute, second, millisecond;
		const char *message;
		const char *param;
	} cases[] = {
		{0, 0, 0, 24, 60, 60, 1000, KitMessages::YearIsOutOfRange, "year"},
		{2000, 13, 0, 24, 60, 60, 1000, KitMessages::MonthIsOutOfRange, "month"},
		{1900, 2, 29, 24, 60, 60, 1000, KitMessages::DayIsOutOfRange, "day"},
		{2000, 1, 0, 0, 0, 0, 0, KitMessages::DayIsOutOfRange, "day"},
		{2000, 2, 29, 24, 60, 60, 1000, KitMessages::HourIsOutOfRange, "hour"},
		{2000, 2, 29, -1, 0, 0, 0, KitMessages::HourIsOutOfRange, "hour"},
		{2000, 2, 29, 23, 60, 60, 1000, KitMessages::MinuteIsOutOfRange, "minute"},
		{2000, 2, 29, 23, 59, -1, 1000, KitMessages::SecondIsOutOfRange, "second"},
		{2000, 2, 29, 23, 59, 59, 1000, KitMessages::MillisecondIsOutOfRange, "millisecond"},
		{2000, 2, 29, 23, 59, 59, -1, KitMessages::MillisecondIsOutOfRange, "millisecond"},
	};
	for (const auto &c : cases)
	{
		// The 5 must still be there after the failure: a refused create does not touch the
		// caller's value.
		NDateTime value = 5;
		EXPECT_EQ(NDateTimeCreateEx(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond, &value),
			N_E_ARGUMENT_OUT_OF_RANGE) << c.message;
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, c.message, c.param);
		EXPECT_EQ(value, 5u);
	}
	// The components are checked before the result pointer, so a bad date with a null pointer
	// reports the date. With a good date the null pointer is reported.
	EXPECT_EQ(NDateTimeCreate(1900, 2, 29, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NDateTimeCreate(2000, 2, 29, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PDateTimeIsNull, "pDateTime");
}

// Dates, ticks, day of week and day of year as python's datetime computes them.
const char CalendarScript[] = R"(
import random
from datetime import datetime
random.seed(20240229)
base = datetime(1, 1, 1)
points = [datetime(1, 1, 1), datetime(9999, 12, 31, 23, 59, 59, 999000)]
years = [1, 2, 3, 4, 5, 99, 100, 101, 104, 399, 400, 401, 1582, 1600, 1601, 1700, 1800, 1899, 1900,
         1969, 1970, 1999, 2000, 2001, 2004, 2023, 2024, 2100, 2400, 8000, 9996, 9998, 9999]
for y in years:
    for m, d in [(1, 1), (2, 28), (2, 29), (3, 1), (6, 30), (12, 30), (12, 31)]:
        try:
            points.append(datetime(y, m, d, random.randrange(24), random.randrange(60), random.randrange(60),
                                   random.randrange(1000) * 1000))
        except ValueError:
            pass
for _ in range(500):
    day = datetime.fromordinal(random.randint(1, 3652059))
    points.append(day.replace(hour=random.randrange(24), minute=random.randrange(60),
                              second=random.randrange(60), microsecond=random.randrange(1000) * 1000))
for p in points:
    delta = p - base
    ticks = (delta.days * 86400 + delta.seconds) * 10**7 + delta.microseconds * 10
    print(p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond // 1000, ticks,
          p.isoweekday() % 7, p.timetuple().tm_yday)
)";

// The script's random seed is fixed, so a failing point comes back on the next run. It tries 29
// February in each listed year and drops it where python refuses the date. Python's isoweekday
// gives 7 for Sunday, and the remainder by 7 turns that into the 0 used here.
TEST(DateTime, AgreesWithPythonOnTheWholeCalendar)
{
	auto rows = KitTest::PythonRows(CalendarScript);
	// The script yields 710 rows: 2 end points, 208 valid dates from the 33 listed years and 500
	// random ones. The bound stops a run with little or no output from passing unnoticed.
	ASSERT_GT(rows.size(), 600u);
	for (const auto &row : rows)
	{
		// Columns 0 to 6 are the components down to the millisecond, column 7 the ticks, column 8
		// the day of the week and column 9 the day of the year.
		ASSERT_EQ(row.size(), 10u);
		const NInt year = (NInt)row[0], month = (NInt)row[1], day = (NInt)row[2];
		const NInt hour = (NInt)row[3], minute = (NInt)row[4], second = (NInt)row[5], millisecond = (NInt)row[6];
		SCOPED_TRACE(testing::Message() << year << "-" << month << "-" << day << " " << hour << ":" << minute << ":"
			<< second << "." << millisecond);
		NDateTime value = Date(year, month, day, hour, minute, second, millisecond);
		EXPECT_EQ((NInt64)value, row[7]);

		NInt parts[9] = {};
		// Decomposes python's ticks and not the value made above, so a mistake in creating cannot
		// be cancelled out by a matching mistake in decomposing.
		ASSERT_EQ(NDateTimeDecompose((NDateTime)row[7], &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5],
			&parts[6], &parts[7], &parts[8]), N_OK);
		// NDateTimeDecompose puts the day of the year right after the year and the day of the week
		// after the day, hence columns 9 and 8 in the middle of the list.
		const NInt expected[9] = {year, (NInt)row[9], month, day, (NInt)row[8], hour, minute, second, millisecond};
		for (int i = 0; i < 9; i++) EXPECT_EQ(parts[i], expected[i]) << "component " << i;
	}
}

TEST(DateTime, SingleComponentGetters)
{
	const NDateTime value = Date(2024, 2, 29, 13, 14, 15, 16);
	using Getter = NResult (*)(NDateTime, NInt *);
	// The nine getters share one signature, so one table can put them through the same value and
	// the same error checks. 29 February 2024 is day 31 + 29 = 60 of its year and a Thursday,
	// which is 4 when Sunday is 0.
	const struct
	{
		Getter getter;
		NInt expected;
	} cases[] = {{NDateTimeGetYear, 2024}, {NDateTimeGetDayOfYear, 60}, {NDateTimeGetMonth, 2}, {NDateTimeGetDay, 29},
		{NDateTimeGetDayOfWeek, 4}, {NDateTimeGetHour, 13}, {NDateTimeGetMinute, 14}, {NDateTimeGetSecond, 15},
		{NDateTimeGetMillisecond, 16}};
	for (const auto &c : cases)
	{
		NInt component = -1;
		ASSERT_EQ(c.getter(value, &component), N_OK);
		EXPECT_EQ(component, c.expected);
		// The date is invalid as well, yet the null pointer is reported: the getters check their
		// output before the value. NDateTimeAdd, tested further down, does it the other way round.
		EXPECT_EQ(c.getter(MaxDateTime + 1, nullptr), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
		EXPECT_EQ(c.getter(MaxDateTime + 1, &component), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
	}
	NInt dayOfWeek;
	ASSERT_EQ(NDateTimeGetDayOfWeek(0, &dayOfWeek), N_OK);
	// Tick 0 falls on 0001-01-01, a Monday in this calendar.
	EXPECT_EQ(dayOfWeek, 1);
	ASSERT_EQ(NDateTimeGetDayOfWeek(Date(2000, 1, 1), &dayOfWeek), N_OK);
	EXPECT_EQ(dayOfWeek, 6);

	NDateTime date;
	NTimeSpan timeOfDay;
	ASSERT_EQ(NDateTimeGetDate(value, &date), N_OK);
	EXPECT_EQ(date, Date(2024, 2, 29));
	ASSERT_EQ(NDateTimeGetTimeOfDay(value, &timeOfDay), N_OK);
	// The date is the value cut back to midnight and the time of day is the rest. For 13:14:15.016
	// that is 47655 seconds and 16 milliseconds, or 476550160000 ticks.
	EXPECT_EQ(timeOfDay, (NTimeSpan)(value - date));
	// With the outputs all null the call still fails on the date, and not with the code for a null
	// argument.
	EXPECT_EQ(NDateTimeDecompose(MaxDateTime + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
}

TEST(DateTime, TicksInAndOut)
{
	NDateTime value = 1;
	ASSERT_EQ(NDateTimeFromTicks(MaxDateTime, &value), N_OK);
	EXPECT_EQ(value, MaxDateTime);
	// A raw tick count past the end is an argument out of range, while the same number passed as a
	// date, as in NDateTimeGetTicks below, is an invalid argument. Callers can tell the two by the
	// code.
	EXPECT_EQ(NDateTimeFromTicks(MaxDateTime + 1, &value), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::TicksIsOutOfRange, "ticks");
	EXPECT_EQ(NDateTimeFromTicks(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PDateTimeIsNull, "pDateTime");
	NUInt64 ticks;
	ASSERT_EQ(NDateTimeGetTicks(MaxDateTime, &ticks), N_OK);
	EXPECT_EQ(ticks, MaxDateTime);
	EXPECT_EQ(NDateTimeGetTicks(MaxDateTime + 1, &ticks), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
}

TEST(DateTime, AddingSpansStaysInRange)
{
	NDateTime result = 9;
	EXPECT_EQ(NDateTimeAdd(MaxDateTime, 1, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::TimeSpanIsOutOfRange, "timeSpan");
	EXPECT_EQ(NDateTimeAdd(0, -1, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	// 1 + N_INT64_MAX does not fit in a signed 64-bit integer, and neither does the negation of
	// N_INT64_MIN in the next call. Both must be refused without relying on a wrapped sum.
	EXPECT_EQ(NDateTimeAdd(1, N_INT64_MAX, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NDateTimeSubtractTimeSpan(0, N_INT64_MIN, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NDateTimeAddTicks(MaxDateTime, 1, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	// None of the five refused calls above may have changed the result.
	EXPECT_EQ(result, 9u);
	EXPECT_EQ(NDateTimeAdd(MaxDateTime + 1, 0, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
	EXPECT_EQ(NDateTimeAdd(0, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");

	// A span is signed and can cover the whole calendar in one step, here from the last tick back
	// to 0.
	ASSERT_EQ(NDateTimeAdd(MaxDateTime, -(NTimeSpan)MaxDateTime, &result), N_OK);
	EXPECT_EQ(result, 0u);
	ASSERT_EQ(NDateTimeSubtractTimeSpan(Date(2000, 3, 1), TicksPerDay, &result), N_OK);
	EXPECT_EQ(result, Date(2000, 2, 29));
	ASSERT_EQ(NDateTimeAddDays(Date(2000, 2, 28), 1.5, &result), N_OK);
	EXPECT_EQ(result, Date(2000, 2, 29, 12));
	ASSERT_EQ(NDateTimeAddHours(Date(2000, 1, 1), -1, &result), N_OK);
	EXPECT_EQ(result, Date(1999, 12, 31, 23));
	ASSERT_EQ(NDateTimeAddMinutes(Date(2000, 1, 1), 90, &result), N_OK);
	EXPECT_EQ(result, Date(2000, 1, 1, 1, 30));
	// 0.0005 seconds is 5000 ticks, half a millisecond, yet the expected result is one whole
	// millisecond later: the amount is rounded to milliseconds before it is added, and this half
	// goes up.
	ASSERT_EQ(NDateTimeAddSeconds(Date(2000, 1, 1), 0.0005, &result), N_OK);
	EXPECT_EQ(result, Date(2000, 1, 1, 0, 0, 0, 1));
	ASSERT_EQ(NDateTimeAddMilliseconds(Date(2000, 1, 1), 1, &result), N_OK);
	EXPECT_EQ(result, Date(2000, 1, 1, 0, 0, 0, 1));
	// The span's own checks come first.
	EXPECT_EQ(NDateTimeAddDays(MaxDateTime + 1, std::nan(""), nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::ValueIsNaN, nullptr);
}

TEST(DateTime, AddingMonthsClampsTheDay)
{
	// The day is cut to the length of the target month and the time of day is kept. March 2001
	// less 13 months is February 2000, so day 31 becomes 29. From January of year 1, 119987 months
	// are 9998 years and 11 months, which lands in December 9999, the last month there is.
	const struct
	{
		NDateTime from;
		NInt months;
		NDateTime expected;
	} cases[] = {
		{Date(2001, 1, 31, 10, 20, 30, 40), 1, Date(2001, 2, 28, 10, 20, 30, 40)},
		{Date(2000, 1, 31), 1, Date(2000, 2, 29)},
		{Date(2001, 1, 15), -1, Date(2000, 12, 15)},
		{Date(2001, 12, 15), 1, Date(2002, 1, 15)},
		{Date(2001, 3, 31), -13, Date(2000, 2, 29)},
		{Date(1, 1, 31), 119987, Date(9999, 12, 31)},
		{Date(9999, 11, 30), 1, Date(9999, 12, 30)},
		{Date(1, 2, 1), -1, Date(1, 1, 1)},
	};
	for (const auto &c : cases)
	{
		NDateTime result = 0;
		ASSERT_EQ(NDateTimeAddMonths(c.from, c.months, &result), N_OK) << c.months;
		EXPECT_EQ(result, c.expected) << c.months;
	}
	NDateTime result;
	// Years clamp like months: 29 February has no match in 2001 and becomes the 28th, but 400
	// years back 1600 is a leap year and the day stays.
	ASSERT_EQ(NDateTimeAddYears(Date(2000, 2, 29), 1, &result), N_OK);
	EXPECT_EQ(result, Date(2001, 2, 28));
	ASSERT_EQ(NDateTimeAddYears(Date(2000, 2, 29), -400, &result), N_OK);
	EXPECT_EQ(result, Date(1600, 2, 29));
}

TEST(DateTime, AddingMonthsRefusesYearsOutsideTheCalendar)
{
	NDateTime result = 4;
	// One month past December 9999 would be year 10000, and one month before January of year 1
	// would be year 0. Both lie outside the calendar and are reported against the count, not the
	// date.
	EXPECT_EQ(NDateTimeAddMonths(Date(9999, 12, 1), 1, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::ValueIsOutOfRange, "value");
	EXPECT_EQ(NDateTimeAddMonths(Date(1, 1, 31), -1, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NDateTimeAddYears(Date(2000, 1, 1), 8000, &result), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(result, 4u);
	// The month count is checked before anything else.
	EXPECT_EQ(NDateTimeAddMonths(MaxDateTime + 1, 120001, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::ValueIsOutOfRange, "value");
	EXPECT_EQ(NDateTimeAddYears(MaxDateTime + 1, -10001, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::ValueIsOutOfRange, "value");
	// Once the count is acceptable the result pointer comes next and the date last, unlike
	// NDateTimeAdd, which reports a bad date ahead of a null result.
	EXPECT_EQ(NDateTimeAddMonths(MaxDateTime + 1, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
	EXPECT_EQ(NDateTimeAddMonths(MaxDateTime + 1, 1, &result), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
}

TEST(DateTime, SubtractAndCompare)
{
	NTimeSpan span;
	// An earlier date minus a later one gives a negative span and not an error.
	ASSERT_EQ(NDateTimeSubtract(0, MaxDateTime, &span), N_OK);
	EXPECT_EQ(span, -(NTimeSpan)MaxDateTime);
	NInt order;
	ASSERT_EQ(NDateTimeCompare(Date(2000, 1, 1), Date(1999, 12, 31), &order), N_OK);
	// The order is exactly 1 or -1, not just some positive or negative number.
	EXPECT_EQ(order, 1);
	ASSERT_EQ(NDateTimeCompare(0, MaxDateTime, &order), N_OK);
	EXPECT_EQ(order, -1);

	// Both values are checked, the first one first, and only then the result pointer.
	EXPECT_EQ(NDateTimeSubtract(MaxDateTime + 1, MaxDateTime + 1, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Value1IsInvalid, "value1");
	EXPECT_EQ(NDateTimeCompare(0, MaxDateTime + 1, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Value2IsInvalid, "value2");
	EXPECT_EQ(NDateTimeSubtract(0, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PTimeSpanIsNull, "pTimeSpan");
}

}

} // namespace DateTimeCases
