#ifndef N_MEDIA_TEXT_H_INCLUDED
#define N_MEDIA_TEXT_H_INCLUDED

// Text helpers shared by the narrow and wide twins of the media library.

#include <NFormat.h>
#include <NStrings.h>

#include <stdarg.h>

namespace NMediaText
{

template <typename TChar>
constexpr const TChar *Literal(const NAChar *narrow, const NWChar *wide) noexcept
{
	if constexpr (sizeof(TChar) == sizeof(NAChar)) return narrow;
	else return wide;
}

// The placeholder format engine into a caller buffer, terminated; a NULL
// buffer measures.
template <typename TChar>
NResult FormatDst(TChar *szValue, NInt valueLength, const TChar *szFormat, ...) noexcept
{
	va_list args;
	va_start(args, szFormat);
	NResult result;
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		result = NStrOrCharsFormatVDstA(szValue, valueLength, NTrue, szFormat, args);
	else
		result = NStrOrCharsFormatVDstW(szValue, valueLength, NTrue, szFormat, args);
	va_end(args);
	return result;
}

// Copies a zero-terminated text into a caller buffer, terminated; a NULL
// buffer measures.
template <typename TChar>
NResult CopyDst(const TChar *szSource, TChar *szValue, NInt valueLength) noexcept
{
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NStrOrCharsFromStrOrCharsDstA(szSource, -1, szValue, valueLength, NTrue);
	else
		return NStrOrCharsFromStrOrCharsDstW(szSource, -1, szValue, valueLength, NTrue);
}

}

#define N_MEDIA_LITERAL(TChar, text) (::NMediaText::Literal<TChar>(text, u"" text))

#endif
