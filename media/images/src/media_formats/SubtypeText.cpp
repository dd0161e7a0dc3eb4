/*
 * Turns media subtype codes and rationals into text for the format engine, in narrow and wide
 * characters. SubtypeText picks one of four forms by the size of the code and by its kind, while
 * RationalText hands over to the core's own formatter. The templates are defined here and
 * instantiated explicitly, so another character type or kind needs a new instantiation.
 */
#include "media_formats/SubtypeText.h"

#include <NValueText.h>

#include "MediaText.h"

namespace NMediaFormats
{

namespace
{

struct SubtypeName
{
	NUInt32 code;
	const char *name;
};

// Direct3D surface format numbers of the uncompressed video codings.
constexpr SubtypeName videoNames[] = {{20, "RGB24"}, {21, "ARGB32"}, {22, "RGB32"}, {23, "RGB565"}, {24, "RGB555"},
	{41, "RGB8"}, {50, "L8"}, {81, "L16"}};

// WAVE format tags.
constexpr SubtypeName audioNames[] = {{1, "PCM"}, {3, "Float"}, {8, "DTS"}, {9, "DRM"}, {10, "MSP1"}, {80, "MPEG"},
	{85, "MP3"}, {146, "Dolby AC3 S/PDIF"}, {255, "Raw AAC1"}, {353, "WMAudioV8"}, {354, "WMAudioV9"},
	{355, "WMAudio Lossless"}, {356, "WMA S/PDIF"}, {5632, "ADTS"}, {5648, "AAC"}};

// The smallest code whose top byte is not 0, and so the smallest with a fourth character.
constexpr NUInt32 fourCCStart = 1u << 24;

template <size_t N>
const char *NameOf(const SubtypeName (&names)[N], NUInt32 code) noexcept
{
	for (const SubtypeName &entry : names)
		if (entry.code == code) return entry.name;
	return nullptr;
}

} // namespace

template <typename TChar, SubtypeKind kind>
NInt SubtypeText(NFormatValue value, const TChar *, TChar *pBuffer, NInt bufferLength) noexcept
{
	// The engine carries the code as a signed number; the cast back keeps codes with the top bit
	// set above fourCCStart instead of negative.
	const NUInt32 code = static_cast<NUInt32>(value.i32);
	if (code == 0) return NMediaText::CopyDst(N_MEDIA_LITERAL(TChar, "Unknown"), pBuffer, bufferLength);
	if (code >= fourCCStart)
	{
		// Four characters and the terminator. For 0x32595559 the loop takes 0x59, 0x55, 0x59 and
		// 0x32, which reads YUY2.
		TChar text[5];
		for (int i = 0; i < 4; i++) text[i] = static_cast<TChar>(static_cast<NByte>(code >> (8 * i)));
		text[4] = 0;
		return NMediaText::FormatDst(pBuffer, bufferLength, N_MEDIA_LITERAL(TChar, "{S}"), text);
	}
	// The same number means different things per kind: 1 is PCM for audio, but has no video name
	// and ends as 00000001.
	const char *name = kind == SubtypeKind::video ? NameOf(videoNames, code) : NameOf(audioNames, code);
	if (name)
	{
		// The names are ASCII: widen them character by character.
		TChar text[24];
		size_t i = 0;
		for (; name[i] && i + 1 < sizeof(text) / sizeof(text[0]); i++) text[i] = static_cast<TChar>(name[i]);
		text[i] = 0;
		return NMediaText::CopyDst(text, pBuffer, bufferLength);
	}
	return NMediaText::FormatDst(pBuffer, bufferLength, N_MEDIA_LITERAL(TChar, "{UI:H8}"), code);
}

template NInt SubtypeText<NAChar, SubtypeKind::video>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
template NInt SubtypeText<NWChar, SubtypeKind::video>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;
template NInt SubtypeText<NAChar, SubtypeKind::audio>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
template NInt SubtypeText<NWChar, SubtypeKind::audio>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;

template <typename TChar>
NInt RationalText(NFormatValue value, const TChar *szFormat, TChar *pBuffer, NInt bufferLength) noexcept
{
	const auto *pRational = reinterpret_cast<const NURational *>(value.intPtr);
	// The branch is chosen at compile time, because the other function would not accept this
	// character type.
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NURationalToStringA(pRational, szFormat, pBuffer, bufferLength);
	else
		return NURationalToStringW(pRational, szFormat, pBuffer, bufferLength);
}

template NInt RationalText<NAChar>(NFormatValue, const NAChar *, NAChar *, NInt) noexcept;
template NInt RationalText<NWChar>(NFormatValue, const NWChar *, NWChar *, NInt) noexcept;

}
