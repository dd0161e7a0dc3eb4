#include "text/Utf.h"

namespace NText
{

namespace
{

constexpr bool IsContinuation(unsigned char unit) noexcept
{
	return (unit & 0xC0) == 0x80;
}

constexpr bool IsHighSurrogate(char32_t unit) noexcept
{
	return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit) noexcept
{
	return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr char32_t Encodable(char32_t value) noexcept
{
	return value > MaxCodePoint ? ReplacementCharacter : value;
}

}

UtfDecoded DecodeUtf8(const char *p, NSizeType available) noexcept
{
	const unsigned char lead = static_cast<unsigned char>(p[0]);
	NUInt8 expected;
	char32_t value;
	if (lead < 0x80) return {lead, 1, 1, UtfStatus::Ok};
	if ((lead & 0xE0) == 0xC0) { expected = 2; value = lead & 0x1F; }
	else if ((lead & 0xF0) == 0xE0) { expected = 3; value = lead & 0x0F; }
	else if ((lead & 0xF8) == 0xF0) { expected = 4; value = lead & 0x07; }
	else return {0, 1, 1, UtfStatus::Invalid};

	for (NUInt8 i = 1; i < expected; ++i)
	{
		if (i == available) return {0, i, expected, UtfStatus::Incomplete};
		const unsigned char unit = static_cast<unsigned char>(p[i]);
		if (!IsContinuation(unit)) return {0, i, expected, UtfStatus::Invalid};
		value = (value << 6) | (unit & 0x3F);
	}
	return {value, expected, expected, UtfStatus::Ok};
}

UtfDecoded DecodeUtf16(const char16_t *p, NSizeType available) noexcept
{
	const char32_t unit = p[0];
	if (IsLowSurrogate(unit)) return {0, 1, 1, UtfStatus::Invalid};
	if (!IsHighSurrogate(unit)) return {unit, 1, 1, UtfStatus::Ok};
	if (available < 2) return {0, 1, 2, UtfStatus::Incomplete};
	const char32_t next = p[1];
	if (!IsLowSurrogate(next)) return {0, 1, 2, UtfStatus::Invalid};
	return {0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 2, 2, UtfStatus::Ok};
}

NSizeType Utf8Length(char32_t value) noexcept
{
	value = Encodable(value);
	return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

NSizeType Utf16Length(char32_t value) noexcept
{
	return Encodable(value) < 0x10000 ? 1 : 2;
}

NSizeType EncodeUtf8(char32_t value, char *out) noexcept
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

NSizeType EncodeUtf16(char32_t value, char16_t *out) noexcept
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

namespace
{

template <typename TSrc, typename TDst, typename TDecode, typename TLength, typename TEncode>
NSizeType Convert(const TSrc *src, NSizeType srcLength, TDst *dst, TDecode decode, TLength length, TEncode encode) noexcept
{
	NSizeType written = 0;
	for (NSizeType i = 0; i < srcLength;)
	{
		const UtfDecoded decoded = decode(src + i, srcLength - i);
		const char32_t value = decoded.status == UtfStatus::Ok ? decoded.value : ReplacementCharacter;
		i += decoded.length;
		written += dst ? encode(value, dst + written) : length(value);
	}
	return written;
}

}

NSizeType Utf8ToUtf16(const char *src, NSizeType srcLength, char16_t *dst) noexcept
{
	return Convert(src, srcLength, dst, DecodeUtf8, Utf16Length, EncodeUtf16);
}

NSizeType Utf16ToUtf8(const char16_t *src, NSizeType srcLength, char *dst) noexcept
{
	return Convert(src, srcLength, dst, DecodeUtf16, Utf8Length, EncodeUtf8);
}

}
