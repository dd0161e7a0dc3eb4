#ifndef N_TEXT_UTF_H_INCLUDED
#define N_TEXT_UTF_H_INCLUDED

// UTF-8 and UTF-16 code points one at a time, and whole-text conversion
// between the two.  Narrow kit text is UTF-8, wide kit text UTF-16.  The
// encoding converter (EncodingCodecs.h) builds its codecs on these, so they
// are inline: they sit in the innermost loop of every text conversion.

#include <NTypes.h>

namespace NText
{

enum class UtfStatus : NUInt8
{
	Ok,
	// The text ends inside a sequence that more units could still complete.
	Incomplete,
	// The units can never form a valid sequence.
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

constexpr bool IsHighSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

// UTF-8 as RFC 3629 defines it: overlong forms, encoded surrogates and values
// above 0x10FFFF are Invalid, so every text has exactly one byte form (an
// overlong "/" or zero cannot slip past a check made on the decoded text).
// A bad sequence's length is its lead byte plus the continuation bytes that
// were valid; bytes are read in order and never past the first bad one, so a
// zero terminator is never read past.  C0, C1 announce 2 bytes and F5..F7 4
// bytes, as their bit patterns do.  available must be > 0.
inline UtfDecoded DecodeUtf8(const char *p, NSizeType available) noexcept
{
	const unsigned lead = static_cast<unsigned char>(p[0]);
	if (lead < 0x80) return {lead, 1, 1, UtfStatus::Ok};
	NUInt8 expected;
	char32_t value;
	unsigned low = 0x80, high = 0xBF; // the valid range of the second byte
	if (lead >= 0xC2 && lead <= 0xDF) { expected = 2; value = lead & 0x1F; }
	else if (lead >= 0xE0 && lead <= 0xEF)
	{
		expected = 3;
		value = lead & 0x0F;
		if (lead == 0xE0) low = 0xA0;
		else if (lead == 0xED) high = 0x9F;
	}
	else if (lead >= 0xF0 && lead <= 0xF4)
	{
		expected = 4;
		value = lead & 0x07;
		if (lead == 0xF0) low = 0x90;
		else if (lead == 0xF4) high = 0x8F;
	}
	else
	{
		const NUInt8 announced = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF8) == 0xF0 ? 4 : 1;
		return {0, 1, announced, UtfStatus::Invalid};
	}
	for (NUInt8 i = 1; i < expected; ++i)
	{
		if (static_cast<NSizeType>(i) == available) return {0, i, expected, UtfStatus::Incomplete};
		const unsigned unit = static_cast<unsigned char>(p[i]);
		if (unit < low || unit > high) return {0, i, expected, UtfStatus::Invalid};
		value = (value << 6) | (unit & 0x3F);
		low = 0x80;
		high = 0xBF;
	}
	return {value, expected, expected, UtfStatus::Ok};
}

// UTF-16 from units that unit(i) reads (any storage and byte order).  A high
// surrogate takes the following low surrogate; a lone low surrogate, or a
// high one followed by something else, is Invalid.  available > 0.
template <typename TUnitAt>
inline UtfDecoded DecodeUtf16Units(TUnitAt unit, NSizeType available) noexcept
{
	const char32_t first = unit(0);
	if (!IsSurrogate(first)) return {first, 1, 1, UtfStatus::Ok};
	if (IsLowSurrogate(first)) return {0, 1, 1, UtfStatus::Invalid};
	if (available < 2) return {0, 1, 2, UtfStatus::Incomplete};
	const char32_t next = unit(1);
	if (!IsLowSurrogate(next)) return {0, 1, 2, UtfStatus::Invalid};
	return {0x10000 + ((first - 0xD800) << 10) + (next - 0xDC00), 2, 2, UtfStatus::Ok};
}

inline UtfDecoded DecodeUtf16(const char16_t *p, NSizeType available) noexcept
{
	return DecodeUtf16Units([p](int i) noexcept { return static_cast<char32_t>(p[i]); }, available);
}

constexpr char32_t Encodable(char32_t value) noexcept
{
	return value > MaxCodePoint ? ReplacementCharacter : value;
}

// Units needed for a code point (values above 0x10FFFF: those of U+FFFD).
constexpr NSizeType Utf8Length(char32_t value) noexcept
{
	value = Encodable(value);
	return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

constexpr NSizeType Utf16Length(char32_t value) noexcept
{
	return Encodable(value) < 0x10000 ? 1 : 2;
}

// Writes the code point (above 0x10FFFF: U+FFFD) and returns the units written.
inline NSizeType EncodeUtf8(char32_t value, char *out) noexcept
{
	value = Encodable(value);
	const NSizeType length = Utf8Length(value);
	static constexpr unsigned char leadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
	for (NSizeType i = length - 1; i > 0; --i)
	{
		out[i] = static_cast<char>(0x80 | (value & 0x3F));
		value >>= 6;
	}
	out[0] = static_cast<char>(length == 1 ? value : (leadMarks[length] | value));
	return length;
}

inline NSizeType EncodeUtf16(char32_t value, char16_t *out) noexcept
{
	value = Encodable(value);
	if (value < 0x10000)
	{
		out[0] = static_cast<char16_t>(value);
		return 1;
	}
	value -= 0x10000;
	out[0] = static_cast<char16_t>(0xD800 + (value >> 10));
	out[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
	return 2;
}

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
