#ifndef N_TEXT_ENCODING_CODECS_H_INCLUDED
#define N_TEXT_ENCODING_CODECS_H_INCLUDED

// One decoder and one encoder per encoding value, all with the same shape so
// that the converter is written once as a template over a pair of them.
//
// Decoder: Unit (bytes of one code unit, also of the zero terminator),
//   Decode(p, available) -> DecodeStep; AsciiUnits (0, or the unit width when
//   a run of ASCII units may be copied unit by unit).
// Encoder: Unit, Size(cp) -> bytes (0: the code point is dropped),
//   Write(p, cp, size); AsciiUnits as for decoders.

#include "text/EncodingMessages.h"
#include "text/Utf.h"

namespace NText
{

enum class DecodeStatus : unsigned char
{
	Ok,
	Skip,        // consume length bytes, produce nothing
	Incomplete,  // stop here when the source is partial, else fail with message
	Invalid,     // fail with message (nullptr: the code's default message)
	Unsupported, // the encoding has no conversion
};

struct DecodeStep
{
	char32_t codePoint;
	unsigned length;
	DecodeStatus status;
	const char *message;
};

enum class ByteOrder
{
	Little,
	Big
};

template <ByteOrder Order>
inline char32_t Load16(const NByte *p) noexcept
{
	return Order == ByteOrder::Little ? char32_t(p[0] | (p[1] << 8)) : char32_t((p[0] << 8) | p[1]);
}

template <ByteOrder Order>
inline char32_t Load32(const NByte *p) noexcept
{
	return Order == ByteOrder::Little
		? char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24
		: char32_t(p[3]) | char32_t(p[2]) << 8 | char32_t(p[1]) << 16 | char32_t(p[0]) << 24;
}

template <ByteOrder Order>
inline void Store16(NByte *p, char32_t u) noexcept
{
	const NByte lo = static_cast<NByte>(u), hi = static_cast<NByte>(u >> 8);
	p[0] = Order == ByteOrder::Little ? lo : hi;
	p[1] = Order == ByteOrder::Little ? hi : lo;
}

template <ByteOrder Order>
inline void Store32(NByte *p, char32_t v) noexcept
{
	for (int i = 0; i < 4; ++i)
		p[Order == ByteOrder::Little ? i : 3 - i] = static_cast<NByte>(v >> (8 * i));
}

inline const char *Utf8InvalidMessage(unsigned expected) noexcept
{
	switch (expected)
	{
	case 2: return EncodingMessages::InvalidUtf8TwoByte;
	case 3: return EncodingMessages::InvalidUtf8ThreeByte;
	case 4: return EncodingMessages::InvalidUtf8FourByte;
	default: return EncodingMessages::InvalidUtf8;
	}
}

inline const char *Utf8MissingMessage(unsigned expected) noexcept
{
	return expected == 2 ? EncodingMessages::MissingUtf8TwoByte
		: expected == 3 ? EncodingMessages::MissingUtf8ThreeByte
		: EncodingMessages::MissingUtf8FourByte;
}

inline UtfDecoded DecodeUtf8(const NByte *p, size_t available) noexcept
{
	return DecodeUtf8(reinterpret_cast<const char *>(p), static_cast<NSizeType>(available));
}

struct Utf8Decoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static DecodeStep Decode(const NByte *p, size_t available) noexcept
	{
		const UtfDecoded d = DecodeUtf8(p, available);
		switch (d.status)
		{
		case UtfStatus::Ok: return {d.value, d.length, DecodeStatus::Ok, nullptr};
		case UtfStatus::Incomplete: return {0, 0, DecodeStatus::Incomplete, Utf8MissingMessage(d.expected)};
		default: return {0, 0, DecodeStatus::Invalid, Utf8InvalidMessage(d.expected)};
		}
	}
};

// The narrow code page is UTF-8, read the way a multibyte conversion reads it:
// an invalid byte is skipped, and a sequence cut off at the end of the data is
// either left for the next piece (partial source) or skipped byte by byte.
struct SystemDecoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static DecodeStep Decode(const NByte *p, size_t available) noexcept
	{
		const UtfDecoded d = DecodeUtf8(p, available);
		switch (d.status)
		{
		case UtfStatus::Ok: return {d.value, d.length, DecodeStatus::Ok, nullptr};
		case UtfStatus::Incomplete: return {0, 1, DecodeStatus::Incomplete, nullptr};
		default: return {0, 1, DecodeStatus::Skip, nullptr};
		}
	}
};

struct AsciiDecoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static DecodeStep Decode(const NByte *p, size_t) noexcept
	{
		if (p[0] < 0x80)
			return {p[0], 1, DecodeStatus::Ok, nullptr};
		return {0, 0, DecodeStatus::Invalid, EncodingMessages::InvalidAscii};
	}
};

