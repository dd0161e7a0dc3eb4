#ifndef N_FORMAT_ITEM_H_INCLUDED
#define N_FORMAT_ITEM_H_INCLUDED

// The parsed items of a format string and the placeholder type names.

#include <NFormat.h>

#include <stdarg.h>

namespace NFormatting
{

// Item kinds below the first NFormatTypeId.
enum ItemKind : NInt
{
	kLiteral = 1,
	kLeftBrace = 2,
	kRightBrace = 3,
};

template <typename TChar>
struct FormatCallbackOf;
template <>
struct FormatCallbackOf<NAChar>
{
	using Type = NFormatCallbackA;
};
template <>
struct FormatCallbackOf<NWChar>
{
	using Type = NFormatCallbackW;
};

template <typename TChar>
using FormatCallback = typename FormatCallbackOf<TChar>::Type;

template <typename TChar>
struct FormatItem
{
	NInt kind;
	NInt align;
	// A literal's run of characters, or the placeholder's FORMAT (length 0: none).
	const TChar *text;
	NInt textLength;
	NFormatValue value;
	FormatCallback<TChar> callback;
	// The length the measuring pass found, for the writing pass.
	NInt measured;
};

// The kind of a TYPE name (without its asterisk), or 0.  C and S name the
// engine's own width.
NInt FindFormatType(const char *name, NInt length, bool wideEngine) noexcept;

// Takes the item's value (and callback) from the argument list.
template <typename TChar>
void TakeValue(FormatItem<TChar> &item, bool hasCallback, va_list *args) noexcept
{
	NFormatValue &v = item.value;
	switch (item.kind)
	{
	case nftObject: v.hObject = va_arg(*args, HNObject); break;
	case nftIntPtr: v.intPtr = va_arg(*args, NIntPtr); break;
	case nftSizeType: v.size = va_arg(*args, NSizeType); break;
	// Narrower integers and characters arrive promoted to int.
	case nftUInt8: v.u8 = static_cast<NUInt8>(va_arg(*args, unsigned int)); break;
	case nftInt8: v.i8 = static_cast<NInt8>(va_arg(*args, int)); break;
	case nftUInt16: v.u16 = static_cast<NUInt16>(va_arg(*args, unsigned int)); break;
	case nftInt16: v.i16 = static_cast<NInt16>(va_arg(*args, int)); break;
	case nftUInt32: v.u32 = va_arg(*args, NUInt32); break;
	case nftInt32: v.i32 = va_arg(*args, NInt32); break;
	case nftUInt64: v.u64 = va_arg(*args, NUInt64); break;
	case nftInt64: v.i64 = va_arg(*args, NInt64); break;
	case nftSingle: v.single = static_cast<NSingle>(va_arg(*args, double)); break;
	case nftDouble: v.dbl = va_arg(*args, double); break;
	case nftBoolean: v.boolean = va_arg(*args, NBool); break;
	case nftAChar: v.aChar = static_cast<NAChar>(va_arg(*args, int)); break;
	case nftNChar:
	case nftWChar: v.wChar = static_cast<NWChar>(va_arg(*args, int)); break;
	default: v.pointer = va_arg(*args, const void *); break; // strings
	}
	item.callback = hasCallback ? va_arg(*args, FormatCallback<TChar>) : nullptr;
}

} // namespace NFormatting

#endif
