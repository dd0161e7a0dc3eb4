/*
 * Treats a date-time as one count of ticks since midnight of 1 January of year 1, up to
 * MaxDateTime. Getters divide it by TicksPerDay, sending the quotient to SplitDays and the
 * remainder to SplitSpan. Creation goes the other way, after range checks that the calendar
 * arithmetic relies on. Additions end in AddTicks, which checks the range of the sum; months and
 * years pass through the calendar first. Functions that return an NResult write their output only
 * after their checks have passed.
 */
#include "NTime.h"
#include <NCheck.h>
#include "time/Calendar.h"

using namespace Calendar;

namespace
{
	NResult OutOfRange(const char *message, const char *param)
	{
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message, param);
	}

	// An input that is no date-time at all gives N_E_ARGUMENT, while a component or a result
	// beyond its limits gives N_E_ARGUMENT_OUT_OF_RANGE through OutOfRange.
	NResult CheckValid(NDateTime dateTime, const char *message, const char *param)
	{
		return dateTime <= MaxDateTime ? N_OK : NSetError(N_E_ARGUMENT, message, param);
	}

	NResult CheckYear(NInt year)
	{
		return year >= MinYear && year <= MaxYear ? N_OK : OutOfRange("year is out of range", "year");
	}

	NResult CheckMonth(NInt month)
	{
		return month >= 1 && month <= 12 ? N_OK : OutOfRange("month is out of range", "month");
	}

	bool InRange(NInt value, NInt max)
	{
		return value >= 0 && value <= max;
	}

	// Adds a signed tick count, refusing results outside the date-time range.
	NResult AddTicks(NDateTime dateTime, NInt64 ticks, bool subtract, NDateTime *pResult)
	{
		N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
		N_CHECK_NULL(pResult);
		NInt64 sum;
		// A valid date-time fits in NInt64, so the casts keep its value. Subtracting directly,
		// rather than adding the negated ticks, also works for the smallest NInt64, which has no
		// positive counterpart.
		bool overflow = subtract ? __builtin_sub_overflow((NInt64)dateTime, ticks, &sum)
			: __builtin_add_overflow((NInt64)dateTime, ticks, &sum);
		// One tick taken from 0 gives -1, and one added to MaxDateTime goes past the end; both are
		// refused.
		if (overflow || sum < 0 || (NUInt64)sum > MaxDateTime) return OutOfRange("timeSpan is out of range", "timeSpan");
		*pResult = (NDateTime)sum;
		return N_OK;
	}

	// fromUnits may refuse value, and its error is then returned before dateTime or pResult is
	// looked at.
	template <typename TimeSpanFromUnits>
	NResult AddUnits(NDateTime dateTime, NDouble value, TimeSpanFromUnits fromUnits, NDateTime *pResult)
	{
		NTimeSpan timeSpan;
		N_CHECK(fromUnits(value, &timeSpan));
		return NDateTimeAdd(dateTime, timeSpan, pResult);
	}

	// Pass exactly one of the two member pointers as non-null. Without dateField, timeField is
	// used untested, so both must not be null.
	NResult GetComponent(NDateTime dateTime, NInt *pValue, NInt Calendar::Date::*dateField, NInt SpanParts::*timeField)
	{
		N_CHECK_NULL(pValue);
		N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
		// For example, 900000000000 ticks are day 1, which is 2 January of year 1, with
		// 36000000000 ticks left over, which is 01:00.
		if (dateField) *pValue = SplitDays((NInt64)(dateTime / TicksPerDay)).*dateField;
		else *pValue = SplitSpan((NInt64)(dateTime % TicksPerDay)).*timeField;
		return N_OK;
	}
}

NResult NDateTimeIsLeapYear(NInt year, NBool *pValue) noexcept
{
	N_CHECK(CheckYear(year));
	N_CHECK_NULL(pValue);
	*pValue = IsLeapYear(year) ? NTrue : NFalse;
	return N_OK;
}

NResult NDateTimeGetDaysInMonth(NInt year, NInt month, NInt *pValue) noexcept
{
	N_CHECK(CheckYear(year));
	// Has to come before DaysInMonth, which uses month as an index into a 13-entry table.
	N_CHECK(CheckMonth(month));
	N_CHECK_NULL(pValue);
	*pValue = DaysInMonth(year, month);
	return N_OK;
}

NBool NDateTimeIsValid(NDateTime dateTime) noexcept
{
	return dateTime <= MaxDateTime ? NTrue : NFalse;
}

NBool NDateTimeIsValidDate(NInt year, NInt month, NInt day) noexcept
{
	return IsValidDate(year, month, day) ? NTrue : NFalse;
}

// The last second of a minute is 59, so a leap second written as 60 is not valid.
NBool NDateTimeIsValidDateTime(NInt year, NInt month, NInt day, NInt hour, NInt minute, NInt second, NInt millisecond) noexcept
{
	return IsValidDate(year, month, day) && InRange(hour, 23) && InRange(minute, 59) && InRange(second, 59)
		&& InRange(millisecond, 999) ? NTrue : NFalse;
}

