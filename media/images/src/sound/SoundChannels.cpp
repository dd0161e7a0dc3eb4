// The integer rules with default or exchanged default ranges scale by
// 2^bits - 1, or by 2^64 (the double nearest 2^64 - 1) for 64-bit channels,
// so every width follows one pattern; other ranges scale by hi - lo in
// extended precision.  Writing rounds half up and truncates toward zero, so
// for a range whose minimum is the larger value the result lies between
// hi + 1 and lo.

#include "sound/SoundChannels.h"

#include "MediaCheck.h"
#include "conversion/ChannelNormalise.h"
#include "formats/ChannelValues.h"

#include <cmath>
#include <limits>
#include <type_traits>

using namespace NMediaFormats;

namespace NMediaSound
{

namespace
{

constexpr long double two64 = 18446744073709551616.0L;

template <typename T>
constexpr bool IsDefaultRange(T lo, T hi) noexcept
{
	return lo == std::numeric_limits<T>::min() && hi == std::numeric_limits<T>::max();
}

// The distance from the type's smallest value to x, exactly, in extended
// precision (which holds every 64-bit integer).
template <typename T>
long double FromTypeMin(T x) noexcept
{
	using U = std::make_unsigned_t<T>;
	return static_cast<long double>(static_cast<U>(static_cast<U>(x) - static_cast<U>(std::numeric_limits<T>::min())));
}

// 2^bits - 1, and 2^64 for 64-bit channels.
template <typename T>
long double DefaultDenominator() noexcept
{
	if constexpr (sizeof(T) == 8) return two64;
	else return FromTypeMin(std::numeric_limits<T>::max());
}

template <typename T>
void ReadTyped(const NByte *pChannel, NSizeType step, T lo, T hi, NInt length, double *pOut) noexcept
{
	if constexpr (std::is_integral_v<T>)
	{
		const bool exchanged = IsDefaultRange(hi, lo);
		if (IsDefaultRange(lo, hi) || exchanged)
		{
			const long double denominator = DefaultDenominator<T>();
			for (NInt i = 0; i < length; i++, pChannel += step)
			{
				const long double v = FromTypeMin(LoadChannel<T>(pChannel, 0)) / denominator;
				pOut[i] = static_cast<double>(exchanged ? 1.0L - v : v);
			}
			return;
		}
	}
	// Equal bounds, floating point and every other range: clamped and
	// scaled by hi - lo.
	NMediaConversion::NormaliseChannel<T>(pChannel, step, lo, hi, length, pOut);
}

// A value from outside [0, 1] (only a NaN could arrive) saturates.
inline long double Saturate(double v) noexcept
{
	if (!(v >= 0.0)) return 0.0L;
	return v > 1.0 ? 1.0L : static_cast<long double>(v);
}

// trunc(0.5 + w * (2^bits - 1)) above the type's smallest value; for 64 bits
// trunc(0.5 + w * 2^64), at most 2^64 - 1.
template <typename T>
T WriteDefault(long double w) noexcept
{
	using U = std::make_unsigned_t<T>;
	NUInt64 offset;
	if constexpr (sizeof(T) == 8)
	{
		const long double scaled = 0.5L + w * two64;
		offset = scaled >= two64 ? N_UINT64_MAX : static_cast<NUInt64>(scaled);
	}
	else
	{
		offset = static_cast<NUInt64>(0.5L + w * FromTypeMin(std::numeric_limits<T>::max()));
	}
	return static_cast<T>(static_cast<U>(static_cast<U>(std::numeric_limits<T>::min()) + static_cast<U>(offset)));
}

// lo + trunc(0.5 + v * (hi - lo)); the step never leaves [0, hi - lo].
template <typename T>
T WriteOtherInteger(long double v, T lo, T hi) noexcept
{
	using U = std::make_unsigned_t<T>;
	const long double range = static_cast<long double>(hi) - static_cast<long double>(lo);
	long double s = std::trunc(0.5L + v * range);
	if (range >= 0) s = std::clamp(s, 0.0L, range);
	else s = std::clamp(s, range, 0.0L);
	const U ulo = static_cast<U>(lo);
	if (s >= 0) return static_cast<T>(static_cast<U>(ulo + static_cast<U>(static_cast<NUInt64>(s))));
	return static_cast<T>(static_cast<U>(ulo - static_cast<U>(static_cast<NUInt64>(-s))));
}

template <typename T>
void WriteTyped(NByte *pChannel, NSizeType step, T lo, T hi, NInt length, const double *pIn) noexcept
{
	if (lo == hi)
	{
		for (NInt i = 0; i < length; i++, pChannel += step) StoreChannel<T>(pChannel, 0, lo);
		return;
	}
	if constexpr (std::is_floating_point_v<T>)
	{
		if (lo == 0 && hi == 1)
			for (NInt i = 0; i < length; i++, pChannel += step) StoreChannel<T>(pChannel, 0, static_cast<T>(pIn[i]));
		else if (lo == 1 && hi == 0)
			for (NInt i = 0; i < length; i++, pChannel += step)
				StoreChannel<T>(pChannel, 0, static_cast<T>(1.0L - pIn[i]));
		else
		{
			const long double llo = lo, range = static_cast<long double>(hi) - llo;
			for (NInt i = 0; i < length; i++, pChannel += step)
				StoreChannel<T>(pChannel, 0, static_cast<T>(llo + pIn[i] * range));
		}
	}
	else if (IsDefaultRange(lo, hi))
	{
		for (NInt i = 0; i < length; i++, pChannel += step) StoreChannel<T>(pChannel, 0, WriteDefault<T>(Saturate(pIn[i])));
	}
	else if (IsDefaultRange(hi, lo))
	{
		for (NInt i = 0; i < length; i++, pChannel += step)
			StoreChannel<T>(pChannel, 0, WriteDefault<T>(1.0L - Saturate(pIn[i])));
	}
	else
	{
		for (NInt i = 0; i < length; i++, pChannel += step)
			StoreChannel<T>(pChannel, 0, WriteOtherInteger<T>(Saturate(pIn[i]), lo, hi));
	}
}

template <typename TVisit>
NResult VisitChannelType(NSoundFormat soundFormat, TVisit &&visit) noexcept
{
	switch (ChannelKindOf(soundFormat))
	{
	case ChannelKind::u8: visit(NUInt8{}); return N_OK;
	case ChannelKind::u16: visit(NUInt16{}); return N_OK;
	case ChannelKind::u32: visit(NUInt32{}); return N_OK;
	case ChannelKind::u64: visit(NUInt64{}); return N_OK;
	case ChannelKind::s8: visit(NInt8{}); return N_OK;
	case ChannelKind::s16: visit(NInt16{}); return N_OK;
	case ChannelKind::s32: visit(NInt32{}); return N_OK;
	case ChannelKind::s64: visit(NInt64{}); return N_OK;
	case ChannelKind::f32: visit(NSingle{}); return N_OK;
	case ChannelKind::f64: visit(NDouble{}); return N_OK;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
}

} // namespace

NResult ReadChannel(NSoundFormat soundFormat, const NByte *pChannel, NSizeType step, const NByte *pMin,
	const NByte *pMax, NInt length, double *pOut) noexcept
{
	return VisitChannelType(soundFormat, [&](auto zero) noexcept
	{
		using T = decltype(zero);
		ReadTyped<T>(pChannel, step, LoadChannel<T>(pMin, 0), LoadChannel<T>(pMax, 0), length, pOut);
	});
}

NResult WriteChannel(NSoundFormat soundFormat, NByte *pChannel, NSizeType step, const NByte *pMin, const NByte *pMax,
	NInt length, const double *pIn) noexcept
{
	return VisitChannelType(soundFormat, [&](auto zero) noexcept
	{
		using T = decltype(zero);
		WriteTyped<T>(pChannel, step, LoadChannel<T>(pMin, 0), LoadChannel<T>(pMax, 0), length, pIn);
	});
}

}
