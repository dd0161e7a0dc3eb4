/*
 * Lets the mouse move, scale or rotate the current shape, or pick another one. A press fixes the
 * mode, the shape's centre and the starting angle; each drag event then applies only the change
 * since the previous one, so the last position must be updated after every step. A release after
 * almost no dragging is treated as a click and selects a shape instead.
 */
#include "LVView.h"
#include "SampleImages.h"
#include "ShapeTools.h"
#include "FrameShapes.h"

#include <cmath>
#include <limits>

namespace Tessivar::Samples
{

TransformTool::TransformTool(LVView *pView)
	: Tool(pView), moveCursor_(Gui::CursorFromXpm(SampleImages::moveCursor, 7, 7)),
	  scaleCursor_(Gui::CursorFromXpm(SampleImages::scaleCursor, 7, 7)),
	  rotateCursor_(Gui::CursorFromXpm(SampleImages::rotateCursor, 8, 8))
{
}

wxImage TransformTool::GetImage() const
{
	return wxImage(SampleImages::transformTool);
}

TransformTool::Mode TransformTool::HitTest(const wxPoint &p)
{
	ShapeItem *pItem = shapes_->GetCurrent();
	if (!pItem) return ModeNone;
	// Vertices are tested before the body, so a corner scales even where the body would also be
	// hit. A point off the shape rotates it, which leaves ModeNone for when there is no current
	// shape.
	for (const wxPoint &vertex : pItem->GetIntegerPoints())
		if (IsNear(vertex, p)) return ModeScale;
	return pItem->HitTest(p.x, p.y) ? ModeMove : ModeRotate;
}

void TransformTool::OnMouse(wxMouseEvent &event)
{
	if (!shapes_)
	{
		event.Skip();
		return;
	}
	const wxPoint p = view_->WindowToPicture(event.GetPosition());
	if (event.LeftDown())
	{
		mode_ = HitTest(p);
		if (mode_ == ModeNone) return;
		lastX_ = p.x;
		lastY_ = p.y;
		const wxPoint centre = shapes_->GetCurrent()->GetCenter();
		centreX_ = centre.x;
		centreY_ = centre.y;
		if (mode_ == ModeRotate) startAngle_ = std::atan2(p.y - centreY_, p.x - centreX_);
		moveCount_ = 0;
	}
	else if (event.Moving())
	{
		const Mode hit = HitTest(p);
		view_->SetCursor(hit == ModeScale ? scaleCursor_ : hit == ModeRotate ? rotateCursor_ : moveCursor_);
	}
	else if (event.Dragging())
	{
		if (ShapeItem *pItem = shapes_->GetCurrent()) Drag(*pItem, p);
		lastX_ = p.x;
		lastY_ = p.y;
		view_->Refresh(false);
	}
	else if (event.LeftUp())
	{
		// One applied step is still a click, and that step is not undone.
		if (mode_ != ModeNone && moveCount_ <= 1) SelectAt(p);
	}
}

void TransformTool::Drag(ShapeItem &item, const wxPoint &p)
{
	switch (mode_)
	{
	case ModeMove: item.Translate(p.x - lastX_, p.y - lastY_); break;
	case ModeScale:
	{
		// A press on the centre itself, or a drag onto it, has no scale an
		// outline survives: such a step is left out.
		const double from = std::hypot(lastX_ - centreX_, lastY_ - centreY_);
		const double factor = std::hypot(p.x - centreX_, p.y - centreY_) / from;
		if (!(factor > 0) || !std::isfinite(factor)) return;
		item.Translate(-centreX_, -centreY_);
		item.Scale(factor);
		item.Translate(centreX_, centreY_);
		break;
	}
	case ModeRotate:
	{
		const double angle = std::atan2(p.y - centreY_, p.x - centreX_);
		item.Rotate(angle - startAngle_);
		// Moving the start on keeps each turn incremental: angles 0.2, then 0.5 rotate by 0.3, not
		// by 0.5 again.
		startAngle_ = angle;
		break;
	}
	default: return;
	}
	++moveCount_;
}

void TransformTool::SelectAt(const wxPoint &p)
{
	ShapeItem *pNearest = nullptr;
	long long nearest = std::numeric_limits<long long>::max();
	for (const auto &pItem : shapes_->GetItems())
	{
		if (!pItem->HitTest(p.x, p.y)) continue;
		const wxPoint centre = pItem->GetCenter();
		const long long dx = centre.x - p.x, dy = centre.y - p.y;
		// The strict comparison keeps the first of equally near shapes. The 64-bit type matters:
		// an offset of 50000 squares to 2500000000, beyond a 32-bit int.
		if (dx * dx + dy * dy < nearest)
		{
			nearest = dx * dx + dy * dy;
			pNearest = pItem.get();
		}
	}
	if (!pNearest) return;
	shapes_->SetCurrent(pNearest);
	view_->Refresh();
}

}
