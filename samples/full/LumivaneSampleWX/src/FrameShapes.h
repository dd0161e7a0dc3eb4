#ifndef FRAME_SHAPES_H_INCLUDED
#define FRAME_SHAPES_H_INCLUDED

// The outlines of one frame, in drawing order, with the one the keyboard
// and the tools act on.  The task that made a collection owns it; the view
// only borrows it.

#include "ShapeItem.h"

#include <list>
#include <memory>

namespace Tessivar::Samples
{

class FrameShapes
{
public:
	using ItemList = std::list<std::unique_ptr<ShapeItem>>;

	FrameShapes() = default;
	FrameShapes(const FrameShapes &) = delete;
	FrameShapes &operator=(const FrameShapes &) = delete;

	const ItemList &GetItems() const noexcept { return items_; }
	int GetCount() const noexcept { return static_cast<int>(items_.size()); }
	ShapeItem *GetFirst() const noexcept { return items_.empty() ? nullptr : items_.front().get(); }

	// Appends pItem, which the collection takes; pItem.
	ShapeItem *Append(std::unique_ptr<ShapeItem> pItem);
	// Deletes pItem and takes it out of the list; a current pItem leaves
	// no current item behind.
	void Delete(ShapeItem *pItem) noexcept;

	// NULL for none; otherwise an item of the list.
	ShapeItem *GetCurrent() const noexcept { return current_; }
	void SetCurrent(ShapeItem *pItem);
	// The first item, or none, becomes the current one.
	void SetFirstCurrent() noexcept { current_ = GetFirst(); }

	// Set when the user asked to delete every outline of the frame.
	bool IsCleared() const noexcept { return cleared_; }
	void SetCleared(bool value) noexcept { cleared_ = value; }

private:
	ItemList items_;
	ShapeItem *current_ = nullptr;
	bool cleared_ = false;
};

}

#endif
