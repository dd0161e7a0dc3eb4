#ifndef N_PARAMETERS_PARAMETER_CHARS_H_INCLUDED
#define N_PARAMETERS_PARAMETER_CHARS_H_INCLUDED

// Char values are stored as UTF-16 code units; narrow callers see them as
// single system code page (UTF-8) bytes, so only ASCII crosses that way.

#include <NTypes.h>

namespace NParams
{

NResult WideCharFromNarrow(NAChar value, NWChar *pResult) noexcept;
NResult NarrowCharFromWide(NWChar value, NAChar *pResult) noexcept;

inline NResult ToStoredChar(NAChar value, NWChar *pResult) noexcept
{
	return WideCharFromNarrow(value, pResult);
}

inline NResult ToStoredChar(NWChar value, NWChar *pResult) noexcept
{
	*pResult = value;
	return 0;
}

inline NResult FromStoredChar(NWChar value, NAChar *pResult) noexcept
{
	return NarrowCharFromWide(value, pResult);
}

inline NResult FromStoredChar(NWChar value, NWChar *pResult) noexcept
{
	*pResult = value;
	return 0;
}

}

#endif
