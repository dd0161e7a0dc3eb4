/*
 * Writes a 16-bit value as four zero-padded hex digits and returns the index after them; the
 * caller provides the room and any terminator.
 */
#include <NByteOrder.h>

namespace {

template <typename C>
NInt HexWrite(C *szValue, NInt index, NUInt16 value, NBool lowerCase) noexcept
{
	const char *digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
	// The highest digit goes first: 0x1A2F gives 1, A, 2, F.
	for (int shift = 12; shift >= 0; shift -= 4) szValue[index++] = static_cast<C>(digits[(value >> shift) & 0xF]);
	return index;
}

}

NInt HexWriteUInt16A(NAChar *szValue, NInt index, NUInt16 value, NBool lowerCase) noexcept
{
	return HexWrite(szValue, index, value, lowerCase);
}

NInt HexWriteUInt16W(NWChar *szValue, NInt index, NUInt16 value, NBool lowerCase) noexcept
{
	return HexWrite(szValue, index, value, lowerCase);
}
