#include "LVView.h"

#include "SampleImages.h"
#include "ShapeTools.h"
#include "FrameShapes.h"
#include "Task.h"

#include <wxNDisplayImage.h>

namespace Tessivar::Samples
{

// Searched before the base view's table: without a tool the mouse events
// are skipped on to the base's panning, zoom menu and wheel zoom.
// clang-format off
wxBEGIN_EVENT_TABLE(LVView, Gui::wxNView)
	EVT_MOUSE_EVENTS(LVView::OnMouse)
	EVT_KEY_DOWN(LVView::OnKeyDown)
wxEND_EVENT_TABLE()
// clang-format on

LVView::LVView(wxWindow *parent) : wxNView(parent), invalidFrame_(SampleImages::invalidFrame)
{
	SetScrollRate(1, 1);
	SetBackgroundColour(wxColour(0, 0, 0));
}

LVView::~LVView() = default;

void LVView::SetImage(Images::wxNImage *pImage)
{
	bitmap_.reset();
	shapes_ = nullptr;
	if (!pImage)
	{
		Refresh(false);
		return;
	}
	// The old picture went first: a large one is not held twice.
	bitmap_ = std::make_unique<wxBitmap>(Gui::ToDisplayBitmap(*pImage));
	SetImageSize(bitmap_->GetWidth(), bitmap_->GetHeight());
}

void LVView::SetShapes(FrameShapes *pShapes)
{
	if (tool_) tool_->Detach();
	shapes_ = pShapes;
	if (tool_) tool_->Attach(shapes_);
	Refresh();
}

void LVView::SetTool(Tool *pTool)
{
	if (tool_) tool_->Detach();
	tool_ = pTool;
	if (tool_) tool_->Attach(shapes_);
	Refresh();
}

void LVView::OnDraw(wxDC &dc)
{
	if (bitmap_) dc.DrawBitmap(*bitmap_, 0, 0, false);
	drawnLabels_.clear();
	if (shapes_)
	{
		dc.SetBrush(*wxTRANSPARENT_BRUSH);
		std::vector<ShapeItem *> labelled;
		std::vector<wxString> texts;
		std::vector<wxRect> wanted;
		for (const auto &pItem : shapes_->GetItems())
		{
			pItem->DrawOutline(dc, pItem.get() == shapes_->GetCurrent());
			if (pItem->GetLabel().empty()) continue;
			labelled.push_back(pItem.get());
			texts.push_back(pItem->GetLabel());
			wanted.push_back(pItem->GetLabelRect(dc));
		}
		// Over every outline, each where it can be read, shortened where
		// the picture has no room for it whole.
		dc.SetFont(ShapeItem::LabelFont());
		drawnLabels_ = PlaceLabelTexts(dc, texts, wanted, wxRect(0, 0, GetImageWidth(), GetImageHeight()));
		for (size_t i = 0; i < labelled.size(); ++i)
			if (!drawnLabels_[i].rect.IsEmpty())
				labelled[i]->DrawLabel(dc, drawnLabels_[i].rect.GetTopLeft(), drawnLabels_[i].text);
	}
	if (tool_) tool_->OnDraw(dc);
	if (shapes_ && shapes_->IsCleared())
	{
		dc.DrawBitmap(invalidFrame_, 10, 10, true);
	}
}

void LVView::OnMouse(wxMouseEvent &event)
{
	// The keys the tools and tasks use go to the focused window: a click in
	// the picture takes the focus back from the database list or the help.
	if (event.ButtonDown() && FindFocus() != this) SetFocus();
	if (tool_)
		tool_->OnMouse(event);
	else
		event.Skip();
}

void LVView::OnKeyDown(wxKeyEvent &event)
{
	if ((tool_ && tool_->OnKey(event)) || (keyListener_ && keyListener_->OnKey(event)))
		Refresh();
	else
		event.Skip();
}

}
