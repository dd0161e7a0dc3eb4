// Decoding bytes into the kit's characters and encoding characters into bytes.

#include <NEncodings.h>

#include <NCheck.h>
#include "text/CharEncoding.h"

using namespace NText;

namespace
{

// Adapts the byte-based NEncodingConvert to callers that count in characters. GetChars decodes
// bytes into narrow or wide characters and GetBytes encodes them back; the public A and W
// functions only choose the character type through their pointer argument. Both scale character
// counts to bytes, let the converter do the work, and scale its counts back without the zero
// terminator.
template <typename TChar>
NResult GetChars(NEncoding encoding, const void *pData, NSSizeType dataSize, NBool bPartialSrc, NSizeType *pDataUsed,
	TChar *arChars, NInt charsLength, NInt *pCharsUsed, NBool bTerminate) noexcept
{
	// This is the room in arChars, not the length of a text, so -1 has no meaning here.
	if (charsLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "charsLength is less than zero", "charsLength");
	N_CHECK_NULL(pCharsUsed);
	NSizeType written;
	NBool completed;
	// Too little room is a failure, not a shortened text. A terminator needs room too, but is
	// deducted from the count: "ab" as UTF-16 with a terminator writes 6 bytes, 3 units, and
	// reports 2. A partial source that stops early gets no terminator, so nothing is deducted
	// then.
	N_CHECK(NEncodingConvert(encoding, pData, dataSize, bPartialSrc, pDataUsed, EncodingOf<TChar>, arChars,
		static_cast<NSizeType>(charsLength) * sizeof(TChar), NFalse, &written, bTerminate, &completed));
	*pCharsUsed = static_cast<NInt>(written / sizeof(TChar) - (completed && bTerminate ? 1 : 0));
	return N_OK;
}

template <typename TChar>
NResult GetBytes(NEncoding encoding, const TChar *arChars, NInt charsLength, NBool bPartialSrc, NInt *pCharsUsed,
	void *pData, NSizeType dataSize, NSizeType *pDataUsed) noexcept
{
	if (charsLength < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "charsLength is less than minus one", "charsLength");
	// The -1 must pass unscaled: multiplied by a two-byte unit it would become -2, which the
	// converter refuses.
	const NSSizeType srcSize = charsLength == -1 ? -1 : static_cast<NSSizeType>(charsLength) * sizeof(TChar);
	// The converter insists on a place for this count, while pCharsUsed may be NULL.
	NSizeType consumed;
	NBool completed;
	N_CHECK(NEncodingConvert(EncodingOf<TChar>, arChars, srcSize, bPartialSrc, &consumed, encoding, pData, dataSize,
		NFalse, pDataUsed, NFalse, &completed));
	if (pCharsUsed)
	{
		// A terminated source's terminator was consumed but is no character of the text.
		const bool terminatorConsumed = completed && charsLength == -1 && consumed != 0;
		*pCharsUsed = static_cast<NInt>(consumed / sizeof(TChar) - (terminatorConsumed ? 1 : 0));
	}
	return N_OK;
}

} // namespace

NResult NEncodingGetCharsA(NEncoding encoding, const void *pData, NSSizeType dataSize, NBool bPartialSrc,
	NSizeType *pDataUsed, NAChar *arChars, NInt charsLength, NInt *pCharsUsed, NBool bTerminate) noexcept
{
	return GetChars(encoding, pData, dataSize, bPartialSrc, pDataUsed, arChars, charsLength, pCharsUsed, bTerminate);
}

NResult NEncodingGetCharsW(NEncoding encoding, const void *pData, NSSizeType dataSize, NBool bPartialSrc,
	NSizeType *pDataUsed, NWChar *arChars, NInt charsLength, NInt *pCharsUsed, NBool bTerminate) noexcept
{
	return GetChars(encoding, pData, dataSize, bPartialSrc, pDataUsed, arChars, charsLength, pCharsUsed, bTerminate);
}

NResult NEncodingGetBytesA(NEncoding encoding, const NAChar *arChars, NInt charsLength, NBool bPartialSrc,
	NInt *pCharsUsed, void *pData, NSizeType dataSize, NSizeType *pDataUsed) noexcept
{
	return GetBytes(encoding, arChars, charsLength, bPartialSrc, pCharsUsed, pData, dataSize, pDataUsed);
}

NResult NEncodingGetBytesW(NEncoding encoding, const NWChar *arChars, NInt charsLength, NBool bPartialSrc,
	NInt *pCharsUsed, void *pData, NSizeType dataSize, NSizeType *pDataUsed) noexcept
{
	return GetBytes(encoding, arChars, charsLength, bPartialSrc, pCharsUsed, pData, dataSize, pDataUsed);
}
