/*
 * Turns mouse and key input over the picture into closed outlines and lets the vertices of
 * existing outlines be moved, inserted or removed. Clicks collect in a draft, points_, until
 * CloseShape builds a ShapeItem from them and appends it to the attached FrameShapes. While the
 * draft is empty, a click picks or inserts a vertex instead, and dragging then moves it. The
 * selection is a raw item pointer plus an index, so GetSelectedVertex checks both before they are
 * used. Until Attach supplies shapes, mouse events are passed on.
 */
#include "LVView.h"
#include "SampleGlobals.h"
#include "SampleImages.h"
#include "ShapeTools.h"
#include "FrameShapes.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tessivar::Samples
{

DrawSelectionTool::DrawSelectionTool(LVView *pView)
	: Tool(pView), vertexCursor_(Gui::CursorFromXpm(SampleImages::vertexCursor, 7, 7)),
	  drawCursor_(Gui::CursorFromXpm(SampleImages::drawCursor, 7, 7))
{
}

wxImage DrawSelectionTool::GetImage() const
{
	return wxImage(SampleImages::drawSelectionTool);
}

void DrawSelectionTool::Attach(FrameShapes *pShapes)
{
	shapes_ = pShapes;
	points_.clear();
	ClearSelection();
}

void DrawSelectionTool::ClearSelection() noexcept
{
	selectedItem_ = nullptr;
	selectedVertex_ = -1;
}

// The task may have deleted the selected outline since it was selected.
bool DrawSelectionTool::GetSelectedVertex(wxPoint *pPoint)
{
	if (!shapes_ || !selectedItem_ || selectedVertex_ < 0) return false;
	const FrameShapes::ItemList &items = shapes_->GetItems();
	// Compares addresses only, so the pointer is not followed until the item is found in the
	// current list.
	if (std::none_of(items.begin(), items.end(), [&](const auto &pItem) { return pItem.get() == selectedItem_; }))
		return false;
	const std::vector<wxPoint> points = selectedItem_->GetIntegerPoints();
	if (static_cast<size_t>(selectedVertex_) >= points.size()) return false;
	if (pPoint) *pPoint = points[static_cast<size_t>(selectedVertex_)];
	return true;
}

void DrawSelectionTool::OnMouse(wxMouseEvent &event)
{
	if (!shapes_)
	{
		event.Skip();
		return;
	}
	const wxPoint p = view_->WindowToPicture(event.GetPosition());
	if (event.LeftDown())
		OnLeftDown(p);
	else if (event.LeftDClick())
	{
		// The first click of the pair has already gone through OnLeftDown: if it picked a vertex
		// there is no draft to close, otherwise it may have added the last point.
		if (selectedVertex_ != -1) return;
		CloseShape();
		view_->Refresh();
	}
	else if (event.Dragging())
	{
		if (!GetSelectedVertex(nullptr)) return;
		// Moves by the step since the last event, so a vertex grabbed two pixels off centre stays
		// two pixels off the pointer.
		selectedItem_->MovePoint(selectedVertex_, p.x - lastX_, p.y - lastY_);
		lastX_ = p.x;
		lastY_ = p.y;
		view_->Refresh();
	}
	else if (event.Moving())
	{
		bool nearVertex = false;
		for (const auto &pItem : shapes_->GetItems())
			for (const wxPoint &vertex : pItem->GetIntegerPoints()) nearVertex |= IsNear(vertex, p);
		view_->SetCursor(nearVertex ? vertexCursor_ : drawCursor_);
		hoverX_ = p.x;
		hoverY_ = p.y;
		view_->Refresh();
	}
}

void DrawSelectionTool::OnLeftDown(const wxPoint &p)
{
	// With a draft under way, existing outlines don't react, so a new outline can have points
	// close to them. Vertices are tried before edges, or a click beside a vertex could insert a
	// second one there.
	if (points_.empty() && (SelectVertexAt(p) || InsertVertexAt(p)))
	{
		view_->Refresh();
		return;
	}
	// On an empty draft begin() equals end(), hence the extra test below. A click near the first
	// point closes the draft, one near a later point adds nothing.
	const auto nearPoint = std::find_if(points_.begin(), points_.end(), [&](const wxPoint &q) { return IsNear(q, p); });
	if (nearPoint == points_.begin() && !points_.empty())
		CloseShape();
	else if (nearPoint == points_.end())
	{
		points_.push_back(p);
		ClearSelection();
	}
	view_->Refresh();
}

bool DrawSelectionTool::SelectVertexAt(const wxPoint &p)
{
	for (const auto &pItem : shapes_->GetItems())
	{
		const std::vector<wxPoint> vertices = pItem->GetIntegerPoints();
		for (size_t i = 0; i < vertices.size(); ++i)
			if (IsNear(vertices[i], p))
			{
				selectedItem_ = pItem.get();
				selectedVertex_ = static_cast<int>(i);
				lastX_ = p.x;
				lastY_ = p.y;
				return true;
			}
	}
	return false;
}

// The closing edge, from the last vertex back to the first, takes no new
// vertex.
bool DrawSelectionTool::InsertVertexAt(const wxPoint &p)
{
	for (const auto &pItem : shapes_->GetItems())
	{
		const std::vector<wxPoint> vertices = pItem->GetIntegerPoints();
		for (size_t i = 1; i < vertices.size(); ++i)
		{
			const double ax = vertices[i - 1].x, ay = vertices[i - 1].y;
			const double dx = vertices[i].x - ax, dy = vertices[i].y - ay;
			const double lengthSquared = dx * dx + dy * dy;
			// Two equal neighbouring vertices would make the division below one by zero.
			if (lengthSquared < 2.22e-16) continue;
			// Position of the click's projection along the edge, 0 to 1. For the edge (0,0)-(10,0)
			// and a click at (4,2), t = 40 / 100 = 0.4, the foot is (4,0) and the distance 2 is
			// within 3.
			const double t = ((p.x - ax) * dx + (p.y - ay) * dy) / lengthSquared;
			if (t <= 0 || t >= 1) continue;
			const double x = ax + t * dx, y = ay + t * dy;
			if (std::hypot(p.x - x, p.y - y) > 3) continue;
			pItem->InsertPoint(static_cast<NInt>(i), x, y);
			selectedItem_ = pItem.get();
			selectedVertex_ = static_cast<int>(i);
			lastX_ = static_cast<int>(x);
			lastY_ = static_cast<int>(y);
			return true;
		}
	}
	return false;
}

// The draft is emptied in every case, also when it has fewer than three points or FromPoints gives
// no shape.
void DrawSelectionTool::CloseShape()
{
	ClearSelection();
	if (shapes_ && points_.size() >= 3)
	{
		if (Lumivane::wxLVShape *pShape = ShapeItem::FromPoints(points_))
			shapes_->SetCurrent(shapes_->Append(std::make_unique<ShapeItem>(0.0, true, pShape)));
		else
			wxMessageBox(wxS("Could not create selection. Selected area is invalid."), wxS("Message"),
				wxOK | wxCENTRE);
	}
	points_.clear();
}

bool DrawSelectionTool::OnKey(wxKeyEvent &event)
{
	switch (event.GetKeyCode())
	{
	case WXK_BACK:
	case WXK_DELETE:
		// The draft's last point goes first. After a removal the index stays, and
		// GetSelectedVertex rejects it once it is past the end.
		if (!points_.empty())
			points_.pop_back();
		else if (GetSelectedVertex(nullptr))
			selectedItem_->RemovePoint(selectedVertex_);
		else
			return false;
		break;
	case WXK_RETURN:
		if (points_.empty()) return false;
		CloseShape();
		break;
	case WXK_ESCAPE:
		if (points_.empty()) return false;
		points_.clear();
		break;
	default: return false;
	}
	view_->Refresh();
	return true;
}

void DrawSelectionTool::OnDraw(wxDC &dc)
{
	const wxColour colour = ActiveShapeColor();
	const wxPen pen(colour, 1, wxPENSTYLE_SOLID);
	dc.SetPen(pen);
	dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
	// The last draft point gets no small square here, as the larger highlight below marks it.
	for (size_t i = 0; i + 1 < points_.size(); ++i)
	{
		dc.DrawLine(points_[i], points_[i + 1]);
		dc.DrawRectangle(points_[i].x - 2, points_[i].y - 2, 5, 5);
	}
	wxPoint highlight;
	const bool lit = points_.empty() ? GetSelectedVertex(&highlight) : (highlight = points_.back(), true);
	if (lit)
	{
		dc.SetPen(*wxTRANSPARENT_PEN);
		dc.DrawRectangle(highlight.x - 5, highlight.y - 5, 11, 11);
	}
	if (!points_.empty())
	{
		dc.SetPen(pen);
		dc.DrawLine(points_.back(), wxPoint(hoverX_, hoverY_));
	}
}

}
