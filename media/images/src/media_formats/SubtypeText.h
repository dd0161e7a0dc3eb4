#ifndef N_SUBTYPE_TEXT_H_INCLUDED
#define N_SUBTYPE_TEXT_H_INCLUDED

// The text of a media subtype, as a formatter callback of the placeholder
// format engine: "Unknown" for 0, the kind's own name for a code below 2^24
// that has one, the four characters of a FourCC (lowest byte first) for a
// code of 2^24 or more, else eight upper-case hexadecimal digits.

#include <NFormat.h>

namespace NMediaFormats
{

enum class SubtypeKind
{
	video,
	audio
};

template <typename TChar, SubtypeKind kind>
NInt SubtypeText(NFormatValue value, const TChar *szFormat, TChar *pBuffer, NInt bufferLength) noexcept;

extern template NInt SubtypeText<NAChar, SubtypeKind::video>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
extern template NInt SubtypeText<NWChar, SubtypeKind::video>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;
extern template NInt SubtypeText<NAChar, SubtypeKind::audio>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
extern template NInt SubtypeText<NWChar, SubtypeKind::audio>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;

// The URational formatter of the core as a formatter callback: the value is
// a pointer to the rational.
template <typename TChar>
NInt RationalText(NFormatValue value, const TChar *szFormat, TChar *pBuffer, NInt bufferLength) noexcept;

extern template NInt RationalText<NAChar>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
extern template NInt RationalText<NWChar>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;

}

#endif
