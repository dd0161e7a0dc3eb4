/*
 * Moves string values between a parameter's place and the caller, converting between narrow and
 * wide on the way. A place owns its heap buffer: StoreText resizes it and FreeText releases it.
 */
#include <NMemory.h>
#include <NCheck.h>
#include "parameters/ParameterText.h"
#include "text/EncodedText.h"

namespace NParams
{

template <typename TChar>
NResult StoreText(void *pPlace, const TChar *text, NSizeType length) noexcept
{
	// Narrow texts cross by the strict conversion: a bad sequence fails rather
	// than being replaced.
	auto produce = NText::StrictlyConverted<NWChar>(text, static_cast<NSSizeType>(length));
	// Measuring runs the conversion without output, so text that does not convert fails before the
	// old value is touched.
	const NSSizeType storedLength = NText::MeasureText<NWChar>(produce);
	if (storedLength < 0) return static_cast<NResult>(storedLength);
	void **ppStored = static_cast<void **>(pPlace);
	void *pBlock = *ppStored;
	// One unit more than the text, for the terminator.
	N_CHECK(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(storedLength) + 1, sizeof(NWChar)));
	*ppStored = pBlock;
	NWChar *stored = static_cast<NWChar *>(pBlock);
	const NSSizeType written = produce(stored);
	// If the second run fails, the buffer is cut to the empty text, so it stays terminated.
	stored[written < 0 ? 0 : storedLength] = 0;
	return written < 0 ? NPassError(static_cast<NResult>(written)) : 0;
}

template <typename TChar>
NInt TextToCaller(const NWChar *text, void *pValue, NInt valueSize) noexcept
{
	auto produce = NText::StrictlyConverted<TChar>(text, static_cast<NSSizeType>(NText::TextLength(text)));
	NResult length;
	// Narrow capacity is counted in characters, which are bytes; wide capacity is valueSize
	// halved.
	if constexpr (IsNarrow<TChar>)
		length = NText::TextToDst(produce, static_cast<TChar *>(pValue), valueSize, true,
			"dstDataSize is insufficient", "dstDataSize");
	else
		length = NText::TextToDst(produce, static_cast<TChar *>(pValue), valueSize / 2, true,
			"dstLength is insufficient", "dstLength");
	if (length < 0) return length;
	// Three wide characters answer 2 * (3 + 1) = 8 bytes.
	return static_cast<NInt>(sizeof(TChar)) * (length + 1);
}

// Resetting the place to NULL makes it read as the empty text again and leaves no dangling
// pointer.
void FreeText(void *pPlace) noexcept
{
	void **ppStored = static_cast<void **>(pPlace);
	NFree(*ppStored);
	*ppStored = nullptr;
}

template NResult StoreText<NAChar>(void *, const NAChar *, NSizeType) noexcept;
template NResult StoreText<NWChar>(void *, const NWChar *, NSizeType) noexcept;
template NInt TextToCaller<NAChar>(const NWChar *, void *, NInt) noexcept;
template NInt TextToCaller<NWChar>(const NWChar *, void *, NInt) noexcept;

}
