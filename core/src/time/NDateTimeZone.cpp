/*
 * Reads the system clock and converts date-times between UTC and the local zone. The local time
 * now is the UTC reading passed through NDateTimeToLocalTime, and today is its date part. A
 * conversion checks its input, gives the C library whole seconds or a broken-down time, and then
 * rebuilds the ticks with the milliseconds it had set aside.
 */
#include "NTime.h"
#include <NCheck.h>
#include "files/SystemErrors.h"
#include "time/Calendar.h"

#include <errno.h>
#include <time.h>

using namespace Calendar;

// Conversions between UTC and the local zone go through the C library in
// whole seconds since its epoch; the sub-millisecond part is dropped, as the
// platform-neutral clock only keeps milliseconds.

namespace
{
	constexpr NInt64 UnixEpochSeconds = UnixEpochTicks / TicksPerSecond;

	// A date-time before FileTimeOffset is valid but cannot be converted, hence the overflow code
	// instead of an argument error.
	NResult CheckConvertible(NDateTime dateTime, NDateTime *pValue, const char *valueName)
	{
		if (dateTime > MaxDateTime) return NSetError(N_E_ARGUMENT, "dateTime is invalid", "dateTime");
		if (!pValue) return NSetErrorArgNull(valueName);
		if ((NInt64)dateTime < FileTimeOffset) return NSetError(N_E_OVERFLOW);
		return N_OK;
	}

	NInt MillisecondOf(NDateTime dateTime)
	{
		return (NInt)((dateTime / TicksPerMillisecond) % 1000);
	}

	NResult FromBrokenDown(const struct tm &time, NInt millisecond, NDateTime *pValue)
	{
		// tm_year counts from 1900 and tm_mon from 0, while DateToTicks takes the full year and
		// months from 1, and only valid dates.
		NInt year = time.tm_year + 1900;
		if (year < MinYear || year > MaxYear) return NSetError(N_E_OVERFLOW);
		NInt64 ticks = DateToTicks(year, time.tm_mon + 1, time.tm_mday)
			+ TimeToTicks(time.tm_hour, time.tm_min, time.tm_sec, millisecond);
		// tm_sec may be 60 for a leap second, which carries into the next minute and could pass
		// the end of the range.
		if ((NUInt64)ticks > MaxDateTime) return NSetError(N_E_OVERFLOW);
		*pValue = (NDateTime)ticks;
		return N_OK;
	}

	NResult FromUnixSeconds(NInt64 seconds, NInt millisecond, NDateTime *pValue)
	{
		NInt64 ticks = (seconds + UnixEpochSeconds) * TicksPerSecond + millisecond * TicksPerMillisecond;
		if (ticks < FileTimeOffset) return NSetErrorFromErrno(EINVAL, "   at SystemTimeToFileTime");
		if ((NUInt64)ticks > MaxDateTime) return NSetError(N_E_OVERFLOW);
		*pValue = (NDateTime)ticks;
		return N_OK;
	}
}

NResult NDateTimeGetUtcNow(NDateTime *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	struct timespec now;
	if (clock_gettime(CLOCK_REALTIME, &now) != 0) return NSetErrorFromErrno(errno, "   at GetSystemTimeAsFileTime");
	// A tick is 100 nanoseconds, so this reading keeps more than milliseconds.
	NInt64 ticks = UnixEpochTicks + (NInt64)now.tv_sec * TicksPerSecond + now.tv_nsec / 100;
	if (ticks < 0 || (NUInt64)ticks > MaxDateTime) return NSetError(N_E_OVERFLOW);
	*pValue = (NDateTime)ticks;
	return N_OK;
}

NResult NDateTimeGetNow(NDateTime *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	NDateTime utcNow;
	N_CHECK(NDateTimeGetUtcNow(&utcNow));
	// The conversion keeps whole milliseconds, so the finer ticks of the UTC reading are lost
	// here.
	N_CHECK(NDateTimeToLocalTime(utcNow, pValue));
	return N_OK;
}

NResult NDateTimeGetToday(NDateTime *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	NDateTime now;
	N_CHECK(NDateTimeGetNow(&now));
	N_CHECK(NDateTimeGetDate(now, pValue));
	return N_OK;
}

NResult NDateTimeToLocalTime(NDateTime dateTime, NDateTime *pValue) noexcept
{
	N_CHECK(CheckConvertible(dateTime, pValue, "pValue"));
	// Follow the zone the program has set now, not the one seen first.
	tzset();
	// Dividing before subtracting rounds down before 1970 too: half a second before the epoch
	// gives -1 second, and MillisecondOf supplies the 500 to add.
	time_t seconds = (time_t)((NInt64)(dateTime / TicksPerSecond) - UnixEpochSeconds);
	struct tm local;
	if (!localtime_r(&seconds, &local)) return NSetErrorFromErrno(errno, "   at SystemTimeToTzSpecificLocalTime");
	return FromBrokenDown(local, MillisecondOf(dateTime), pValue);
}

NResult NDateTimeToUniversalTime(NDateTime dateTime, NDateTime *pResult) noexcept
{
	N_CHECK(CheckConvertible(dateTime, pResult, "pResult"));
	Calendar::Date date = SplitDays((NInt64)(dateTime / TicksPerDay));
	SpanParts time = SplitSpan((NInt64)(dateTime % TicksPerDay));
	struct tm local{};
	local.tm_year = date.year - 1900;
	local.tm_mon = date.month - 1;
	local.tm_mday = date.day;
	local.tm_hour = time.hours;
	local.tm_min = time.minutes;
	local.tm_sec = time.seconds;
	// Leaves it to mktime to work out whether daylight saving time applies.
	local.tm_isdst = -1;
	// A successful mktime need not clear errno, so an old value could make a genuine -1 look like
	// a failure.
	errno = 0;
	time_t seconds = mktime(&local);
	// -1 is also one second before the epoch; only errno tells them apart.
	if (seconds == (time_t)-1 && errno != 0) return NSetErrorFromErrno(errno, "   at TzSpecificLocalTimeToSystemTime");
	return FromUnixSeconds((NInt64)seconds, time.milliseconds, pResult);
}
