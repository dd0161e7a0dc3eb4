/*
 * Holds the texts of argument errors for time spans, dates and stopwatches as constant arrays
 * shared by the source files that include them. Null arguments, unusable values and wrong handle
 * types have separate texts, so a message tells which kind of error it was.
 */
#ifndef KIT_TIME_MESSAGES_H_INCLUDED
#define KIT_TIME_MESSAGES_H_INCLUDED

namespace KitMessages
{

inline constexpr char PTimeSpanIsNull[] = "pTimeSpan is NULL";
inline constexpr char PDateTimeIsNull[] = "pDateTime is NULL";
/* NaN has a text apart from the range one: it compares false with any bound, so a test such as
   value < low || value > high lets it through. */
inline constexpr char ValueIsNaN[] = "value is NaN";
inline constexpr char YearIsOutOfRange[] = "year is out of range";
inline constexpr char MonthIsOutOfRange[] = "month is out of range";
inline constexpr char DayIsOutOfRange[] = "day is out of range";
inline constexpr char HourIsOutOfRange[] = "hour is out of range";
inline constexpr char MinuteIsOutOfRange[] = "minute is out of range";
inline constexpr char SecondIsOutOfRange[] = "second is out of range";
inline constexpr char MillisecondIsOutOfRange[] = "millisecond is out of range";
inline constexpr char TicksIsOutOfRange[] = "ticks is out of range";
inline constexpr char TimeSpanIsOutOfRange[] = "timeSpan is out of range";
inline constexpr char ValueIsOutOfRange[] = "value is out of range";
inline constexpr char DateTimeIsInvalid[] = "dateTime is invalid";
inline constexpr char Value1IsInvalid[] = "value1 is invalid";
inline constexpr char Value2IsInvalid[] = "value2 is invalid";
inline constexpr char HStopwatchIsNull[] = "hStopwatch is NULL";
inline constexpr char HStopwatchTypeIsNotExpected[] = "hStopwatch type is not the one that is expected";
inline constexpr char PhStopwatchIsNull[] = "phStopwatch is NULL";

}

#endif
