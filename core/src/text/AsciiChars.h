#ifndef N_TEXT_ASCII_CHARS_H_INCLUDED
#define N_TEXT_ASCII_CHARS_H_INCLUDED

// The ASCII character rules of the character library, as inline forms for
// the kit's own parsers: white space, digits, ASCII case.

#include <NTypes.h>

namespace NText
{

// A narrow character counts as its low 8 bits, a wide one as its 16 bits.
constexpr unsigned UnitOf(NAChar c) noexcept { return static_cast<unsigned char>(c); }
constexpr unsigned UnitOf(NWChar c) noexcept { return c; }

constexpr bool IsAsciiWhiteSpace(unsigned u) noexcept { return u == '\t' || u == '\n' || u == '\r' || u == ' '; }

// The value of u as a digit of radix (2 to 16), or -1.
constexpr NInt AsciiDigitValue(unsigned u, unsigned radix) noexcept
{
	NInt value = -1;
	if (u >= '0' && u <= '9')
		value = static_cast<NInt>(u - '0');
	else if (u >= 'A' && u <= 'F')
		value = static_cast<NInt>(u - 'A' + 10);
	else if (u >= 'a' && u <= 'f')
		value = static_cast<NInt>(u - 'a' + 10);
	return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

// The digit for value in radix, or 0 when value is no digit of it.
template <typename TChar>
constexpr TChar AsciiDigitChar(NInt value, unsigned radix, bool lowerCase = false) noexcept
{
	const unsigned digit = static_cast<unsigned>(value);
	if (digit >= radix)
		return 0;
	return static_cast<TChar>(digit < 10 ? '0' + digit : (lowerCase ? 'a' : 'A') + digit - 10);
}

constexpr bool IsAsciiLower(unsigned u) noexcept { return u >= 'a' && u <= 'z'; }
constexpr bool IsAsciiUpper(unsigned u) noexcept { return u >= 'A' && u <= 'Z'; }
constexpr unsigned AsciiToUpper(unsigned u) noexcept { return IsAsciiLower(u) ? u - 'a' + 'A' : u; }
constexpr unsigned AsciiToLower(unsigned u) noexcept { return IsAsciiUpper(u) ? u - 'A' + 'a' : u; }

// Whether the counted text equals the ASCII word, ignoring ASCII case.
template <typename TChar>
constexpr bool EqualsAsciiWordIgnoringCase(const TChar *text, NSizeType length, const char *word) noexcept
{
	for (NSizeType i = 0; i < length; i++, word++)
		if (!*word || AsciiToUpper(UnitOf(text[i])) != AsciiToUpper(UnitOf(*word)))
			return false;
	return !*word;
}

}

#endif
