/*
 * Builds, combines and takes apart time spans held as one signed 64-bit count of ticks. The
 * creating functions go through whole milliseconds and check the range before scaling to ticks,
 * except NTimeSpanFromTicks, which takes the count as it is. Arithmetic reports overflow instead
 * of wrapping, and a call that overflows leaves the caller's output as it was. The component
 * getters cut a span into signed whole parts, while the total getters give the entire span as a
 * fraction of one unit.
 */
#include "NTime.h"
#include <NCheck.h>
#include "time/Calendar.h"

#include <cmath>

using namespace Calendar;

namespace
{
	// Whole milliseconds of value units, rounded half away from zero in the
	// widest precision, so that 0.0005 s is one millisecond.
	NResult FromUnits(NDouble value, NInt64 unitMilliseconds, NTimeSpan *pTimeSpan)
	{
		N_CHECK_NULL(pTimeSpan);
		// NaN compares false with everything, so it would slip through the range test below and
		// reach the integer cast.
		if (std::isnan(value)) return NSetError(N_E_ARGUMENT, "value is NaN");
		long double x = (long double)value * unitMilliseconds;
		// Adding half a unit away from zero and then cutting the fraction rounds both signs alike:
		// 1.5 becomes 2 and -1.5 becomes -2.
		x = std::trunc(x >= 0 ? x + 0.5L : x - 0.5L);
		// The test must come before the cast, since converting an out-of-range floating value to
		// an integer is undefined. Infinities end here too.
		if (x < -(long double)MaxMilliseconds || x > (long double)MaxMilliseconds) return NSetError(N_E_OVERFLOW);
		*pTimeSpan = (NInt64)x * TicksPerMillisecond;
		return N_OK;
	}

	// Multiplies by the reciprocal, so the last bit may differ from a direct division. Counts
	// beyond 2^53 also lose their lowest ticks in the conversion to NDouble.
	NDouble Total(NTimeSpan t, NInt64 unitTicks)
	{
		return (NDouble)t * (1.0 / (NDouble)unitTicks);
	}
}

NResult NTimeSpanFromTicks(NInt64 ticks, NTimeSpan *pTimeSpan) noexcept
{
	N_CHECK_NULL(pTimeSpan);
	*pTimeSpan = ticks;
	return N_OK;
}

