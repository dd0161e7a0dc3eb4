/*
 * Turns one parsed item into characters. FormatItemToString is the entry: it writes literals and
 * braces itself, passes characters to CharacterText and hands the other kinds, with their FORMAT
 * as a terminated string, to ValueText. The engine calls it twice for an item, first with a NULL
 * buffer for the length, then with room for exactly that length, so both calls must give the same
 * count. A negative return is an error code, any other the number of characters.
 */
#ifndef N_FORMAT_ITEM_TEXT_H_INCLUDED
#define N_FORMAT_ITEM_TEXT_H_INCLUDED

// The text of one parsed item: measured with a NULL buffer, otherwise
// written into a buffer of valueLength characters without terminator.

#include <NCheck.h>
#include "format/FormatCalls.h"
#include "format/FormatItem.h"
#include "format/FormatMessages.h"
#include "text/TextOut.h"

#include <NMemory.h>

#include <string.h>

namespace NFormatting
{

inline NResult InsufficientLength() noexcept
{
	return NSetError(N_E_ARGUMENT, Messages::ValueLengthInsufficient, "valueLength");
}

// FORMAT as a zero-terminated string: short ones in place, longer ones in a
// block of their own.
template <typename TChar>
class FormatString
{
public:
	FormatString() = default;
	// sz_ may point into local_, and the destructor frees allocated_, so a member-wise copy would
	// dangle or free the block twice.
	FormatString(const FormatString &) = delete;
	FormatString &operator=(const FormatString &) = delete;
	~FormatString() { NFree(allocated_); }

	NResult Set(const TChar *text, NInt length) noexcept
	{
		// Without FORMAT sz_ stays NULL, and ValueText passes that on.
		if (!text) return N_OK;
		TChar *target = local_;
		// The terminator needs a place too: 31 characters and a terminator fill local_, while 32
		// already need a block of 33.
		if (length >= kLocalLength)
		{
			void *block;
			N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(TChar), &block));
			target = allocated_ = static_cast<TChar *>(block);
		}
		memcpy(target, text, static_cast<NSizeType>(length) * sizeof(TChar));
		target[length] = 0;
		sz_ = target;
		return N_OK;
	}

	const TChar *Get() const noexcept { return sz_; }

private:
	static constexpr NInt kLocalLength = 32;
	TChar local_[kLocalLength];
	TChar *allocated_ = nullptr;
	const TChar *sz_ = nullptr;
};

// call(buffer, capacity) measures with a NULL buffer; the text is written
// through a block of n + 1 characters, as such formatters add a terminator.
template <typename TChar, typename TCall>
NInt ThroughTemporary(TCall &&call, TChar *buffer, NInt valueLength) noexcept
{
	// A text of 5 characters is measured as 5, written with capacity 6 into a block of 6, and
	// copied as 5 without the terminator.
	const NInt n = call(nullptr, 0);
	if (n < 0) return NPassError(n);
	if (!buffer) return n;
	if (n > valueLength) return InsufficientLength();
	void *block;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(n) + 1, sizeof(TChar), &block));
	TChar *text = static_cast<TChar *>(block);
	const NInt written = call(text, n + 1);
	// Copied only on an exact match, so buffer stays untouched when the second call fails or gives
	// another length.
	if (written == n) memcpy(buffer, text, static_cast<NSizeType>(n) * sizeof(TChar));
	// Freed before the result is judged, so that neither error return leaves the block behind.
	NFree(text);
	if (written < 0) return NPassError(written);
	if (written != n) return NSetError(N_E_FAILED, Messages::CountMismatch);
	return n;
}

// A run of text of a given length, converted to TChar when its width differs.
template <typename TChar, typename TSrc>
NInt StringText(const TSrc *text, TChar *buffer, NInt valueLength) noexcept
{
	auto produce = NText::Converted<TChar>(text, NText::TextLength(text));
	const NSSizeType n = produce(static_cast<TChar *>(nullptr));
	// Checked before the cast to NInt below, so that a text too long for it fails instead of
	// getting a wrong length.
	if (n > NText::MaxTextLength<TChar>) return NSetError(N_E_OVERFLOW);
	if (buffer)
	{
		if (n > valueLength) return InsufficientLength();
		produce(buffer);
	}
	return static_cast<NInt>(n);
}

