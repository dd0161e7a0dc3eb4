#ifndef N_FORMAT_ENGINE_H_INCLUDED
#define N_FORMAT_ENGINE_H_INCLUDED

// The engine behind every format function: parse once (taking the
// arguments), then measure and write the items with their alignment.

#include "format/FormatItemText.h"
#include "format/FormatParse.h"
#include "text/TextOut.h"

#include <NList.h>

namespace NFormatting
{

struct Padding
{
	NSSizeType before, after;
};

// A positive ALIGN fills up to its width on the left, a negative one on the right.
inline Padding PaddingOf(NInt align, NInt length) noexcept
{
	const NSSizeType width = align < 0 ? -static_cast<NSSizeType>(align) : align;
	const NSSizeType spaces = width > length ? width - length : 0;
	return align < 0 ? Padding{0, spaces} : Padding{spaces, 0};
}

// The producer of TextOut.h over the parsed items: the measuring call keeps
// each item's length, which the writing call must then write exactly.
template <typename TChar>
struct ItemsText
{
	NList *items;

	NSSizeType operator()(TChar *dst) const noexcept
	{
		auto *item = static_cast<FormatItem<TChar> *>(items->items);
		NSSizeType total = 0;
		for (NInt i = 0; i < items->count; ++i, ++item)
		{
			if (!dst)
			{
				const NInt n = FormatItemToString<TChar>(item, nullptr, 0);
				if (n < 0) return n;
				item->measured = n;
			}
			const NInt n = item->measured;
			const Padding padding = PaddingOf(item->align, n);
			if (dst)
			{
				TChar *at = dst + total;
				for (NSSizeType s = 0; s < padding.before; ++s) *at++ = ' ';
				const NInt written = FormatItemToString(item, at, n);
				if (written < 0) return written;
				if (written != n) return NSetError(N_E_FAILED, Messages::CountMismatch);
				at += n;
				for (NSSizeType s = 0; s < padding.after; ++s) *at++ = ' ';
			}
			total += padding.before + n + padding.after;
		}
		return total;
	}
};

// Formats into dst of capacity characters (NULL measures), or, with
// parValue, into a new block.
template <typename TChar>
NResult NStrOrCharsFormatCore(const TChar *szFormat, TChar *dst, NInt capacity, TChar **parValue, bool terminate,
	va_list *args) noexcept
{
	NList items;
	N_CHECK(NListInit(&items, sizeof(FormatItem<TChar>)));
	NResult result = ParseFormat(szFormat, items, args);
	if (result >= 0)
		result = parValue ? NText::TextToAllocated<TChar>(ItemsText<TChar>{&items}, parValue, terminate)
		                  : NText::TextToDst<TChar>(ItemsText<TChar>{&items}, dst, capacity, terminate,
		                        Messages::ValueLengthInsufficient, "valueLength");
	NListDispose(&items);
	return result;
}

} // namespace NFormatting

#endif
