#ifndef SHAPE_TOOLS_H_INCLUDED
#define SHAPE_TOOLS_H_INCLUDED

// The shape tools: what mouse and keys on the view do to the shown frame's
// outlines.  One tool is active at a time; the view hands it every mouse
// event and every key-down, and the frame's outlines whenever they change.
// The tools work in picture coordinates and edit outlines only through the
// shape item's own edits, which keep them valid.

#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/image.h>

#include <cstdlib>
#include <vector>

namespace Tessivar::Samples
{

class FrameShapes;
class LVView;
class ShapeItem;

class Tool : public wxObject
{
public:
	explicit Tool(LVView *pView) noexcept : view_(pView) {}

	// Toolbar label and short help.
	virtual wxString GetName() const = 0;
	// Toolbar long help.
	virtual wxString GetDescription() const = 0;
	// 16x16 toolbar image.
	virtual wxImage GetImage() const = 0;
	// The frame's outlines, or NULL.
	virtual void Attach(FrameShapes *pShapes) = 0;
	virtual void Detach() {}
	// An event the tool does not skip never reaches the view's panning,
	// zoom menu or wheel zoom.
	virtual void OnMouse(wxMouseEvent &event) = 0;
	// True when the key was the tool's; otherwise the task may take it.
	virtual bool OnKey(wxKeyEvent &event) = 0;
	// The tool's own drawing aids, over the outlines.
	virtual void OnDraw(wxDC &dc) = 0;

protected:
	LVView *view_;
};

// Leaves every event to the view, which pans.
class PanTool : public Tool
{
public:
	explicit PanTool(LVView *pView);
	wxString GetName() const override { return wxS("Pan Tool"); }
	wxString GetDescription() const override { return wxS("Allows panning the view"); }
	wxImage GetImage() const override;
	void Attach(FrameShapes *pShapes) override;
	void OnMouse(wxMouseEvent &event) override { event.Skip(); }
	bool OnKey(wxKeyEvent &) override { return false; }
	void OnDraw(wxDC &) override {}

private:
	wxCursor cursor_;
};

// Moves (press inside), scales (press on a vertex) or rotates (press
// outside) the current outline; a click without a drag makes the outline
// under the mouse with the nearest centre current.
class TransformTool : public Tool
{
public:
	explicit TransformTool(LVView *pView);
	wxString GetName() const override { return wxS("Transform Tool"); }
	wxString GetDescription() const override { return wxS("Translate, Rotate, Scale shapes"); }
	wxImage GetImage() const override;
	void Attach(FrameShapes *pShapes) override { shapes_ = pShapes; }
	void OnMouse(wxMouseEvent &event) override;
	bool OnKey(wxKeyEvent &) override { return false; }
	void OnDraw(wxDC &) override {}

	enum Mode
	{
		ModeNone = 0,
		ModeMove = 1,
		ModeScale = 2,
		ModeRotate = 3
	};

private:
	Mode HitTest(const wxPoint &p);
	void Drag(ShapeItem &item, const wxPoint &p);
	void SelectAt(const wxPoint &p);

	int lastX_ = 0, lastY_ = 0;
	int centreX_ = 0, centreY_ = 0;
	double startAngle_ = 0;
	int moveCount_ = 0;
	FrameShapes *shapes_ = nullptr;
	Mode mode_ = ModeNone;
	wxCursor moveCursor_, scaleCursor_, rotateCursor_;
};

// Draws new outlines vertex by vertex and moves, inserts and deletes the
// vertices of existing ones.
class DrawSelectionTool : public Tool
{
public:
	explicit DrawSelectionTool(LVView *pView);
	wxString GetName() const override { return wxS("Shape Edit Tool"); }
	wxString GetDescription() const override { return wxS("Create or edit shapes"); }
	wxImage GetImage() const override;
	void Attach(FrameShapes *pShapes) override;
	void OnMouse(wxMouseEvent &event) override;
	bool OnKey(wxKeyEvent &event) override;
	void OnDraw(wxDC &dc) override;

	// The outline being drawn.
	const std::vector<wxPoint> &GetPoints() const noexcept { return points_; }

private:
	void OnLeftDown(const wxPoint &p);
	bool SelectVertexAt(const wxPoint &p);
	bool InsertVertexAt(const wxPoint &p);
	// The selected vertex, when its outline is still the frame's and has it.
	bool GetSelectedVertex(wxPoint *pPoint);
	void ClearSelection() noexcept;
	void CloseShape();

	std::vector<wxPoint> points_;
	FrameShapes *shapes_ = nullptr;
	ShapeItem *selectedItem_ = nullptr;
	int selectedVertex_ = -1;
	int lastX_ = 0, lastY_ = 0;
	int hoverX_ = 0, hoverY_ = 0;
	wxCursor vertexCursor_, drawCursor_;
};

// Both distances below 5 picture pixels.
inline bool IsNear(const wxPoint &a, const wxPoint &b)
{
	return std::abs(a.x - b.x) < 5 && std::abs(a.y - b.y) < 5;
}

}

#endif
