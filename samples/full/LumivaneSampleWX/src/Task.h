#ifndef TASK_H_INCLUDED
#define TASK_H_INCLUDED

// What a mode does with the shown frame (Task), and the outlines it hands
// the view for that frame (FrameShapes), which the view draws and the shape
// tools edit.

#include "ShapeItem.h"

#include <list>

class wxKeyEvent;
class wxWindow;

namespace Tessivar::Images
{
class wxNImage;
}

namespace Tessivar::Samples
{

// One frame's outlines in drawing order; owns them.
class FrameShapes
{
public:
	using Items = std::list<ShapeItem *>;

	FrameShapes() = default;
	~FrameShapes();
	FrameShapes(const FrameShapes &) = delete;
	FrameShapes &operator=(const FrameShapes &) = delete;

	const Items &GetItems() const noexcept { return items_; }
	NInt32 GetCount() const noexcept { return static_cast<NInt32>(items_.size()); }
	// Takes pItem; appended.
	void Add(ShapeItem *pItem);
	// Takes every entry holding pItem out of the list; the caller gets it.
	void Remove(ShapeItem *pItem);

	// The outline that keyboard deletion and the tools act on, or NULL.
	ShapeItem *GetCurrent() const noexcept { return current_; }
	void SetCurrent(ShapeItem *pItem) noexcept { current_ = pItem; }
	// Set when the user asked to delete every outline of the frame.
	bool IsCleared() const noexcept { return cleared_; }
	void SetCleared(bool value) noexcept { cleared_ = value; }

private:
	Items items_;
	ShapeItem *current_ = nullptr;
	bool cleared_ = false;
};

class Task
{
public:
	virtual ~Task() = default;
	// Keys the active tool left; true when handled.
	virtual bool OnKey(wxKeyEvent &event);
	// Whether the frame may close; ask lets the task ask the user.
	virtual bool Finish(wxWindow *parent, bool ask);
	// The task keeps a clone of pImage when it keeps it at all.
	virtual void SetFrame(NInt32 index, Images::wxNImage *pImage) = 0;
	virtual NInt32 GetCount() = 0;
	// Still the task's.
	virtual FrameShapes *GetShapes() = 0;
	virtual void ClearShapes() {}
	virtual void ResetShapes() {}
	virtual void Reload() {}
};

}

#endif