NResult NDateTimeFromTicks(NUInt64 ticks, NDateTime *pDateTime) noexcept
{
	if (ticks > MaxDateTime) return OutOfRange("ticks is out of range", "ticks");
	N_CHECK_NULL(pDateTime);
	*pDateTime = ticks;
	return N_OK;
}

NResult NDateTimeCreateEx(NInt year, NInt month, NInt day, NInt hour, NInt minute, NInt second, NInt millisecond,
	NDateTime *pDateTime) noexcept
{
	N_CHECK(CheckYear(year));
	N_CHECK(CheckMonth(month));
	// Relies on the year and month checks above. 29 February 2023 is refused here, as that month
	// has 28 days.
	if (day < 1 || day > DaysInMonth(year, month)) return OutOfRange("day is out of range", "day");
	if (!InRange(hour, 23)) return OutOfRange("hour is out of range", "hour");
	if (!InRange(minute, 59)) return OutOfRange("minute is out of range", "minute");
	if (!InRange(second, 59)) return OutOfRange("second is out of range", "second");
	if (!InRange(millisecond, 999)) return OutOfRange("millisecond is out of range", "millisecond");
	N_CHECK_NULL(pDateTime);
	*pDateTime = (NDateTime)(DateToTicks(year, month, day) + TimeToTicks(hour, minute, second, millisecond));
	return N_OK;
}

NResult NDateTimeCreate(NInt year, NInt month, NInt day, NDateTime *pDateTime) noexcept
{
	return NDateTimeCreateEx(year, month, day, 0, 0, 0, 0, pDateTime);
}

NResult NDateTimeGetTicks(NDateTime dateTime, NUInt64 *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
	*pValue = dateTime;
	return N_OK;
}

// A null output pointer skips that part, and each half of the split runs only if one of its parts
// is wanted. An invalid dateTime is the only failure, and it is found before anything is written.
NResult NDateTimeDecompose(NDateTime dateTime, NInt *pYear, NInt *pDayOfYear, NInt *pMonth, NInt *pDay,
	NInt *pDayOfWeek, NInt *pHour, NInt *pMinute, NInt *pSecond, NInt *pMillisecond) noexcept
{
	N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
	if (pYear || pDayOfYear || pMonth || pDay || pDayOfWeek)
	{
		Calendar::Date date = SplitDays((NInt64)(dateTime / TicksPerDay));
		if (pYear) *pYear = date.year;
		if (pDayOfYear) *pDayOfYear = date.dayOfYear;
		if (pMonth) *pMonth = date.month;
		if (pDay) *pDay = date.day;
		if (pDayOfWeek) *pDayOfWeek = date.dayOfWeek;
	}
	if (pHour || pMinute || pSecond || pMillisecond)
	{
		SpanParts time = SplitSpan((NInt64)(dateTime % TicksPerDay));
		if (pHour) *pHour = time.hours;
		if (pMinute) *pMinute = time.minutes;
		if (pSecond) *pSecond = time.seconds;
		if (pMillisecond) *pMillisecond = time.milliseconds;
	}
	return N_OK;
}

NResult NDateTimeGetYear(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, &Calendar::Date::year, nullptr);
}

NResult NDateTimeGetDayOfYear(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, &Calendar::Date::dayOfYear, nullptr);
}

NResult NDateTimeGetMonth(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, &Calendar::Date::month, nullptr);
}

NResult NDateTimeGetDay(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, &Calendar::Date::day, nullptr);
}

// Ranges from 0 for Sunday to 6 for Saturday.
NResult NDateTimeGetDayOfWeek(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, &Calendar::Date::dayOfWeek, nullptr);
}

// What is left below a whole day is under 24 hours, so the hours part of the span is the hour of
// the day.
NResult NDateTimeGetHour(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, nullptr, &SpanParts::hours);
}

NResult NDateTimeGetMinute(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, nullptr, &SpanParts::minutes);
}

NResult NDateTimeGetSecond(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, nullptr, &SpanParts::seconds);
}

NResult NDateTimeGetMillisecond(NDateTime dateTime, NInt *pValue) noexcept
{
	return GetComponent(dateTime, pValue, nullptr, &SpanParts::milliseconds);
}

NResult NDateTimeGetDate(NDateTime dateTime, NDateTime *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
	*pValue = dateTime - dateTime % TicksPerDay;
	return N_OK;
}

// Ranges from 0 to TicksPerDay - 1; adding it to the result of NDateTimeGetDate gives dateTime
// back.
NResult NDateTimeGetTimeOfDay(NDateTime dateTime, NTimeSpan *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
	*pValue = (NTimeSpan)(dateTime % TicksPerDay);
	return N_OK;
}

NResult NDateTimeAdd(NDateTime dateTime, NTimeSpan timeSpan, NDateTime *pResult) noexcept
{
	return AddTicks(dateTime, timeSpan, false, pResult);
}

