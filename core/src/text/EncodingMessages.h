#ifndef N_TEXT_ENCODING_MESSAGES_H_INCLUDED
#define N_TEXT_ENCODING_MESSAGES_H_INCLUDED

// Messages of the encoding converter's sequence failures.

namespace NText::EncodingMessages
{

inline constexpr const char *MissingUtf8TwoByte = "Missing two-byte UTF-8 sequence bytes";
inline constexpr const char *MissingUtf8ThreeByte = "Missing three-byte UTF-8 sequence bytes";
inline constexpr const char *MissingUtf8FourByte = "Missing four-byte UTF-8 sequence bytes";
inline constexpr const char *InvalidUtf8TwoByte = "Invalid two-byte UTF-8 sequence";
inline constexpr const char *InvalidUtf8ThreeByte = "Invalid three-byte UTF-8 sequence";
inline constexpr const char *InvalidUtf8FourByte = "Invalid four-byte UTF-8 sequence";
inline constexpr const char *InvalidUtf8 = "Invalid UTF-8 sequence";
inline constexpr const char *InvalidAscii = "Invalid ASCII char";
inline constexpr const char *MissingUtf16BeChar = "Missing UTF-16 BE char bytes";
inline constexpr const char *MissingUtf16BePair = "Missing UTF-16 BE surrogate pair bytes";
inline constexpr const char *InvalidUtf16BeChar = "Invalid UTF-16 BE char";
inline constexpr const char *InvalidUtf16BePair = "Invalid UTF-16 BE surrogate pair";
inline constexpr const char *MissingUtf16LeChar = "Missing UTF-16 LE char bytes";
inline constexpr const char *MissingUtf16LePair = "Missing UTF-16 LE surrogate pair bytes";
inline constexpr const char *InvalidUtf16LeChar = "Invalid UTF-16 LE char";
inline constexpr const char *InvalidUtf16LePair = "Invalid UTF-16 LE surrogate pair";
inline constexpr const char *MissingUtf32BeChar = "Missing UTF-32 BE char bytes";
inline constexpr const char *MissingUtf32LeChar = "Missing UTF-32 LE char bytes";

// The narrow code page is decoded by the kit's own UTF-8 codec rather than the
// C library's multibyte functions, so these failures cannot occur; the texts
// are kept so that the whole message set stays in one place.
[[maybe_unused]] inline constexpr const char *MbtowcSurrogate = "Result of mbtowc is a wchar_t from a surrogate pair";
[[maybe_unused]] inline constexpr const char *MbtowcBelowMinusOne = "mbtowc returned value less than minus one";
[[maybe_unused]] inline constexpr const char *WctombBelowMinusOne = "wctomb returned value less than minus one";
[[maybe_unused]] inline constexpr const char *AtMbtowc = "   at mbtowc";
[[maybe_unused]] inline constexpr const char *AtWctombS = "   at wctomb_s";

} // namespace NText::EncodingMessages

#endif
