#ifndef N_NUMBER_TEXT_H_INCLUDED
#define N_NUMBER_TEXT_H_INCLUDED

// Character rules shared by the number parsers and formatters: the texts are
// plain ASCII whatever the character width, so one template serves both twins.

#include <NTypes.h>

#include <type_traits>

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

// The character as a code unit value, whatever the signedness of C.
template <typename C>
inline uint32_t Unit(C c)
{
	return static_cast<std::make_unsigned_t<C>>(c);
}

template <typename C>
inline bool IsNumberWhiteSpace(C c)
{
	return c == 9 || c == 10 || c == 13 || c == 32;
}

// The value of c as a digit of base (2 to 16), or -1.
template <typename C>
inline int DigitValue(C c, int base)
{
	int value;
	if (c >= '0' && c <= '9') value = c - '0';
	else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
	else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
	else return -1;
	return value < base ? value : -1;
}

// Whether the counted text equals the ASCII word, ignoring ASCII case.
template <typename C>
bool EqualsWordIgnoringCase(const C *text, NInt length, const char *word)
{
	for (NInt i = 0; i < length; i++, word++)
	{
		if (!*word) return false;
		uint32_t a = Unit(text[i]), b = static_cast<unsigned char>(*word);
		if (a >= 'a' && a <= 'z') a -= 'a' - 'A';
		if (b >= 'a' && b <= 'z') b -= 'a' - 'A';
		if (a != b) return false;
	}
	return !*word;
}

} // namespace NNumbers

#endif
