#ifndef SHAPE_ITEM_H_INCLUDED
#define SHAPE_ITEM_H_INCLUDED

// One outlined object on one frame: the outline, what learning still has to
// do with it, and the score and label shown for a recognised object.  Every
// edit keeps the outline a valid polygon: an edit after which the engine
// refuses the outline is undone and leaves the flags as they were.

#include <wxLVEngine.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

namespace Tessivar::Samples
{

class ShapeItem
{
public:
	// Takes pShape.
	ShapeItem(NDouble score, bool needsLearning, Lumivane::wxLVShape *pShape);
	~ShapeItem();
	ShapeItem(const ShapeItem &) = delete;
	ShapeItem &operator=(const ShapeItem &) = delete;

	// A new outline through the points in order, or NULL when the engine
	// finds it invalid.
	static Lumivane::wxLVShape *FromPoints(const std::vector<wxPoint> &points);

	// Whether (x, y) lies inside the outline.
	bool HitTest(int x, int y);
	void Translate(NDouble dx, NDouble dy);
	// angle in radians.
	void Rotate(NDouble angle);
	void Scale(NDouble factor);
	wxPoint GetCenter();
	// Every point, truncated; points has room for the point count.
	void GetIntegerPoints(wxPoint *points);
	std::vector<wxPoint> GetIntegerPoints();
	void MovePoint(NInt index, NDouble dx, NDouble dy);
	void InsertPoint(NInt index, NDouble x, NDouble y);
	// Refused while the outline has 3 points or fewer.
	void RemovePoint(NInt index);
	// Active: the item is its collection's current item.  The label, if
	// any, is drawn centred on the outline.
	void Draw(wxDC &dc, bool active);
	// Draw's parts: the outline with its corner squares, and the label
	// (with its shadow) at a place of the caller's, whose room at the
	// centre GetLabelRect gives; the caller may draw a shorter text in its
	// place, in the label's font.
	void DrawOutline(wxDC &dc, bool active);
	wxRect GetLabelRect(wxDC &dc);
	void DrawLabel(wxDC &dc, const wxPoint &at, const wxString &text);
	static wxFont LabelFont();

	NInt32 GetReferenceId() const noexcept { return referenceId_; }
	void SetReferenceId(NInt32 value) noexcept { referenceId_ = value; }
	bool NeedsLearning() const noexcept { return needsLearning_; }
	void SetNeedsLearning(bool value) noexcept { needsLearning_ = value; }
	bool NeedsRemoval() const noexcept { return needsRemoval_; }
	void SetNeedsRemoval(bool value) noexcept { needsRemoval_ = value; }
	Lumivane::wxLVShape *GetShape() const noexcept { return shape_; }
	// Takes pShape; the previous, different outline is deleted.
	void SetShape(Lumivane::wxLVShape *pShape);
	NDouble GetScore() const noexcept { return score_; }
	bool IsEdited() const noexcept { return edited_; }
	const wxString &GetLabel() const noexcept { return label_; }
	void SetLabel(const wxString &value) { label_ = value; }

private:
	Lumivane::wxLVShape &Shape();
	void Edited() noexcept;

	NInt32 referenceId_ = 0;
	bool needsLearning_;
	bool needsRemoval_ = false;
	Lumivane::wxLVShape *shape_;
	NDouble score_;
	bool edited_ = false;
	wxString label_;
};

}

#endif
