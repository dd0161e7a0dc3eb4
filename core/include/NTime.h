/*
 * Declares time arithmetic on plain 64-bit tick counts, plus stopwatch objects reached through
 * handles. A time span or date-time is passed by value and owns nothing; each operation leaves its
 * input alone and writes a new value through the last pointer. Calendar parts go in through the
 * Create functions, travel as one tick count, and come out again through Decompose or the
 * single-part getters. Time spans link the two value types: subtracting two date-times yields one,
 * and adding one to a date-time yields another date-time. Functions returning NResult report
 * failure there, so test it before using the output.
 */
#ifndef N_TIME_H_INCLUDED
#define N_TIME_H_INCLUDED

/* Durations, calendar date-times and stopwatches.

   Both value types count ticks of 100 nanoseconds.  A time span is signed and
   every value is valid.  A date-time counts from 0001-01-01 00:00 of the
   proleptic Gregorian calendar up to 9999-12-31 23:59:59.9999999 and carries
   no time zone: whether it is local or UTC is up to the caller. */

#include "NTypes.h"

/* A plain alias, so the compiler does not keep time spans, date-times and raw counts apart. A span
   of -1 passed as an NDateTime silently becomes 18,446,744,073,709,551,615, far outside the
   calendar. */
typedef NInt64 NTimeSpan;
/* The last valid value is 3,652,059 days * 864,000,000,000 ticks - 1 = 3,155,378,975,999,999,999.
   The type can hold larger numbers, which is why even the simple date-time getters return an
   NResult. */
typedef NUInt64 NDateTime;

N_BEGIN_C

/* Time spans */

N_API NResult NTimeSpanFromTicks(NInt64 ticks, NTimeSpan *pTimeSpan) N_NOEXCEPT;
/* One day, 2 hours, 3 minutes, 4 seconds and 5 milliseconds are 93,784,005 ms, or 937,840,050,000
   ticks. The NInt arguments can describe more than 64 bits of ticks hold: the limit is about
   10,675,199 days. */
N_API NResult NTimeSpanCreate(NInt days, NInt hours, NInt minutes, NInt seconds, NInt milliseconds,
	NTimeSpan *pTimeSpan) N_NOEXCEPT;
/* An NDouble holds whole numbers exactly only up to 2^53, about 10,425 days in ticks. Longer spans
   that must be exact to the tick should be built from ticks or integer parts. */
