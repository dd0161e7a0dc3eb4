#ifndef N_PARAMETERS_PARAMETER_CHARS_H_INCLUDED
#define N_PARAMETERS_PARAMETER_CHARS_H_INCLUDED

// Char values are stored as UTF-16 code units; narrow callers see them as
// single UTF-8 bytes through the string library's single-character
// conversions, so only ASCII crosses that way.  A narrow byte is read as
// UTF-8 proper: a byte that is no character fails instead of being skipped.

#include <NStrings.h>

namespace NParams
{

inline NResult ToStoredChar(NAChar value, NWChar *pResult) noexcept
{
	return NCharWFromCharUtf8(value, pResult);
}

inline NResult ToStoredChar(NWChar value, NWChar *pResult) noexcept
{
	*pResult = value;
	return 0;
}

inline NResult FromStoredChar(NWChar value, NAChar *pResult) noexcept
{
	return NCharAFromCharW(value, pResult);
}

inline NResult FromStoredChar(NWChar value, NWChar *pResult) noexcept
{
	*pResult = value;
	return 0;
}

}

#endif
