/*
 * Builds and splits values byte by byte with shifts, so neither the host's byte order nor the
 * alignment of the pointer matters. Doubles travel as their 64-bit pattern through the same two
 * templates.
 */
#ifndef LV_LITTLE_ENDIAN_H_INCLUDED
#define LV_LITTLE_ENDIAN_H_INCLUDED

// Fixed-width little-endian fields of the engine's blobs, whatever the
// host's byte order.  The caller has checked that the bytes are there.

#include <NTypes.h>
#include <bit>
#include <cstdint>

namespace Tessivar::Lumivane::Internal::LittleEndian
{

template <typename TUInt>
TUInt ReadUInt(const NByte *pBytes) noexcept
{
	TUInt value = 0;
	// Starts at the highest byte: 34 12 gives 0x12, then 0x1234. Testing before the decrement lets
	// the unsigned counter stop at 0.
	for (size_t i = sizeof(TUInt); i-- > 0;) value = static_cast<TUInt>((value << 8) | pBytes[i]);
	return value;
}

template <typename TUInt>
void WriteUInt(NByte *pBytes, TUInt value) noexcept
{
	// The lowest byte goes out first: 0x1234 is written as 34 12.
	for (size_t i = 0; i < sizeof(TUInt); ++i, value = static_cast<TUInt>(value >> 8))
		pBytes[i] = static_cast<NByte>(value);
}

inline NUInt16 ReadUInt16(const NByte *pBytes) noexcept { return ReadUInt<NUInt16>(pBytes); }
inline NUInt32 ReadUInt32(const NByte *pBytes) noexcept { return ReadUInt<NUInt32>(pBytes); }
// Copies the bits without converting the number, so NaN payloads and the sign of zero are kept.
inline NDouble ReadDouble(const NByte *pBytes) noexcept { return std::bit_cast<NDouble>(ReadUInt<NUInt64>(pBytes)); }
inline void WriteUInt16(NByte *pBytes, NUInt16 value) noexcept { WriteUInt(pBytes, value); }
inline void WriteUInt32(NByte *pBytes, NUInt32 value) noexcept { WriteUInt(pBytes, value); }
inline void WriteDouble(NByte *pBytes, NDouble value) noexcept { WriteUInt(pBytes, std::bit_cast<NUInt64>(value)); }

}

#endif