N_API NResult NTimeSpanFromDays(NDouble value, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NTimeSpanFromHours(NDouble value, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NTimeSpanFromMinutes(NDouble value, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NTimeSpanFromSeconds(NDouble value, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NTimeSpanFromMilliseconds(NDouble value, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NTimeSpanAdd(NTimeSpan t1, NTimeSpan t2, NTimeSpan *pResult) N_NOEXCEPT;
N_API NResult NTimeSpanSubtract(NTimeSpan t1, NTimeSpan t2, NTimeSpan *pResult) N_NOEXCEPT;
N_API NResult NTimeSpanCompare(NTimeSpan t1, NTimeSpan t2, NInt *pResult) N_NOEXCEPT;
/* N_INT64_MIN has no positive counterpart in 64 bits, so its negation cannot be represented. */
N_API NResult NTimeSpanNegate(NTimeSpan t, NTimeSpan *pResult) N_NOEXCEPT;
N_API NResult NTimeSpanDuration(NTimeSpan t, NTimeSpan *pResult) N_NOEXCEPT;
N_API void NTimeSpanDecompose(NTimeSpan t, NInt *pDays, NInt *pHours, NInt *pMinutes, NInt *pSeconds,
	NInt *pMilliseconds) N_NOEXCEPT;
N_API NInt64 NTimeSpanGetTicks(NTimeSpan t) N_NOEXCEPT;
N_API NInt NTimeSpanGetDays(NTimeSpan t) N_NOEXCEPT;
N_API NInt NTimeSpanGetHours(NTimeSpan t) N_NOEXCEPT;
N_API NInt NTimeSpanGetMinutes(NTimeSpan t) N_NOEXCEPT;
N_API NInt NTimeSpanGetSeconds(NTimeSpan t) N_NOEXCEPT;
N_API NInt NTimeSpanGetMilliseconds(NTimeSpan t) N_NOEXCEPT;
/* The totals express the whole span in one unit, while the getters above give one part of it: 36
   hours is 1 day and 12 hours in parts, but 1.5 total days. */
N_API NDouble NTimeSpanGetTotalDays(NTimeSpan t) N_NOEXCEPT;
N_API NDouble NTimeSpanGetTotalHours(NTimeSpan t) N_NOEXCEPT;
N_API NDouble NTimeSpanGetTotalMinutes(NTimeSpan t) N_NOEXCEPT;
N_API NDouble NTimeSpanGetTotalSeconds(NTimeSpan t) N_NOEXCEPT;
N_API NDouble NTimeSpanGetTotalMilliseconds(NTimeSpan t) N_NOEXCEPT;

/* Date-times.  The day of the week counts from 0 (Sunday) to 6 (Saturday);
   the day of the year counts from 1. */

N_API NResult NDateTimeIsLeapYear(NInt year, NBool *pValue) N_NOEXCEPT;
/* The year matters only for February: 1900 gives 28 days and 2000 gives 29, since century years
   are leap years only when divisible by 400. */
N_API NResult NDateTimeGetDaysInMonth(NInt year, NInt month, NInt *pValue) N_NOEXCEPT;
N_API NBool NDateTimeIsValid(NDateTime dateTime) N_NOEXCEPT;
N_API NBool NDateTimeIsValidDate(NInt year, NInt month, NInt day) N_NOEXCEPT;
N_API NBool NDateTimeIsValidDateTime(NInt year, NInt month, NInt day, NInt hour, NInt minute, NInt second,
	NInt millisecond) N_NOEXCEPT;

N_API NResult NDateTimeGetUtcNow(NDateTime *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetNow(NDateTime *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetToday(NDateTime *pValue) N_NOEXCEPT;

N_API NResult NDateTimeFromTicks(NUInt64 ticks, NDateTime *pDateTime) N_NOEXCEPT;
/* Milliseconds are the finest part here; a value with finer ticks has to come from
   NDateTimeFromTicks. Midnight on 0001-01-02 is 864,000,000,000 ticks, because the first day
   starts at 0. */
N_API NResult NDateTimeCreateEx(NInt year, NInt month, NInt day, NInt hour, NInt minute, NInt second,
	NInt millisecond, NDateTime *pDateTime) N_NOEXCEPT;
N_API NResult NDateTimeCreate(NInt year, NInt month, NInt day, NDateTime *pDateTime) N_NOEXCEPT;
N_API NResult NDateTimeGetTicks(NDateTime dateTime, NUInt64 *pValue) N_NOEXCEPT;

/* The day of the year sits between year and month, and all outputs share one pointer type, so a
   swapped argument still compiles. Ticks below a millisecond have no output, so rebuilding a value
   from these parts loses them. */
N_API NResult NDateTimeDecompose(NDateTime dateTime, NInt *pYear, NInt *pDayOfYear, NInt *pMonth, NInt *pDay,
	NInt *pDayOfWeek, NInt *pHour, NInt *pMinute, NInt *pSecond, NInt *pMillisecond) N_NOEXCEPT;
N_API NResult NDateTimeGetYear(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetDayOfYear(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetMonth(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetDay(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetDayOfWeek(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetHour(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetMinute(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetSecond(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetMillisecond(NDateTime dateTime, NInt *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetDate(NDateTime dateTime, NDateTime *pValue) N_NOEXCEPT;
N_API NResult NDateTimeGetTimeOfDay(NDateTime dateTime, NTimeSpan *pValue) N_NOEXCEPT;

N_API NResult NDateTimeAdd(NDateTime dateTime, NTimeSpan timeSpan, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeSubtractTimeSpan(NDateTime dateTime, NTimeSpan timeSpan, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddTicks(NDateTime dateTime, NInt64 ticks, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddDays(NDateTime dateTime, NDouble value, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddHours(NDateTime dateTime, NDouble value, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddMinutes(NDateTime dateTime, NDouble value, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddSeconds(NDateTime dateTime, NDouble value, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddMilliseconds(NDateTime dateTime, NDouble value, NDateTime *pResult) N_NOEXCEPT;
/* Months and years differ in length, so they are whole counts and cannot be turned into a fixed
   number of ticks as days can. */
N_API NResult NDateTimeAddMonths(NDateTime dateTime, NInt months, NDateTime *pResult) N_NOEXCEPT;
N_API NResult NDateTimeAddYears(NDateTime dateTime, NInt years, NDateTime *pResult) N_NOEXCEPT;
/* The difference of two valid date-times, in either order, fits a time span, as the whole calendar
   is below 2^63 ticks. */
N_API NResult NDateTimeSubtract(NDateTime value1, NDateTime value2, NTimeSpan *pTimeSpan) N_NOEXCEPT;
N_API NResult NDateTimeCompare(NDateTime value1, NDateTime value2, NInt *pResult) N_NOEXCEPT;

/* Conversions between UTC and local time follow the C library's rules for
   the current time zone (TZ). */
N_API NResult NDateTimeToLocalTime(NDateTime dateTime, NDateTime *pValue) N_NOEXCEPT;
/* The input carries no zone mark, so the caller must know it is local. Where clocks are set back,
   one local time can stand for two UTC times. */
N_API NResult NDateTimeToUniversalTime(NDateTime dateTime, NDateTime *pResult) N_NOEXCEPT;

/* Stopwatches measure elapsed time on the monotonic clock; timestamps and
   elapsed ticks are in counts of NStopwatchGetFrequency per second.  A
   stopwatch has no lock: one thread uses it at a time. */

N_API HNType NStopwatchTypeOf(void) N_NOEXCEPT;
N_API NResult NStopwatchCreate(HNStopwatch *phStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchStartNew(HNStopwatch *phStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchReset(HNStopwatch hStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchRestart(HNStopwatch hStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchStart(HNStopwatch hStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchStop(HNStopwatch hStopwatch) N_NOEXCEPT;
N_API NResult NStopwatchIsRunning(HNStopwatch hStopwatch, NBool *pValue) N_NOEXCEPT;
/* These are clock counts, not 100-nanosecond ticks. At a frequency of 1,000,000,000, a count of
   2,500,000 is 2.5 ms, which is 25,000 ticks as an NTimeSpan. */
N_API NResult NStopwatchGetElapsedTicks(HNStopwatch hStopwatch, NInt64 *pValue) N_NOEXCEPT;
N_API NResult NStopwatchGetElapsed(HNStopwatch hStopwatch, NTimeSpan *pValue) N_NOEXCEPT;
N_API NResult NStopwatchGetElapsedMilliseconds(HNStopwatch hStopwatch, NInt64 *pValue) N_NOEXCEPT;
/* Needs no stopwatch: the difference of two timestamps divided by the frequency is the elapsed
   time in seconds. A single timestamp is not a date-time. */
N_API NResult NStopwatchGetTimestamp(NInt64 *pValue) N_NOEXCEPT;
N_API NResult NStopwatchIsHighResolution(NBool *pValue) N_NOEXCEPT;
N_API NResult NStopwatchGetFrequency(NInt64 *pValue) N_NOEXCEPT;

N_END_C

#endif