// The parts are simply summed, with no range of their own and with signs free to differ: 1 day and
// -1 hours give 23 hours, and 90 minutes give an hour and a half.
NResult NTimeSpanCreate(NInt days, NInt hours, NInt minutes, NInt seconds, NInt milliseconds, NTimeSpan *pTimeSpan) noexcept
{
	N_CHECK_NULL(pTimeSpan);
	// Cannot overflow: 32-bit days in milliseconds stay below 2^58.
	NInt64 total = ((((NInt64)days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
	if (total < -MaxMilliseconds || total > MaxMilliseconds) return NSetError(N_E_OVERFLOW);
	*pTimeSpan = total * TicksPerMillisecond;
	return N_OK;
}

NResult NTimeSpanFromDays(NDouble value, NTimeSpan *pTimeSpan) noexcept
{
	return FromUnits(value, TicksPerDay / TicksPerMillisecond, pTimeSpan);
}

NResult NTimeSpanFromHours(NDouble value, NTimeSpan *pTimeSpan) noexcept
{
	return FromUnits(value, TicksPerHour / TicksPerMillisecond, pTimeSpan);
}

NResult NTimeSpanFromMinutes(NDouble value, NTimeSpan *pTimeSpan) noexcept
{
	return FromUnits(value, TicksPerMinute / TicksPerMillisecond, pTimeSpan);
}

NResult NTimeSpanFromSeconds(NDouble value, NTimeSpan *pTimeSpan) noexcept
{
	return FromUnits(value, TicksPerSecond / TicksPerMillisecond, pTimeSpan);
}

NResult NTimeSpanFromMilliseconds(NDouble value, NTimeSpan *pTimeSpan) noexcept
{
	return FromUnits(value, 1, pTimeSpan);
}

NResult NTimeSpanAdd(NTimeSpan t1, NTimeSpan t2, NTimeSpan *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	// The builtin stores the wrapped sum even when it overflows, so it writes to a local and the
	// caller's value stays untouched.
	NTimeSpan sum;
	if (__builtin_add_overflow(t1, t2, &sum)) return NSetError(N_E_OVERFLOW);
	*pResult = sum;
	return N_OK;
}

NResult NTimeSpanSubtract(NTimeSpan t1, NTimeSpan t2, NTimeSpan *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	NTimeSpan difference;
	if (__builtin_sub_overflow(t1, t2, &difference)) return NSetError(N_E_OVERFLOW);
	*pResult = difference;
	return N_OK;
}

// Compares rather than subtracts, because the difference of two distant spans could overflow.
NResult NTimeSpanCompare(NTimeSpan t1, NTimeSpan t2, NInt *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	*pResult = t1 > t2 ? 1 : t1 < t2 ? -1 : 0;
	return N_OK;
}

NResult NTimeSpanNegate(NTimeSpan t, NTimeSpan *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	// The smallest 64-bit value has no positive counterpart, so negating it would overflow.
	if (t == N_INT64_MIN) return NSetError(N_E_OVERFLOW);
	*pResult = -t;
	return N_OK;
}

NResult NTimeSpanDuration(NTimeSpan t, NTimeSpan *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	if (t == N_INT64_MIN) return NSetError(N_E_OVERFLOW);
	*pResult = t < 0 ? -t : t;
	return N_OK;
}

void NTimeSpanDecompose(NTimeSpan t, NInt *pDays, NInt *pHours, NInt *pMinutes, NInt *pSeconds, NInt *pMilliseconds) noexcept
{
	SpanParts parts = SplitSpan(t);
	if (pDays) *pDays = parts.days;
	if (pHours) *pHours = parts.hours;
	if (pMinutes) *pMinutes = parts.minutes;
	if (pSeconds) *pSeconds = parts.seconds;
	if (pMilliseconds) *pMilliseconds = parts.milliseconds;
}

NInt64 NTimeSpanGetTicks(NTimeSpan t) noexcept
{
	return t;
}

NInt NTimeSpanGetDays(NTimeSpan t) noexcept
{
	return (NInt)(t / TicksPerDay);
}

// Division truncates toward zero and the remainder keeps the sign of the span: 25 hours give 1,
// and -90 minutes give -1 here and -30 from NTimeSpanGetMinutes.
NInt NTimeSpanGetHours(NTimeSpan t) noexcept
{
	return (NInt)((t / TicksPerHour) % 24);
}

NInt NTimeSpanGetMinutes(NTimeSpan t) noexcept
{
	return (NInt)((t / TicksPerMinute) % 60);
}

NInt NTimeSpanGetSeconds(NTimeSpan t) noexcept
{
	return (NInt)((t / TicksPerSecond) % 60);
}

NInt NTimeSpanGetMilliseconds(NTimeSpan t) noexcept
{
	return (NInt)((t / TicksPerMillisecond) % 1000);
}

NDouble NTimeSpanGetTotalDays(NTimeSpan t) noexcept
{
	return Total(t, TicksPerDay);
}

NDouble NTimeSpanGetTotalHours(NTimeSpan t) noexcept
{
	return Total(t, TicksPerHour);
}

NDouble NTimeSpanGetTotalMinutes(NTimeSpan t) noexcept
{
	return Total(t, TicksPerMinute);
}

NDouble NTimeSpanGetTotalSeconds(NTimeSpan t) noexcept
{
	return Total(t, TicksPerSecond);
}

NDouble NTimeSpanGetTotalMilliseconds(NTimeSpan t) noexcept
{
	NDouble total = Total(t, TicksPerMillisecond);
	// Rounding in the conversion and the product can carry a span near either end just past the
	// limit, so the result is held within it.
	if (total > (NDouble)MaxMilliseconds) return (NDouble)MaxMilliseconds;
	if (total < -(NDouble)MaxMilliseconds) return -(NDouble)MaxMilliseconds;
	return total;
}
