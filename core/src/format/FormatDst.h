#ifndef N_FORMAT_DST_H_INCLUDED
#define N_FORMAT_DST_H_INCLUDED

// The caller-buffer format call in the width of a template, for the kit's own
// writers; a failure gets the writer's (empty) call-site frame.

#include <NCheck.h>

#include <NFormat.h>

namespace NFormatting
{

template <typename... TArgs>
NResult StrFormatDst(NAChar *szValue, NInt valueSize, const NAChar *szFormat, TArgs... args) noexcept
{
	const NResult result = NStrFormatDstA(szValue, valueSize, szFormat, args...);
	return result < 0 ? NPassError(result) : result;
}

template <typename... TArgs>
NResult StrFormatDst(NWChar *szValue, NInt valueSize, const NWChar *szFormat, TArgs... args) noexcept
{
	const NResult result = NStrFormatDstW(szValue, valueSize, szFormat, args...);
	return result < 0 ? NPassError(result) : result;
}

} // namespace NFormatting

#endif