// Converts even when only measuring, so a failing conversion shows up in the measuring pass,
// before the engine writes anything.
template <typename TChar>
NInt CharacterText(const FormatItem<TChar> &item, TChar *buffer, NInt valueLength) noexcept
{
	using Calls = FormatCalls<TChar>;
	TChar c;
	// TakeValue fills aChar for nftAChar alone; the other character kinds are in wChar.
	N_CHECK(item.kind == nftAChar ? Calls::FromNarrowChar(item.value.aChar, &c) : Calls::FromWideChar(item.value.wChar, &c));
	if (buffer)
	{
		if (valueLength < 1) return InsufficientLength();
		*buffer = c;
	}
	return 1;
}

template <typename TChar>
NInt ValueText(const FormatItem<TChar> &item, const TChar *sz, TChar *buffer, NInt valueLength) noexcept
{
	using Calls = FormatCalls<TChar>;
	const NFormatValue &v = item.value;
	// A callback takes precedence over the kind's own formatter and gets the raw value and sz,
	// which is NULL without FORMAT.
	if (item.callback)
		return ThroughTemporary([&](TChar *text, NInt capacity) { return item.callback(v, sz, text, capacity); },
			buffer, valueLength);
	NResult result;
	switch (item.kind)
	{
	case nftObject:
		return ThroughTemporary([&](TChar *text, NInt capacity) { return Calls::Object(v.hObject, sz, text, capacity); },
			buffer, valueLength);
	case nftNString:
	case nftWString: return StringText(static_cast<const NWChar *>(v.pointer), buffer, valueLength);
	case nftAString: return StringText(static_cast<const NAChar *>(v.pointer), buffer, valueLength);
	case nftIntPtr: result = Calls::IntPtr(v.intPtr, sz, buffer, valueLength, NFalse); break;
	case nftSizeType: result = Calls::SizeType(v.size, sz, buffer, valueLength, NFalse); break;
	case nftUInt8: result = Calls::UInt8(v.u8, sz, buffer, valueLength, NFalse); break;
	case nftInt8: result = Calls::Int8(v.i8, sz, buffer, valueLength, NFalse); break;
	case nftUInt16: result = Calls::UInt16(v.u16, sz, buffer, valueLength, NFalse); break;
	case nftInt16: result = Calls::Int16(v.i16, sz, buffer, valueLength, NFalse); break;
	case nftUInt32: result = Calls::UInt32(v.u32, sz, buffer, valueLength, NFalse); break;
	case nftInt32: result = Calls::Int32(v.i32, sz, buffer, valueLength, NFalse); break;
	case nftUInt64: result = Calls::UInt64(v.u64, sz, buffer, valueLength, NFalse); break;
	case nftInt64: result = Calls::Int64(v.i64, sz, buffer, valueLength, NFalse); break;
	case nftSingle: result = Calls::Single(v.single, sz, buffer, valueLength, NFalse); break;
	case nftDouble: result = Calls::Double(v.dbl, sz, buffer, valueLength, NFalse); break;
	// Whatever is left is read as a boolean, so a new kind needs its own case above.
	default: result = Calls::Boolean(v.boolean, sz, buffer, valueLength, NFalse); break;
	}
	return result < 0 ? NPassError(result) : result;
}

template <typename TChar>
NInt FormatItemToString(const FormatItem<TChar> *pSpecification, TChar *buffer, NInt valueLength) noexcept
{
	N_CHECK_NULL(pSpecification);
	if (valueLength < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, Messages::ValueLengthBelowZero, "valueLength");
	const FormatItem<TChar> &item = *pSpecification;
	switch (item.kind)
	{
	case kLiteral:
		if (buffer)
		{
			if (item.textLength > valueLength) return InsufficientLength();
			memcpy(buffer, item.text, static_cast<NSizeType>(item.textLength) * sizeof(TChar));
		}
		return item.textLength;
	case kLeftBrace:
	case kRightBrace:
		if (buffer)
		{
			if (valueLength < 1) return InsufficientLength();
			*buffer = item.kind == kLeftBrace ? '{' : '}';
		}
		return 1;
	case nftNChar:
	case nftAChar:
	case nftWChar: return CharacterText(item, buffer, valueLength);
	default:
	{
		// item.text points into the format string and has no terminator of its own: in "{T:F2}" a
		// formatter would read on into the "}". The copy is made anew in each pass.
		FormatString<TChar> format;
		N_CHECK(format.Set(item.text, item.textLength));
		return ValueText(item, format.Get(), buffer, valueLength);
	}
	}
}

} // namespace NFormatting

#endif
