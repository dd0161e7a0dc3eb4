#ifndef N_TEXT_TEXT_OUT_H_INCLUDED
#define N_TEXT_TEXT_OUT_H_INCLUDED

// Delivering a text result, measured first and then written, either into a
// caller buffer ("Dst": a NULL buffer measures) or into a new block of the
// core heap that the caller frees with NFree.
//
// A producer is a callable `NSSizeType (TChar *dst)`: with dst NULL it
// returns the text's length in units (no terminator) or a negative result
// code; with a buffer it writes exactly that many units and returns the
// length again.

#include <NErrors.h>
#include <NMemory.h>
#include <NCheck.h>
#include "text/Utf.h"

#include <string.h>

namespace NText
{

// Texts stay below 2^31 bytes: narrow below 0x7FFFFFFF units, wide below
// 0x3FFFFFFF.
template <typename TChar>
inline constexpr NSSizeType MaxTextLength = static_cast<NSSizeType>(0x7FFFFFFF / sizeof(TChar)) - 1;

template <typename TChar, typename TProducer>
NSSizeType MeasureText(TProducer &produce) noexcept
{
	const NSSizeType length = produce(static_cast<TChar *>(nullptr));
	if (length < 0) return NPassError(static_cast<NResult>(length));
	if (length > MaxTextLength<TChar>) return NSetError(N_E_OVERFLOW);
	return length;
}

// Into a caller buffer of dstLength units.  A text that does not fit with
// its terminator (when terminate) fails with -10, insufficientMessage and
// insufficientParam (which may be nullptr); nothing is written then.
template <typename TChar, typename TProducer>
NResult TextToDst(TProducer &&produce, TChar *dst, NInt dstLength, bool terminate,
	const char *insufficientMessage, const char *insufficientParam = nullptr) noexcept
{
	const NSSizeType length = MeasureText<TChar>(produce);
	if (length < 0 || !dst) return static_cast<NResult>(length);
	if (length + (terminate ? 1 : 0) > dstLength)
		return NSetError(N_E_ARGUMENT, insufficientMessage, insufficientParam);
	const NSSizeType written = produce(dst);
	if (written < 0) return NPassError(static_cast<NResult>(written));
	if (terminate) dst[length] = 0;
	return static_cast<NResult>(length);
}

// Into a new block of exactly the needed size.  pDst must not be NULL (the
// caller checks it under its own parameter name); *pDst is NULL after any
// failure, and may be NULL for an empty result without terminator.
template <typename TChar, typename TProducer>
NResult TextToAllocated(TProducer &&produce, TChar **pDst, bool terminate) noexcept
{
	*pDst = nullptr;
	const NSSizeType length = MeasureText<TChar>(produce);
	if (length < 0) return static_cast<NResult>(length);
	void *block;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length) + (terminate ? 1 : 0), sizeof(TChar), &block));
	TChar *text = static_cast<TChar *>(block);
	if (text)
	{
		const NSSizeType written = produce(text);
		if (written < 0)
		{
			NFree(text);
			return NPassError(static_cast<NResult>(written));
		}
		if (terminate) text[length] = 0;
	}
	*pDst = text;
	return static_cast<NResult>(length);
}

// A producer that copies length units of text.  A text above the limit is
// refused by the measuring call before any write; the bound on the copy
// says so to the compiler too.
template <typename TChar>
auto CopyOf(const TChar *text, NSizeType length) noexcept
{
	return [text, length](TChar *dst) noexcept -> NSSizeType {
		if (dst && length != 0 && length <= static_cast<NSizeType>(MaxTextLength<TChar>))
			memcpy(dst, text, length * sizeof(TChar));
		return static_cast<NSSizeType>(length);
	};
}

// A producer of a kit text (UTF-8 or UTF-16) in TDst units: copied when the
// widths agree, converted otherwise.
template <typename TDst, typename TSrc>
auto Converted(const TSrc *text, NSizeType length) noexcept
{
	if constexpr (sizeof(TDst) == sizeof(TSrc))
		return CopyOf(text, length);
	else if constexpr (sizeof(TDst) == sizeof(char16_t))
		return [text, length](char16_t *dst) noexcept -> NSSizeType {
			return static_cast<NSSizeType>(Utf8ToUtf16(text, length, dst));
		};
	else
		return [text, length](char *dst) noexcept -> NSSizeType {
			return static_cast<NSSizeType>(Utf16ToUtf8(text, length, dst));
		};
}

// A wide text (such as a record's stored text) in TChar units.
template <typename TChar>
auto FromWide(const char16_t *text, NSizeType length) noexcept
{
	return Converted<TChar>(text, length);
}

// A stored zero-terminated wide text (NULL is empty) into a caller buffer of
// TChar units, with its terminator.
template <typename TChar>
NResult WideTextToDst(const char16_t *text, TChar *dst, NInt dstLength, const char *insufficientMessage,
	const char *insufficientParam) noexcept
{
	return TextToDst(FromWide<TChar>(text, TextLength(text)), dst, dstLength, true, insufficientMessage,
		insufficientParam);
}

}

#endif
