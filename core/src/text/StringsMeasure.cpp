// Measuring and hashing texts.

#include <NStrings.h>

#include "text/TextArgs.h"

using namespace NText;

namespace
{

// Length and error share the return value: a negative result is an error code, and zero or more is
// the length in units, not in whole characters.
template <typename TChar>
NResult GetLength(const TChar *arValue, NInt valueLength) noexcept
{
	TextArg<TChar> value;
	if (const NResult result = MeasureTextArg(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	return static_cast<NResult>(value.length);
}

// Narrow characters hash sign-extended, wide ones as unsigned units.
constexpr NUInt HashUnit(NAChar c) noexcept { return static_cast<NUInt>(static_cast<NInt>(static_cast<signed char>(c))); }
// Byte 0xE9 hashes as 0xFFFFFFE9 and wide unit 0x00E9 as 0xE9, so the A and W hashes of one text
// can differ outside ASCII.
constexpr NUInt HashUnit(NWChar c) noexcept { return c; }

template <typename TChar>
NResult GetHashCode(const TChar *arValue, NInt valueLength, NInt *pHashCode) noexcept
{
	TextArg<TChar> value;
	if (const NResult result = CheckText(arValue, valueLength, N_TEXT_ARG_NAME(arValue, valueLength), value); result < 0)
		return result;
	N_CHECK_NULL(pHashCode);
	// Two interleaved accumulators: even positions feed one, odd positions the other.
	NUInt h[2] = {5381, 5381};
	// The end is found while hashing, so the text is walked once. An empty text leaves both
	// accumulators at 5381.
	for (NSSizeType i = 0; !IsTextEnd(value, i); ++i)
	{
		NUInt &acc = h[i & 1];
		// Unsigned arithmetic, so overflow wraps. For 'a' at position 0: (5381 ^ 97) + 5381 * 32 =
		// 5476 + 172192 = 177668.
		acc = (acc ^ HashUnit(value.chars[i])) + acc * 32;
	}
	*pHashCode = static_cast<NInt>(h[0] + h[1] * 1566083941u);
	return N_OK;
}

} // namespace

NResult NStrOrCharsGetLengthA(const NAChar *arValue, NInt valueLength) noexcept { return GetLength(arValue, valueLength); }
NResult NStrOrCharsGetLengthW(const NWChar *arValue, NInt valueLength) noexcept { return GetLength(arValue, valueLength); }

NResult NStrOrCharsGetHashCodeA(const NAChar *arValue, NInt valueLength, NInt *pHashCode) noexcept
{
	return GetHashCode(arValue, valueLength, pHashCode);
}

NResult NStrOrCharsGetHashCodeW(const NWChar *arValue, NInt valueLength, NInt *pHashCode) noexcept
{
	return GetHashCode(arValue, valueLength, pHashCode);
}
