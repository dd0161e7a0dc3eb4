/*
 * Reduces a channel format and bit width to one ChannelKind, so that a caller can switch once and
 * then run a template instantiated for the matching C++ type. LoadChannel and StoreChannel do the
 * byte access for that type, and WriteDefaultChannel joins both halves to write either end of a
 * channel's default range. Channels narrower than a byte have kinds but no load or store here,
 * because a channel of T has to start on a byte boundary.
 */
#ifndef N_CHANNEL_VALUES_H_INCLUDED
#define N_CHANNEL_VALUES_H_INCLUDED

// Channel values as the pixel formats store them: little-endian numbers of
// the channel format and width, read and written without alignment.

#include <NSampleFormat.h>

#include <limits>
#include <string.h>

namespace NMediaFormats
{

enum class ChannelKind
{
	// The answer for a pairing that has no kind, such as signed 4-bit or 16-bit floating point.
	none,
	u1, u2, u4,
	u8, u16, u32, u64,
	s8, s16, s32, s64,
	f32, f64
};

inline ChannelKind ChannelKindOf(NUInt32 channelFormat, NUInt32 bitsPerChannel) noexcept
{
	switch (channelFormat)
	{
	case ncfUnsigned:
		switch (bitsPerChannel)
		{
		case 1: return ChannelKind::u1;
		case 2: return ChannelKind::u2;
		case 4: return ChannelKind::u4;
		case 8: return ChannelKind::u8;
		case 16: return ChannelKind::u16;
		case 32: return ChannelKind::u32;
		case 64: return ChannelKind::u64;
		}
		break;
	case ncfSigned:
		switch (bitsPerChannel)
		{
		case 8: return ChannelKind::s8;
		case 16: return ChannelKind::s16;
		case 32: return ChannelKind::s32;
		case 64: return ChannelKind::s64;
		}
		break;
	case ncfFloatingPoint:
		if (bitsPerChannel == 32) return ChannelKind::f32;
		if (bitsPerChannel == 64) return ChannelKind::f64;
		break;
	}
	return ChannelKind::none;
}

// Splits the sample format into its channel format and width and defers to the overload above, so
// both entry points agree on every pairing.
inline ChannelKind ChannelKindOf(NSampleFormat format) noexcept
{
	return ChannelKindOf(NSampleFormatGetChannelFormat(format), NSampleFormatGetBitsPerChannel(format));
}

// Channel c of a value whose channels are sizeof(T) bytes.
template <typename T>
inline T LoadChannel(const NByte *pValue, NInt c) noexcept
{
	// Copied with memcpy because pValue may have any alignment; reading through a cast pointer
	// would be undefined. Channel 2 of a 16-bit format comes from bytes 4 and 5.
	T value;
	memcpy(&value, pValue + static_cast<NSizeType>(c) * sizeof(T), sizeof(T));
	return value;
}

template <typename T>
inline void StoreChannel(NByte *pValue, NInt c, T value) noexcept
{
	memcpy(pValue + static_cast<NSizeType>(c) * sizeof(T), &value, sizeof(T));
}

// The default minimum (maximum) of one channel of 8 bits or more: unsigned
// 0 (all ones), signed the type's range, floating point 0.0 (1.0).
inline void WriteDefaultChannel(NByte *pChannel, NUInt32 channelFormat, NUInt32 bitsPerChannel, bool isMax) noexcept
{
	switch (ChannelKindOf(channelFormat, bitsPerChannel))
	{
	case ChannelKind::u8: StoreChannel<NUInt8>(pChannel, 0, isMax ? N_UINT8_MAX : 0); break;
	case ChannelKind::u16: StoreChannel<NUInt16>(pChannel, 0, isMax ? N_UINT16_MAX : 0); break;
	case ChannelKind::u32: StoreChannel<NUInt32>(pChannel, 0, isMax ? N_UINT32_MAX : 0); break;
	case ChannelKind::u64: StoreChannel<NUInt64>(pChannel, 0, isMax ? N_UINT64_MAX : 0); break;
	case ChannelKind::s8: StoreChannel<NInt8>(pChannel, 0, isMax ? N_INT8_MAX : N_INT8_MIN); break;
	case ChannelKind::s16: StoreChannel<NInt16>(pChannel, 0, isMax ? N_INT16_MAX : N_INT16_MIN); break;
	case ChannelKind::s32: StoreChannel<NInt32>(pChannel, 0, isMax ? N_INT32_MAX : N_INT32_MIN); break;
	case ChannelKind::s64: StoreChannel<NInt64>(pChannel, 0, isMax ? N_INT64_MAX : N_INT64_MIN); break;
	case ChannelKind::f32: StoreChannel<NSingle>(pChannel, 0, isMax ? 1.0f : 0.0f); break;
	case ChannelKind::f64: StoreChannel<NDouble>(pChannel, 0, isMax ? 1.0 : 0.0); break;
	// For widths below 8 the division gives 0, so nothing is written.
	default: memset(pChannel, 0, bitsPerChannel / 8); break;
	}
}

}

#endif
