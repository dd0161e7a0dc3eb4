#include "Task.h"

namespace Tessivar::Samples
{

FrameShapes::~FrameShapes()
{
	for (ShapeItem *pItem : items_) delete pItem;
}

void FrameShapes::Add(ShapeItem *pItem)
{
	items_.push_back(pItem);
}

void FrameShapes::Remove(ShapeItem *pItem)
{
	items_.remove(pItem);
	if (current_ == pItem) current_ = nullptr;
}

bool Task::OnKey(wxKeyEvent &)
{
	return false;
}

bool Task::Finish(wxWindow *, bool)
{
	return true;
}

}