NResult NDateTimeSubtractTimeSpan(NDateTime dateTime, NTimeSpan timeSpan, NDateTime *pResult) noexcept
{
	return AddTicks(dateTime, timeSpan, true, pResult);
}

NResult NDateTimeAddTicks(NDateTime dateTime, NInt64 ticks, NDateTime *pResult) noexcept
{
	NTimeSpan timeSpan;
	N_CHECK(NTimeSpanFromTicks(ticks, &timeSpan));
	return NDateTimeAdd(dateTime, timeSpan, pResult);
}

// How a fraction of a day is converted, and which values are accepted, is settled by
// NTimeSpanFromDays; AddTicks then checks the sum.
NResult NDateTimeAddDays(NDateTime dateTime, NDouble value, NDateTime *pResult) noexcept
{
	return AddUnits(dateTime, value, NTimeSpanFromDays, pResult);
}

NResult NDateTimeAddHours(NDateTime dateTime, NDouble value, NDateTime *pResult) noexcept
{
	return AddUnits(dateTime, value, NTimeSpanFromHours, pResult);
}

NResult NDateTimeAddMinutes(NDateTime dateTime, NDouble value, NDateTime *pResult) noexcept
{
	return AddUnits(dateTime, value, NTimeSpanFromMinutes, pResult);
}

NResult NDateTimeAddSeconds(NDateTime dateTime, NDouble value, NDateTime *pResult) noexcept
{
	return AddUnits(dateTime, value, NTimeSpanFromSeconds, pResult);
}

NResult NDateTimeAddMilliseconds(NDateTime dateTime, NDouble value, NDateTime *pResult) noexcept
{
	return AddUnits(dateTime, value, NTimeSpanFromMilliseconds, pResult);
}

NResult NDateTimeAddMonths(NDateTime dateTime, NInt months, NDateTime *pResult) noexcept
{
	// 120000 months are 10000 years, more than the whole calendar spans, so no reachable result is
	// refused, and the sums below stay far from overflow.
	if (months < -120000 || months > 120000) return OutOfRange("value is out of range", "value");
	N_CHECK_NULL(pResult);
	N_CHECK(CheckValid(dateTime, "dateTime is invalid", "dateTime"));
	Calendar::Date date = SplitDays((NInt64)(dateTime / TicksPerDay));
	// Division truncates toward zero, so the remainder has the sign of months and a single
	// correction by 12 is enough. January 2024 plus -14 months gives month -1 of 2023, which
	// becomes November 2022.
	NInt month = date.month + months % 12;
	NInt year = date.year + months / 12;
	if (month <= 0)
	{
		month += 12;
		year--;
	}
	else if (month > 12)
	{
		month -= 12;
		year++;
	}
	if (year < MinYear || year > MaxYear) return OutOfRange("value is out of range", "value");
	NInt day = date.day;
	// The day is cut to the length of the new month instead of running over into the next: 31
	// January 2023 plus one month is 28 February. Going back one month then gives 28 January, not
	// the 31st.
	if (day > DaysInMonth(year, month)) day = DaysInMonth(year, month);
	NDateTime newDate;
	N_CHECK(NDateTimeCreate(year, month, day, &newDate));
	// NDateTimeCreate returned midnight, so the time of day of the input is put back here.
	return NDateTimeAdd(newDate, (NTimeSpan)(dateTime % TicksPerDay), pResult);
}

NResult NDateTimeAddYears(NDateTime dateTime, NInt years, NDateTime *pResult) noexcept
{
	// Checked before multiplying, so that years * 12 cannot overflow; the limit of 10000 gives
	// exactly the 120000 months that NDateTimeAddMonths accepts. 29 February moved to a common
	// year becomes the 28th.
	if (years < -10000 || years > 10000) return OutOfRange("value is out of range", "value");
	return NDateTimeAddMonths(dateTime, years * 12, pResult);
}

// The span is negative when value1 is the earlier one. Neither value exceeds MaxDateTime, so the
// signed difference cannot overflow.
NResult NDateTimeSubtract(NDateTime value1, NDateTime value2, NTimeSpan *pTimeSpan) noexcept
{
	N_CHECK(CheckValid(value1, "value1 is invalid", "value1"));
	N_CHECK(CheckValid(value2, "value2 is invalid", "value2"));
	N_CHECK_NULL(pTimeSpan);
	*pTimeSpan = (NTimeSpan)value1 - (NTimeSpan)value2;
	return N_OK;
}

// Invalid values are reported as errors and never ordered, so pResult is left alone for them.
NResult NDateTimeCompare(NDateTime value1, NDateTime value2, NInt *pResult) noexcept
{
	N_CHECK(CheckValid(value1, "value1 is invalid", "value1"));
	N_CHECK(CheckValid(value2, "value2 is invalid", "value2"));
	N_CHECK_NULL(pResult);
	*pResult = value1 > value2 ? 1 : value1 < value2 ? -1 : 0;
	return N_OK;
}
