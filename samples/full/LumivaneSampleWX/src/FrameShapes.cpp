/*
 * Keeps the rule that the current outline is either none or an item of the list, which owns the
 * items.
 */
#include "FrameShapes.h"

#include <wxNExceptions.h>

#include <algorithm>

namespace Tessivar::Samples
{

ShapeItem *FrameShapes::Append(std::unique_ptr<ShapeItem> pItem)
{
	if (!pItem) RaiseArgumentNull(wxS("pItem"));
	items_.push_back(std::move(pItem));
	return items_.back().get();
}

// An item that is not in the list removes nothing.
void FrameShapes::Delete(ShapeItem *pItem) noexcept
{
	// Cleared first, since the removal below destroys the item.
	if (current_ == pItem) current_ = nullptr;
	items_.remove_if([pItem](const std::unique_ptr<ShapeItem> &pEntry) { return pEntry.get() == pItem; });
}

void FrameShapes::SetCurrent(ShapeItem *pItem)
{
	// A current item outside the list would outlive its deletion.
	if (pItem && std::none_of(items_.begin(), items_.end(),
					 [pItem](const std::unique_ptr<ShapeItem> &pEntry) { return pEntry.get() == pItem; }))
		RaiseArgument(wxS("pItem is not in the collection"), wxS("pItem"));
	current_ = pItem;
}

}
