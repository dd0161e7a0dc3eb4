// The row writer of the general way: five rows of normalised values into one
// destination row.

#include "conversion/Conversion.h"

#include "MediaCheck.h"
#include "formats/ChannelValues.h"

#include <type_traits>

using namespace NMediaFormats;

namespace NMediaConversion
{

namespace
{

// Values outside [0, 1] (a premultiplied colour above its alpha made
// straight) and NaN saturate instead of wrapping around the channel.
inline long double Saturate(double d) noexcept
{
	if (!(d >= 0.0)) return 0.0L;
	return d > 1.0 ? 1.0L : static_cast<long double>(d);
}

// round(d * distance) for d in [0, 1]: never above the distance (the sum
// with 0.5 may round up to 2^64 for the widest channel).
inline NUInt64 RoundedStep(long double d, NUInt64 distance) noexcept
{
	const long double step = d * static_cast<long double>(distance) + 0.5L;
	if (step >= static_cast<long double>(distance)) return distance;
	return static_cast<NUInt64>(step);
}

// m + round(d * (M - m)), or for a reversed range M + round((1 - d) * (m - M)),
// computed in 64-bit unsigned steps so that no bit of the widest channel is
// lost.  Extended precision holds every 64-bit distance exactly.
template <typename T>
T ScaleInteger(double value, T m, T M) noexcept
{
	using U = std::make_unsigned_t<T>;
	const long double d = Saturate(value);
	if (m < M)
	{
		const NUInt64 distance = static_cast<NUInt64>(static_cast<U>(M) - static_cast<U>(m));
		const NUInt64 step = RoundedStep(d, distance);
		return static_cast<T>(static_cast<U>(static_cast<U>(m) + static_cast<U>(step)));
	}
	const NUInt64 distance = static_cast<NUInt64>(static_cast<U>(m) - static_cast<U>(M));
	const NUInt64 step = RoundedStep(1.0L - d, distance);
	return static_cast<T>(static_cast<U>(static_cast<U>(M) + static_cast<U>(step)));
}

template <typename T>
void WriteChannel(NByte *pChannel, NSizeType step, T m, T M, NInt length, const double *pIn) noexcept
{
	if constexpr (std::is_floating_point_v<T>)
	{
		for (NInt i = 0; i < length; i++, pChannel += step)
			StoreChannel<T>(pChannel, 0, static_cast<T>(static_cast<double>(m) + pIn[i] * (static_cast<double>(M) - m)));
	}
	else if (m == M)
	{
		for (NInt i = 0; i < length; i++, pChannel += step) StoreChannel<T>(pChannel, 0, m);
	}
	else
	{
		for (NInt i = 0; i < length; i++, pChannel += step) StoreChannel<T>(pChannel, 0, ScaleInteger<T>(pIn[i], m, M));
	}
}

// 1, 2 and 4 bits packed from the most significant bits down; the last
// partial byte is written whole with its remaining low bits 0.
void WriteSubByte(NByte *pRow, NInt bits, NByte m, NByte M, NInt length, const double *pIn) noexcept
{
	const NInt perByte = 8 / bits;
	NByte current = 0;
	for (NInt i = 0; i < length; i++)
	{
		const NByte value = m == M ? m : ScaleInteger<NUInt8>(pIn[i], m, M);
		const NInt slot = i % perByte;
		current = static_cast<NByte>(current | (value & ((1 << bits) - 1)) << (8 - bits * (slot + 1)));
		if (slot == perByte - 1)
		{
			pRow[i / perByte] = current;
			current = 0;
		}
	}
	if (length % perByte != 0) pRow[length / perByte] = current;
}

template <typename T>
void WriteCanonical(const Side &side, const ChannelRows &rows, NInt k, NInt length, const double *pIn) noexcept
{
	WriteChannel<T>(rows.channel[k], rows.step, LoadChannel<T>(side.minValue, k), LoadChannel<T>(side.maxValue, k),
		length, pIn);
}

NResult WriteOne(const Side &side, const ChannelRows &rows, NInt k, NInt length, const double *pIn) noexcept
{
	switch (ChannelKindOf(side.pixelFormat))
	{
	case ChannelKind::u1:
	case ChannelKind::u2:
	case ChannelKind::u4:
		if (side.pixelType != nptGrayscale) return NSetError(N_E_NOT_IMPLEMENTED);
		WriteSubByte(rows.channel[0], side.bitsPerChannel, side.minValue[0], side.maxValue[0], length, pIn);
		return N_OK;
	case ChannelKind::u8: WriteCanonical<NUInt8>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::u16: WriteCanonical<NUInt16>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::u32: WriteCanonical<NUInt32>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::u64: WriteCanonical<NUInt64>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::s8: WriteCanonical<NInt8>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::s16: WriteCanonical<NInt16>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::s32: WriteCanonical<NInt32>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::s64: WriteCanonical<NInt64>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::f32: WriteCanonical<NSingle>(side, rows, k, length, pIn); return N_OK;
	case ChannelKind::f64: WriteCanonical<NDouble>(side, rows, k, length, pIn); return N_OK;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
}

} // namespace

NResult WriteRow(const Side &side, const ChannelRows &rows, NInt length, const double *const *arRows) noexcept
{
	const bool hasExtra = side.extraChannel != necNone;
	if (side.pixelType == nptGrayscale)
	{
		N_CHECK(WriteOne(side, rows, 0, length, arRows[rowIntensity]));
		if (hasExtra) N_CHECK(WriteOne(side, rows, 1, length, arRows[rowAlpha]));
		return N_OK;
	}
	if (side.pixelType != nptRgb || side.bitsPerChannel < 8) return NSetError(N_E_NOT_IMPLEMENTED);
	N_CHECK(WriteOne(side, rows, 0, length, arRows[rowRed]));
	N_CHECK(WriteOne(side, rows, 1, length, arRows[rowGreen]));
	N_CHECK(WriteOne(side, rows, 2, length, arRows[rowBlue]));
	if (hasExtra) N_CHECK(WriteOne(side, rows, 3, length, arRows[rowAlpha]));
	return N_OK;
}

}
