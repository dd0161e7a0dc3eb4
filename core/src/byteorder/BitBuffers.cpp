// Bit reversal and inversion of bytes.

#include <NByteOrder.h>

#include "byteorder/RowCheck.h"

#include <array>

namespace {

// Bit n of the index moves to bit 7 - n: 6 has bits 1 and 2 set, giving 0x40 | 0x20 = 0x60.
constexpr std::array<NByte, 256> MakeReversalTable() noexcept
{
	std::array<NByte, 256> table{};
	for (int i = 0; i < 256; i++)
	{
		int reversed = 0;
		for (int bit = 0; bit < 8; bit++)
			if (i & (1 << bit)) reversed |= 0x80 >> bit;
		table[i] = static_cast<NByte>(reversed);
	}
	return table;
}

constexpr std::array<NByte, 256> reversalTable = MakeReversalTable();

// A zero length succeeds before the null checks, so both pointers may be null then. Each byte is
// read before its own slot is written, so the buffers may be the same; a destination starting
// inside the source would overwrite bytes not yet read.
template <typename TMap>
NResult MapBuffer(NByte *pDstBuffer, const NByte *pSrcBuffer, NUInt32 length, TMap map) noexcept
{
	if (length == 0) return N_OK;
	N_CHECK_NULL(pSrcBuffer);
	N_CHECK_NULL(pDstBuffer);
	for (NUInt32 i = 0; i < length; i++) pDstBuffer[i] = map(pSrcBuffer[i]);
	return N_OK;
}

}

NByte NReverseBits(NByte value) noexcept
{
	return reversalTable[value];
}

NResult NReverseBitsBuffer(NByte *pDstBuffer, const NByte *pSrcBuffer, NUInt32 length) noexcept
{
	return MapBuffer(pDstBuffer, pSrcBuffer, length, [](NByte b) { return reversalTable[b]; });
}

NResult NInvertBitsBuffer(NByte *pDstBuffer, const NByte *pSrcBuffer, NUInt32 length) noexcept
{
	return MapBuffer(pDstBuffer, pSrcBuffer, length, [](NByte b) { return static_cast<NByte>(~b); });
}
