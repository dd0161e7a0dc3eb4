// Byte order helpers and byte swaps of rows.

#include <NByteOrder.h>

#include "byteorder/RowCheck.h"

#include <string.h>

namespace {

// Chooses the swap by operand size; sizes other than 2 and 4 take the 64-bit branch. 0x1234
// becomes 0x3412.
template <typename T>
T Swapped(T value) noexcept
{
	if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
	else if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
	else return __builtin_bswap64(value);
}

// Elements are loaded and stored whole, so the destination may be the source.
template <typename T>
NResult SwapRow(void *pDstRow, const void *pSrcRow, NInt length) noexcept
{
	N_CHECK_ROWS(pDstRow, pSrcRow, length);
	const char *src = static_cast<const char *>(pSrcRow);
	char *dst = static_cast<char *>(pDstRow);
	for (NInt i = 0; i < length; i++)
	{
		T value;
		// memcpy needs no alignment and respects the aliasing rules, which matters as the float
		// rows also arrive here as integers.
		memcpy(&value, src + i * sizeof(T), sizeof(T));
		value = Swapped(value);
		memcpy(dst + i * sizeof(T), &value, sizeof(T));
	}
	return N_OK;
}

// Swaps while the value is still an integer and only then copies the bits into the floating type,
// so unswapped bits are never handled as a float. For NSingle, 0x0000803F becomes 0x3F800000,
// which is 1.0.
template <typename TFloat, typename TBits>
TFloat FromBigEndian(TBits value) noexcept
{
	value = Swapped(value);
	TFloat result;
	memcpy(&result, &value, sizeof(result));
	return result;
}

}

NBool NByteOrderIsValid(NByteOrder value) noexcept
{
	return value == nboLittleEndian || value == nboBigEndian;
}

NByteOrder NByteOrderGetNative(void) noexcept
{
	// Stops the build on a big-endian host, where the constant returned here and the comparison in
	// NByteOrderNeedsSwap would be wrong.
	static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kit runs on little-endian hosts");
	return nboLittleEndian;
}

NBool NByteOrderNeedsSwap(NByteOrder byteOrder) noexcept
{
	// Anything but nboLittleEndian asks for a swap, even a value NByteOrderIsValid rejects.
	return byteOrder != nboLittleEndian;
}

NResult NSwapRowBytes16(void *pDstRow, const void *pSrcRow, NInt length) noexcept
{
	return SwapRow<NUInt16>(pDstRow, pSrcRow, length);
}

NResult NSwapRowBytes32(void *pDstRow, const void *pSrcRow, NInt length) noexcept
{
	return SwapRow<NUInt32>(pDstRow, pSrcRow, length);
}

NResult NSwapRowBytes64(void *pDstRow, const void *pSrcRow, NInt length) noexcept
{
	return SwapRow<NUInt64>(pDstRow, pSrcRow, length);
}

NResult NSwapRowBytesSingle(NSingle *pDstRow, const NSingle *pSrcRow, NInt length) noexcept
{
	return NSwapRowBytes32(pDstRow, pSrcRow, length);
}

NResult NSwapRowBytesDouble(NDouble *pDstRow, const NDouble *pSrcRow, NInt length) noexcept
{
	return NSwapRowBytes64(pDstRow, pSrcRow, length);
}

NSingle NBigEndianToSingle(NUInt32 value) noexcept
{
	return FromBigEndian<NSingle>(value);
}

NDouble NBigEndianToDouble(NUInt64 value) noexcept
{
	return FromBigEndian<NDouble>(value);
}
