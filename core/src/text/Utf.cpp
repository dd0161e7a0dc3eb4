/*
 * Converts whole texts between UTF-8 and UTF-16 in one shared loop, which decodes a code point,
 * substitutes U+FFFD for a bad sequence and then measures or writes.
 */
#include "text/Utf.h"

namespace NText
{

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
		// The length is at least 1 even on failure, so the loop advances; E2 82 at the text's end
		// is consumed whole and gives one U+FFFD.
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
