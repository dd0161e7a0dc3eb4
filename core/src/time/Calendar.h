#ifndef N_CALENDAR_H_INCLUDED
#define N_CALENDAR_H_INCLUDED

// Tick units and the proleptic Gregorian calendar shared by the time
// functions.  Everything here is pure arithmetic on valid input: callers
// check ranges first.

#include "NTypes.h"

namespace Calendar
{
	constexpr NInt64 TicksPerMillisecond = 10000;
	constexpr NInt64 TicksPerSecond = TicksPerMillisecond * 1000;
	constexpr NInt64 TicksPerMinute = TicksPerSecond * 60;
	constexpr NInt64 TicksPerHour = TicksPerMinute * 60;
	constexpr NInt64 TicksPerDay = TicksPerHour * 24;

	// The widest time span in whole milliseconds.
	constexpr NInt64 MaxMilliseconds = 922337203685477;

	constexpr NUInt64 MaxDateTime = 3155378975999999999ULL;
	// 1601-01-01, where the platform-neutral file time starts counting.
	constexpr NInt64 FileTimeOffset = 504911232000000000;
	// 1970-01-01, the C library's epoch.
	constexpr NInt64 UnixEpochTicks = 621355968000000000;

	constexpr NInt MinYear = 1;
	constexpr NInt MaxYear = 9999;

	constexpr NInt DaysBeforeMonthCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
	constexpr NInt DaysBeforeMonthLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

	constexpr bool IsLeapYear(NInt year)
	{
		return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
	}

	constexpr const NInt *DaysBeforeMonth(NInt year)
	{
		return IsLeapYear(year) ? DaysBeforeMonthLeap : DaysBeforeMonthCommon;
	}

	constexpr NInt DaysInMonth(NInt year, NInt month)
	{
		const NInt *days = DaysBeforeMonth(year);
		return days[month] - days[month - 1];
	}

	constexpr bool IsValidDate(NInt year, NInt month, NInt day)
	{
		return year >= MinYear && year <= MaxYear && month >= 1 && month <= 12
			&& day >= 1 && day <= DaysInMonth(year, month);
	}

	// Ticks of midnight of a valid date.
	constexpr NInt64 DateToTicks(NInt year, NInt month, NInt day)
	{
		NInt64 y = year - 1;
		NInt64 days = y * 365 + y / 4 - y / 100 + y / 400 + DaysBeforeMonth(year)[month - 1] + day - 1;
		return days * TicksPerDay;
	}

	// Ticks of a time of day (each component within its range).
	constexpr NInt64 TimeToTicks(NInt hour, NInt minute, NInt second, NInt millisecond)
	{
		return (((NInt64)hour * 60 + minute) * 60 + second) * 1000 * TicksPerMillisecond
			+ (NInt64)millisecond * TicksPerMillisecond;
	}

	struct Date
	{
		NInt year;
		NInt dayOfYear;
		NInt month;
		NInt day;
		NInt dayOfWeek;
	};

	// Splits the day count of a valid date-time into its calendar date.
	Date SplitDays(NInt64 days);

	// The parts of a time span, each truncated toward zero so that a
	// negative span has no positive part.
	struct SpanParts
	{
		NInt days;
		NInt hours;
		NInt minutes;
		NInt seconds;
		NInt milliseconds;
	};

	SpanParts SplitSpan(NInt64 ticks);
}

#endif
