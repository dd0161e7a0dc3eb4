/*
 * Breaks day and tick counts into calendar and clock parts by integer division, keeping no state.
 */
#include "time/Calendar.h"

namespace Calendar
{
	namespace
	{
		constexpr NInt64 DaysPer400Years = 146097;
		constexpr NInt64 DaysPer100Years = 36524;
		constexpr NInt64 DaysPer4Years = 1461;
		constexpr NInt64 DaysPerYear = 365;
	}

	// Day 0 is Monday, 1 January of year 1, and dayOfWeek counts from Sunday as 0. Day 146096
	// meets both clamps: p100 goes from 4 to 3, p4 is 24, p1 goes from 4 to 3, giving day 366 of
	// year 400, 31 December.
	Date SplitDays(NInt64 days)
	{
		Date date{};
		date.dayOfWeek = (NInt)((days + 1) % 7);
		NInt64 p400 = days / DaysPer400Years;
		NInt64 r = days % DaysPer400Years;
		NInt64 p100 = r / DaysPer100Years;
		// The last day of a 400-year cycle belongs to its fourth century.
		if (p100 == 4) p100 = 3;
		r -= p100 * DaysPer100Years;
		NInt64 p4 = r / DaysPer4Years;
		r %= DaysPer4Years;
		NInt64 p1 = r / DaysPerYear;
		if (p1 == 4) p1 = 3;
		date.year = (NInt)(p400 * 400 + p100 * 100 + p4 * 4 + p1 + 1);
		r -= p1 * DaysPerYear;
		date.dayOfYear = (NInt)r + 1;
		const NInt *table = (p1 == 3 && (p4 != 24 || p100 == 3)) ? DaysBeforeMonthLeap : DaysBeforeMonthCommon;
		NInt month = 1;
		while (table[month] <= r) month++;
		date.month = month;
		date.day = (NInt)r - table[month - 1] + 1;
		return date;
	}

	// The parts share the span's sign: -15000000 ticks give -1 second and -500 milliseconds.
	SpanParts SplitSpan(NInt64 ticks)
	{
		SpanParts parts{};
		NInt64 totalMilliseconds = ticks / TicksPerMillisecond;
		parts.milliseconds = (NInt)(totalMilliseconds % 1000);
		NInt64 totalSeconds = totalMilliseconds / 1000;
		parts.seconds = (NInt)(totalSeconds % 60);
		NInt64 totalMinutes = totalSeconds / 60;
		parts.minutes = (NInt)(totalMinutes % 60);
		NInt64 totalHours = totalMinutes / 60;
		parts.hours = (NInt)(totalHours % 24);
		parts.days = (NInt)(totalHours / 24);
		return parts;
	}
}
