#ifndef N_TEXT_BOOLEAN_WORDS_H_INCLUDED
#define N_TEXT_BOOLEAN_WORDS_H_INCLUDED

// The true and false texts of a boolean format: "True" and "False" without
// one, otherwise the text before the format's first slash and the text after it.

#include "text/Literal.h"
#include "text/TextArgs.h"

namespace NText
{

inline constexpr char OnlyTrueStringMessage[] = "Format string specifies only True string";

template <typename TChar>
struct BooleanWords
{
	TextArg<TChar> trueText;
	TextArg<TChar> falseText;
};

// A format without a slash fails with -13 (recorded).
template <typename TChar>
NResult GetBooleanWords(const TChar *szFormat, BooleanWords<TChar> &words) noexcept
{
	if (!szFormat)
	{
		words = {{N_LITERAL(TChar, "True"), 4}, {N_LITERAL(TChar, "False"), 5}};
		return N_OK;
	}
	NSSizeType slash = 0;
	while (szFormat[slash] && szFormat[slash] != '/')
		++slash;
	if (!szFormat[slash])
		return NSetError(N_E_FORMAT, OnlyTrueStringMessage);
	const TChar *falseText = szFormat + slash + 1;
	words = {{szFormat, slash}, {falseText, static_cast<NSSizeType>(TextLength(falseText))}};
	return N_OK;
}

}

#endif
