#ifndef LV_VIEW_H_INCLUDED
#define LV_VIEW_H_INCLUDED

// The program's view: the shown frame, its outlines, the active shape tool
// and the task that hears the keys the tool leaves.  The frame's outlines,
// the tool and the task are borrowed.

#include <LabelPlacement.h>
#include <wxNImages.h>
#include <wxNView.h>
#include <wx/bitmap.h>

#include <memory>
#include <vector>

namespace Tessivar::Samples
{

class FrameShapes;
class Task;
class Tool;

class LVView : public Gui::wxNView
{
public:
	explicit LVView(wxWindow *parent);
	~LVView() override;

	// Converts the frame once, here, not at every paint; forgets the
	// outlines.  NULL clears the picture.
	void SetImage(Images::wxNImage *pImage);
	// The tool is detached from the old outlines and attached to these.
	void SetShapes(FrameShapes *pShapes);
	FrameShapes *GetShapes() const noexcept { return shapes_; }
	void SetTool(Tool *pTool);
	Tool *GetTool() const noexcept { return tool_; }
	void SetKeyListener(Task *pTask) noexcept { keyListener_ = pTask; }
	// What the last drawing made of the outlines' labels, in the order of
	// the outlines that have one: the text drawn (the label or a shorter
	// form of it) and where, in the picture's pixels; an empty rectangle
	// for a label not drawn.
	const std::vector<PlacedText> &GetDrawnLabels() const noexcept { return drawnLabels_; }

protected:
	void OnDraw(wxDC &dc) override;

private:
	void OnMouse(wxMouseEvent &event);
	void OnKeyDown(wxKeyEvent &event);

	// The frame as the toolkit draws it; nothing else of it is kept.
	std::unique_ptr<wxBitmap> bitmap_;
	FrameShapes *shapes_ = nullptr;
	Task *keyListener_ = nullptr;
	Tool *tool_ = nullptr;
	std::vector<PlacedText> drawnLabels_;
	// The mark of a frame whose outlines were all deleted.
	wxBitmap invalidFrame_;

	wxDECLARE_EVENT_TABLE();
};

}

#endif
