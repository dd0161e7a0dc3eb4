#ifndef N_NUMBER_TEXT_H_INCLUDED
#define N_NUMBER_TEXT_H_INCLUDED

// Shared by the number parsers and formatters: the texts are plain ASCII
// whatever the character width, so one template serves both twins; the
// character rules are the character library's (text/AsciiChars.h).

#include <NTypes.h>

#include "text/AsciiChars.h"

namespace NNumbers
{

// Outcome of a parse or format step, recorded by the entry that called it
// (or, for TryParse, turned into a false result). A null message means the
// code's own text; a null param means no parameter name.
struct NumberStatus
{
	NResult code;
	const char *message;
	const char *param;

	bool Ok() const { return code >= 0; }
};

inline constexpr NumberStatus kNumberOk{0, nullptr, nullptr};

inline NumberStatus FormatError(const char *message) { return {-13, message, nullptr}; }

// A text argument in the kit's usual form: valueLength -1 means zero-terminated
// and a NULL pointer with -1 or 0 is the empty text. Counted is false for the
// zero-terminated form, where the terminator ends the text.
template <typename C>
struct TextArg
{
	const C *chars;
	NInt length;
	bool counted;
};

template <typename C>
TextArg<C> MakeTextArg(const C *arValue, NInt valueLength)
{
	if (!arValue) return {arValue, 0, true};
	if (valueLength >= 0) return {arValue, valueLength, true};
	NInt length = 0;
	while (arValue[length] != 0) length++;
	return {arValue, length, false};
}

} // namespace NNumbers

#endif
