#ifndef N_TEXT_LITERAL_H_INCLUDED
#define N_TEXT_LITERAL_H_INCLUDED

// One string literal in the character width of a template: N_LITERAL(TChar,
// "{I}.{I}") is the narrow literal for NAChar and its u"" twin for NWChar.

#include <NTypes.h>

namespace NText
{

template <typename TChar>
constexpr const TChar *Literal(const NAChar *narrow, const NWChar *wide) noexcept
{
	if constexpr (sizeof(TChar) == sizeof(NAChar)) return narrow;
	else return wide;
}

}

#define N_LITERAL(TChar, text) (::NText::Literal<TChar>(text, u"" text))

#endif