struct UnsupportedDecoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 0;
	static DecodeStep Decode(const NByte *, size_t) noexcept { return {0, 0, DecodeStatus::Unsupported, nullptr}; }
};

struct Utf16Messages
{
	const char *missingChar, *missingPair, *invalidChar, *invalidPair;
};

template <ByteOrder Order>
struct Utf16Decoder
{
	static constexpr unsigned Unit = 2, AsciiUnits = Order == ByteOrder::Little ? 2 : 0;
	static constexpr Utf16Messages Messages = Order == ByteOrder::Little
		? Utf16Messages{EncodingMessages::MissingUtf16LeChar, EncodingMessages::MissingUtf16LePair,
			EncodingMessages::InvalidUtf16LeChar, EncodingMessages::InvalidUtf16LePair}
		: Utf16Messages{EncodingMessages::MissingUtf16BeChar, EncodingMessages::MissingUtf16BePair,
			EncodingMessages::InvalidUtf16BeChar, EncodingMessages::InvalidUtf16BePair};

	static DecodeStep Decode(const NByte *p, size_t available) noexcept
	{
		if (available < 2)
			return {0, 0, DecodeStatus::Incomplete, Messages.missingChar};
		const UtfDecoded d = DecodeUtf16Units([p](int i) noexcept { return Load16<Order>(p + 2 * i); },
			static_cast<NSizeType>(available / 2));
		switch (d.status)
		{
		case UtfStatus::Ok: return {d.value, 2u * d.length, DecodeStatus::Ok, nullptr};
		case UtfStatus::Incomplete: return {0, 0, DecodeStatus::Incomplete, Messages.missingPair};
		default: return {0, 0, DecodeStatus::Invalid, d.expected == 1 ? Messages.invalidChar : Messages.invalidPair};
		}
	}
};

template <ByteOrder Order>
struct Utf32Decoder
{
	static constexpr unsigned Unit = 4, AsciiUnits = 0;
	static DecodeStep Decode(const NByte *p, size_t available) noexcept
	{
		if (available < 4)
			return {0, 0, DecodeStatus::Incomplete,
				Order == ByteOrder::Little ? EncodingMessages::MissingUtf32LeChar : EncodingMessages::MissingUtf32BeChar};
		const char32_t v = Load32<Order>(p);
		if (v > MaxCodePoint)
			return {0, 0, DecodeStatus::Invalid, nullptr};
		return {v, 4, DecodeStatus::Ok, nullptr};
	}
};

struct Utf8Encoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static constexpr bool Supported = true;
	static unsigned Size(char32_t cp) noexcept { return cp > MaxCodePoint ? 0 : Utf8Length(cp); }
	static void Write(NByte *p, char32_t cp, unsigned) noexcept { EncodeUtf8(cp, reinterpret_cast<char *>(p)); }
};

// Surrogate code points have no UTF-8 form in the code page: they are dropped
// like any other character the code page cannot represent.
struct SystemEncoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static constexpr bool Supported = true;
	static unsigned Size(char32_t cp) noexcept { return IsSurrogate(cp) || cp > MaxCodePoint ? 0 : Utf8Length(cp); }
	static void Write(NByte *p, char32_t cp, unsigned) noexcept { EncodeUtf8(cp, reinterpret_cast<char *>(p)); }
};

struct AsciiEncoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 1;
	static constexpr bool Supported = true;
	static unsigned Size(char32_t cp) noexcept { return cp < 0x80 ? 1 : 0; }
	static void Write(NByte *p, char32_t cp, unsigned) noexcept { p[0] = static_cast<NByte>(cp); }
};

struct UnsupportedEncoder
{
	static constexpr unsigned Unit = 1, AsciiUnits = 0;
	static constexpr bool Supported = false;
	static unsigned Size(char32_t) noexcept { return 0; }
	static void Write(NByte *, char32_t, unsigned) noexcept {}
};

template <ByteOrder Order>
struct Utf16Encoder
{
	static constexpr unsigned Unit = 2, AsciiUnits = Order == ByteOrder::Little ? 2 : 0;
	static constexpr bool Supported = true;
	static unsigned Size(char32_t cp) noexcept { return cp > MaxCodePoint ? 0 : 2 * Utf16Length(cp); }
	static void Write(NByte *p, char32_t cp, unsigned) noexcept
	{
		char16_t units[2];
		for (NSizeType i = 0, n = EncodeUtf16(cp, units); i < n; ++i)
			Store16<Order>(p + 2 * i, units[i]);
	}
};

template <ByteOrder Order>
struct Utf32Encoder
{
	static constexpr unsigned Unit = 4, AsciiUnits = 0;
	static constexpr bool Supported = true;
	static unsigned Size(char32_t) noexcept { return 4; }
	static void Write(NByte *p, char32_t cp, unsigned) noexcept { Store32<Order>(p, cp); }
};

} // namespace NText

#endif
