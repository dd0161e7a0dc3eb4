/*
 * Owns one outline and passes edits on to the engine's shape. Point edits are made first and
 * judged after: if the shape is no longer valid, the old points go back and Edited() is not
 * called. Moving, turning and scaling the whole outline go straight to Edited(), which marks the
 * item for learning. Drawing works from a truncated integer copy of the points and takes its
 * colours from the program-wide values.
 */
#include "ShapeItem.h"

#include "SampleGlobals.h"

#include <memory>

namespace Tessivar::Samples
{

using Geometry::wxNPointD;
using Lumivane::wxLVShape;

ShapeItem::ShapeItem(NDouble score, bool needsLearning, wxLVShape *pShape)
	: needsLearning_(needsLearning), shape_(pShape), score_(score)
{
}

ShapeItem::~ShapeItem()
{
	delete shape_;
}

void ShapeItem::SetShape(wxLVShape *pShape)
{
	// Without this test, passing the outline already held would delete it and keep the dead
	// pointer.
	if (pShape == shape_) return;
	delete shape_;
	shape_ = pShape;
}

wxLVShape *ShapeItem::FromPoints(const std::vector<wxPoint> &points)
{
	// The unique_ptr frees the outline if it proves invalid or adding a point throws.
	auto pShape = std::make_unique<wxLVShape>();
	wxLVShape::PointCollection &shapePoints = *pShape->GetPoints();
	for (const wxPoint &point : points)
	{
		shapePoints.Add(wxNPointD{static_cast<NDouble>(point.x), static_cast<NDouble>(point.y)});
		shapePoints.IncrementChangeCount();
	}
	if (!pShape->IsValid()) return nullptr;
	return pShape.release();
}

wxLVShape &ShapeItem::Shape()
{
	if (!shape_) RaiseNullReference();
	return *shape_;
}

// A learned outline must leave the model and be learned again; one still
// waiting for learning keeps needsRemoval as it was.
void ShapeItem::Edited() noexcept
{
	if (!needsLearning_) needsRemoval_ = needsLearning_ = true;
	edited_ = true;
}

bool ShapeItem::HitTest(int x, int y)
{
	// A distance of exactly 0 counts as a miss.
	return Shape().GetPointDistance(wxNPointD{static_cast<NDouble>(x), static_cast<NDouble>(y)}, false) > 0;
}

void ShapeItem::Translate(NDouble dx, NDouble dy)
{
	Shape().Translate(wxNPointD{dx, dy});
	Edited();
}

void ShapeItem::Rotate(NDouble angle)
{
	Shape().Rotate(angle);
	Edited();
}

void ShapeItem::Scale(NDouble factor)
{
	Shape().Scale(factor);
	Edited();
}

wxPoint ShapeItem::GetCenter()
{
	const wxNPointD center = Shape().GetCenter();
	// Truncated toward zero, not rounded: 10.9 becomes 10.
	return wxPoint(static_cast<int>(center.X), static_cast<int>(center.Y));
}

void ShapeItem::GetIntegerPoints(wxPoint *points)
{
	wxLVShape::PointCollection &shapePoints = *Shape().GetPoints();
	const NInt count = shapePoints.GetCount();
	for (NInt i = 0; i < count; ++i)
	{
		const wxNPointD point = shapePoints.Get(i);
		points[i] = wxPoint(static_cast<int>(point.X), static_cast<int>(point.Y));
	}
}

std::vector<wxPoint> ShapeItem::GetIntegerPoints()
{
	// Sized before the call, because the pointer overload writes one entry per point with no
	// bounds check.
	std::vector<wxPoint> points(static_cast<size_t>(Shape().GetPoints()->GetCount()));
	GetIntegerPoints(points.data());
	return points;
}

void ShapeItem::MovePoint(NInt index, NDouble dx, NDouble dy)
{
	wxLVShape &shape = Shape();
	wxLVShape::PointCollection &points = *shape.GetPoints();
	const wxNPointD old = points.Get(index);
	points.SetAndCount(index, wxNPointD{old.X + dx, old.Y + dy});
	if (shape.IsValid())
		Edited();
	else
		points.SetAndCount(index, old);
}

void ShapeItem::InsertPoint(NInt index, NDouble x, NDouble y)
{
	wxLVShape &shape = Shape();
	wxLVShape::PointCollection &points = *shape.GetPoints();
	points.Insert(index, wxNPointD{x, y});
	points.IncrementChangeCount();
	if (shape.IsValid())
		Edited();
	else
	{
		points.RemoveAt(index);
		points.IncrementChangeCount();
	}
}

void ShapeItem::RemovePoint(NInt index)
{
	wxLVShape &shape = Shape();
	wxLVShape::PointCollection &points = *shape.GetPoints();
	if (points.GetCount() <= 3) return;
	const wxNPointD old = points.Get(index);
	points.RemoveAt(index);
	points.IncrementChangeCount();
	if (shape.IsValid())
		Edited();
	else
		points.Insert(index, old);
}

void ShapeItem::Draw(wxDC &dc, bool active)
{
	DrawOutline(dc, active);
	if (!label_.empty()) DrawLabel(dc, GetLabelRect(dc).GetTopLeft(), label_);
}

void ShapeItem::DrawOutline(wxDC &dc, bool active)
{
	const wxColour color = active ? ActiveShapeColor() : InactiveShapeColor();
	const std::vector<wxPoint> points = GetIntegerPoints();

	// A solid line marks an outline edited since the item was made; the others are dotted.
	dc.SetPen(wxPen(color, 2, edited_ ? wxPENSTYLE_SOLID : wxPENSTYLE_DOT));
	dc.SetBrush(*wxTRANSPARENT_BRUSH);
	// The modulo closes the outline: with 4 points, the last line runs from point 3 back to point
	// 0.
	for (size_t i = 0; i < points.size(); ++i) dc.DrawLine(points[i], points[(i + 1) % points.size()]);

	dc.SetBrush(wxBrush(color, wxBRUSHSTYLE_SOLID));
	dc.SetPen(*wxTRANSPARENT_PEN);
	// Starting 3 before the vertex with a width of 7 centres the square: a vertex at 10 covers 7
	// to 13.
	for (const wxPoint &point : points) dc.DrawRectangle(point.x - 3, point.y - 3, 7, 7);
}

wxFont ShapeItem::LabelFont()
{
	return wxFont(wxFontInfo(8).Bold());
}

wxRect ShapeItem::GetLabelRect(wxDC &dc)
{
	// The extent depends on the font the DC holds, so the label font goes in first. A text 40 wide
	// centred at 100 starts at 80.
	dc.SetFont(LabelFont());
	wxCoord w = 0, h = 0;
	dc.GetTextExtent(label_, &w, &h);
	const wxPoint center = GetCenter();
	// The shadow lies one pixel right of and below the text.
	return wxRect(center.x - w / 2, center.y - h / 2, w + 1, h + 1);
}

void ShapeItem::DrawLabel(wxDC &dc, const wxPoint &at, const wxString &text)
{
	dc.SetFont(LabelFont());
	dc.SetTextForeground(*wxBLACK);
	// The black shadow goes first so that the coloured text lies over it.
	dc.DrawText(text, at.x + 1, at.y + 1);
	dc.SetTextForeground(ActiveShapeColor());
	dc.DrawText(text, at.x, at.y);
}

}
