#ifndef N_NUMBER_TEXT_H_INCLUDED
#define N_NUMBER_TEXT_H_INCLUDED

// Shared by the number parsers and formatters: the texts are plain ASCII
// whatever the character width, so one template serves both twins; the
// character rules are the character library's (text/AsciiChars.h).

#include <NTypes.h>

#include "text/AsciiChars.h"

#include <string.h>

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

// The value of eight ASCII digits at p, all eight read at once; false when
// one of them is not a digit.
inline bool EightDigits(const NAChar *p, uint64_t *value)
{
	uint64_t word;
	memcpy(&word, p, sizeof word);
	if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) word = __builtin_bswap64(word);
	// Every byte 0x30 to 0x39: its high half 3, and still 3 after adding 6.
	constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kSix = 0x0606060606060606u;
	if (((word & kHigh) | (((word + kSix) & kHigh) >> 4)) != 0x3333333333333333u) return false;
	word -= 0x3030303030303030u;
	// Pairs, then fours, then all eight, the first digit being the lowest byte.
	word = word * 10 + (word >> 8);
	constexpr uint64_t kPairs = 0x000000FF000000FFu;
	word = (((word & kPairs) * (100 + (1000000ull << 32))) + (((word >> 16) & kPairs) * (1 + (10000ull << 32)))) >> 32;
	*value = word;
	return true;
}

} // namespace NNumbers

#endif
