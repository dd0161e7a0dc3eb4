/*
 * Splits a format string into literal runs, single braces and placeholders. ParseFormat scans once
 * from left to right and hands the parts of a placeholder to ClosePlaceholder, which checks them,
 * takes the value from args and appends the item. Items keep pointers into the format string, so
 * it must outlive their use. On failure the items added so far stay in the list for the caller to
 * dispose of, and args may be partly consumed.
 */
#ifndef N_FORMAT_PARSE_H_INCLUDED
#define N_FORMAT_PARSE_H_INCLUDED

// Parsing a format string into items, taking each placeholder's value from
// the argument list as the placeholder is closed.

#include <NCheck.h>
#include "format/FormatItem.h"
#include "format/FormatMessages.h"

#include <NList.h>
#include <NNumbers.h>

#include <type_traits>

namespace NFormatting
{

// The longest TYPE name.
inline constexpr NInt kMaxTypeName = 4;

inline NResult FormatError(const char *message) noexcept
{
	return NSetError(N_E_FORMAT, message);
}

inline NResult ParseAlignment(const NAChar *text, NInt length, NInt *align) noexcept
{
	// Text that is no number is told by valid, not by the result, and becomes BadAlignment.
	NBool valid = NFalse;
	N_CHECK(NInt32TryParseA(text, length, nnsDecimal | nnsAllowSign, align, &valid));
	return valid ? N_OK : FormatError(Messages::BadAlignment);
}

inline NResult ParseAlignment(const NWChar *text, NInt length, NInt *align) noexcept
{
	NBool valid = NFalse;
	N_CHECK(NInt32TryParseW(text, length, nnsDecimal | nnsAllowSign, align, &valid));
	return valid ? N_OK : FormatError(Messages::BadAlignment);
}

template <typename TChar>
NResult AddItem(NList &items, const FormatItem<TChar> &item) noexcept
{
	N_CHECK(NListAdd(&items, sizeof(item), &item));
	return N_OK;
}

// The placeholder whose TYPE, ALIGN and FORMAT parts lie between the braces.
template <typename TChar>
NResult ClosePlaceholder(NList &items, const TChar *type, NInt typeLength, const TChar *align, NInt alignLength,
	const TChar *format, NInt formatLength, va_list *args) noexcept
{
	FormatItem<TChar> item{};
	// The pointer, not the length, says whether ALIGN is there; without it align stays 0, which
	// means no padding.
	if (align)
		if (NResult result = ParseAlignment(align, alignLength, &item.align); result < 0) return result;
	const bool hasCallback = typeLength > 0 && type[typeLength - 1] == '*';
	if (hasCallback) --typeLength;
	char name[kMaxTypeName];
	// Must precede the loop, as name has room for kMaxTypeName characters and no more.
	if (typeLength > kMaxTypeName) return FormatError(Messages::BadType);
	for (NInt i = 0; i < typeLength; ++i) name[i] = static_cast<char>(type[i]);
	item.kind = FindFormatType(name, typeLength, sizeof(TChar) == sizeof(NWChar));
	if (item.kind == 0) return FormatError(Messages::BadType);
	item.text = formatLength > 0 ? format : nullptr;
	item.textLength = formatLength;
	// Has to wait until kind is known, because kind decides which type va_arg reads.
	TakeValue(item, hasCallback, args);
	return AddItem(items, item);
}

// Parses szFormat up to its terminator into items (FormatItem<TChar>),
// consuming the arguments in the order of the placeholders.
template <typename TChar>
NResult ParseFormat(const TChar *szFormat, NList &items, va_list *args) noexcept
{
	using Unit = std::make_unsigned_t<TChar>;
	NInt i = 0, runStart = 0;
	for (;; ++i)
	{
		const TChar c = szFormat[i];
		// char may be signed, so without the cast a byte such as 0xE9 would be negative and pass
		// as below 128.
		if (static_cast<Unit>(c) >= 128) return FormatError(Messages::NonAscii);
		if (c != 0 && c != '{' && c != '}') continue;
		if (i > runStart)
			N_CHECK(AddItem(items, FormatItem<TChar>{kLiteral, 0, szFormat + runStart, i - runStart, {}, nullptr, 0}));
		if (c == 0) return N_OK;
		if (szFormat[i + 1] == c)
		{
			N_CHECK(AddItem(items, FormatItem<TChar>{c == '{' ? kLeftBrace : kRightBrace, 0, nullptr, 0, {}, nullptr, 0}));
			// In "a{{b" i is 1 here and goes to 2, and the next run starts at 3, the "b".
			runStart = ++i + 1;
			continue;
		}
		if (c == '}') return FormatError(Messages::UnexpectedRightBrace);

		const TChar *type = szFormat + i + 1, *align = nullptr, *format = nullptr;
		// -1 means that neither "," nor ":" has ended TYPE yet.
		NInt typeLength = -1, alignLength = 0;
		for (++i;; ++i)
		{
			const TChar p = szFormat[i];
			if (static_cast<Unit>(p) >= 128) return FormatError(Messages::NonAscii);
			if (p == 0) return FormatError(Messages::NoEnclosingBrace);
			if (p == '{') return FormatError(Messages::UnexpectedLeftBrace);
			if (p == '}') break;
			// Everything after the first ":" belongs to FORMAT, further "," and ":" included, up
			// to the first "}".
			if (format) continue;
			if (p == ',' && !align)
			{
				typeLength = static_cast<NInt>(szFormat + i - type);
				align = szFormat + i + 1;
			}
			else if (p == ':')
			{
				if (align) alignLength = static_cast<NInt>(szFormat + i - align);
				else typeLength = static_cast<NInt>(szFormat + i - type);
				format = szFormat + i + 1;
			}
		}
		const TChar *end = szFormat + i;
		if (typeLength < 0) typeLength = static_cast<NInt>(end - type);
		if (align && !format) alignLength = static_cast<NInt>(end - align);
		const NInt formatLength = format ? static_cast<NInt>(end - format) : 0;
		// For "{T,-8:F2}" TYPE is 1 character long, ALIGN "-8" is 2 and FORMAT "F2" is 2.
		if (NResult result = ClosePlaceholder(items, type, typeLength, align, alignLength, format, formatLength, args);
			result < 0)
			return result;
		runStart = i + 1;
	}
}

} // namespace NFormatting

#endif
