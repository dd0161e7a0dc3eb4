#ifndef N_TEXT_CHAR_CASE_H_INCLUDED
#define N_TEXT_CHAR_CASE_H_INCLUDED

#include <NCharacters.h>

namespace NText
{

// The case mapping that every case-insensitive text operation uses.
inline NAChar ToUpper(NAChar c) noexcept { return NCharToUpperA(c); }
inline NWChar ToUpper(NWChar c) noexcept { return NCharToUpperW(c); }

template <typename TChar>
inline bool CharsEqual(TChar a, TChar b, bool ignoreCase) noexcept
{
	return a == b || (ignoreCase && ToUpper(a) == ToUpper(b));
}

}

#endif
