#ifndef N_GUID_LAYOUT_H_INCLUDED
#define N_GUID_LAYOUT_H_INCLUDED

// The written layout of an NGuid: 32 hexadecimal digits in groups of 8, 4,
// 4, 4 and 12, the dashed form putting a dash after each of the first four.

#include <NTypes.h>

namespace NValues
{

inline constexpr NInt kGuidDigits = 32;
inline constexpr NInt kDashedGuidLength = 36;
inline constexpr NInt kBracketedGuidLength = 38;
inline constexpr NInt kGuidDashPositions[] = {8, 13, 18, 23};

constexpr bool IsGuidDashPosition(NSizeType i) noexcept
{
	for (NInt position : kGuidDashPositions)
		if (i == NSizeType(position)) return true;
	return false;
}

} // namespace NValues

#endif
