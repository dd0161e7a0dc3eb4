#ifndef N_TEXT_UTF_H_INCLUDED
#define N_TEXT_UTF_H_INCLUDED

// UTF-8 and UTF-16 code points one at a time, and whole-text conversion
// between the two.  Narrow kit text is UTF-8, wide kit text UTF-16.

#include <NTypes.h>

namespace NText
{

enum class UtfStatus : NUInt8
{
	Ok,
	// The text ends inside the sequence: more units were expected.
	Incomplete,
	// The units cannot start (UTF-8: a continuation or 0xF8..0xFF lead byte;
	// UTF-16: a low surrogate) or continue a sequence.
	Invalid,
};

struct UtfDecoded
{
	char32_t value;      // the code point when status is Ok
	NUInt8 length;       // units consumed when Ok; units of a bad sequence otherwise (at least 1)
	NUInt8 expected;     // units the lead unit announces (1..4 for UTF-8, 1 or 2 for UTF-16)
	UtfStatus status;
};

inline constexpr char32_t ReplacementCharacter = 0xFFFD;
inline constexpr char32_t MaxCodePoint = 0x10FFFF;

// Structural UTF-8 decoding by the lead byte (0xxxxxxx, 110xxxxx, 1110xxxx,
// 11110xxx) with 10xxxxxx continuation bytes.  Overlong forms and encoded
// surrogates are not refused here, so values up to 0x1FFFFF come back;
// callers that need scalar values test them.  available must be > 0.
UtfDecoded DecodeUtf8(const char *p, NSizeType available) noexcept;
// A high surrogate takes the following low surrogate; a lone low surrogate,
// or a high one followed by something else, is Invalid.  available > 0.
UtfDecoded DecodeUtf16(const char16_t *p, NSizeType available) noexcept;

// Units needed for a code point (values above 0x10FFFF: those of U+FFFD).
NSizeType Utf8Length(char32_t value) noexcept;
NSizeType Utf16Length(char32_t value) noexcept;
// Writes the code point (above 0x10FFFF: U+FFFD) and returns the units written.
NSizeType EncodeUtf8(char32_t value, char *out) noexcept;
NSizeType EncodeUtf16(char32_t value, char16_t *out) noexcept;

// Whole-text conversion that never fails: every bad sequence becomes U+FFFD.
// With a NULL dst only the length is returned; otherwise dst must hold that
// many units (no terminator is written).
NSizeType Utf8ToUtf16(const char *src, NSizeType srcLength, char16_t *dst) noexcept;
NSizeType Utf16ToUtf8(const char16_t *src, NSizeType srcLength, char *dst) noexcept;

// Length of a zero-terminated text in units; NULL is empty.
template <typename TChar>
NSizeType TextLength(const TChar *text) noexcept
{
	NSizeType length = 0;
	if (text)
		while (text[length]) ++length;
	return length;
}

}

#endif
