/*
 * Shows a zoomable picture in a scrolled window, with drag panning, Ctrl and wheel zooming and a
 * zoom menu. The image size, zoom_ and the scroll position are the shared state, and
 * GetPictureRect turns them into the picture's place in the window, on which painting, point
 * conversion and scrolling rely. Painting goes from OnPaint through Render to OnDraw, which draws
 * in unscaled picture coordinates. Zoom changes go through SetZoom, which also keeps the range and
 * the virtual size.
 */
#include <wxNView.h>

#include "ViewCursors.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tessivar::Gui
{

wxCursor CursorFromXpm(const char *const *xpm, int hotSpotX, int hotSpotY)
{
	wxImage image(xpm);
	// A negative coordinate leaves both hot spot options unset.
	if (hotSpotX >= 0 && hotSpotY >= 0)
	{
		image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotSpotX);
		image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotSpotY);
	}
	return wxCursor(image);
}

// clang-format off
wxBEGIN_EVENT_TABLE(wxNView, wxScrolledWindow)
	EVT_LEFT_DOWN(wxNView::OnLeftDown)
	EVT_LEFT_UP(wxNView::OnLeftUp)
	EVT_MOTION(wxNView::OnMotion)
	EVT_RIGHT_DOWN(wxNView::OnRightDown)
	EVT_MOUSEWHEEL(wxNView::OnMouseWheel)
	EVT_PAINT(wxNView::OnPaint)
	EVT_ERASE_BACKGROUND(wxNView::OnEraseBackground)
	EVT_MENU_RANGE(wxNView::ID_ZOOM_FIT, wxNView::ID_ZOOM_200, wxNView::OnZoomMenu)
wxEND_EVENT_TABLE()
// clang-format on

wxNView::wxNView(wxWindow *parent)
	: wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
		  wxHSCROLL | wxVSCROLL | wxSIMPLE_BORDER | wxFULL_REPAINT_ON_RESIZE, wxS("panel")),
	  normalCursor_(CursorFromXpm(ViewCursors::openHand, 7, 7)),
	  dragCursor_(CursorFromXpm(ViewCursors::closedHand, 7, 7)),
	  zoomMenu_(std::make_unique<wxMenu>())
{
	// The paint handler draws every pixel itself, which buffered painting relies on.
	SetBackgroundStyle(wxBG_STYLE_PAINT);
	// One scroll unit is one pixel, so scroll positions and mouse distances can be added directly.
	SetScrollRate(1, 1);
	zoomMenu_->Append(ID_ZOOM_FIT, wxS("Zoom to fit"));
	zoomMenu_->Append(ID_ZOOM_50, wxS("Zoom 50%"));
	zoomMenu_->Append(ID_ZOOM_100, wxS("Zoom 100%"));
	zoomMenu_->Append(ID_ZOOM_200, wxS("Zoom 200%"));
	SetCursor(normalCursor_);
}

wxNView::~wxNView() = default;

wxRect wxNView::GetPictureRect() const
{
	const int width = static_cast<int>(imageWidth_ * zoom_);
	const int height = static_cast<int>(imageHeight_ * zoom_);
	const wxSize client = GetClientSize();
	// Centres a picture that fits with its margins, otherwise starts it 5 pixels in. A 200 pixel
	// wide image at zoom 2 is 400 wide; in a 500 pixel client that exceeds 410, so left is 50. In
	// a 300 pixel client left is 5, less the scroll offset.
	int left = client.x > width + 10 ? (client.x - width) / 2 : 5;
	int top = client.y > height + 10 ? (client.y - height) / 2 : 5;
	int unitX = 1, unitY = 1;
	GetScrollPixelsPerUnit(&unitX, &unitY);
	const wxPoint start = GetViewStart();
	left -= start.x * unitX;
	top -= start.y * unitY;
	return wxRect(left, top, width, height);
}

// Undoes the placement and zoom: with the picture at x 50 and zoom 2, window x 250 gives 100. The
// result is not limited to the image, so points outside it give coordinates outside it.
wxPoint wxNView::WindowToPicture(const wxPoint &point) const
{
	const wxRect picture = GetPictureRect();
	return wxPoint(static_cast<int>((point.x - picture.x) / zoom_), static_cast<int>((point.y - picture.y) / zoom_));
}

void wxNView::SetZoom(double scale)
{
	zoom_ = std::clamp(scale, MinZoom, MaxZoom);
	const wxRect picture = GetPictureRect();
	SetVirtualSize(picture.width + 10, picture.height + 10);
	// The virtual size may have brought scroll bars, which take client room.
	const wxSize client = GetClientSize();
	// Scrolls to the middle of the picture: 1000 pixels wide in a 400 pixel client starts at 300.
	// An axis on which the picture and its margins fit goes back to 0.
	ScrollTo(client.x < picture.width + 10 ? (picture.width - client.x) / 2 : 0,
		client.y < picture.height + 10 ? (picture.height - client.y) / 2 : 0);
	Refresh();
}

// The toolkit reads -1 as "stay"; every position before the start is the
// start.
void wxNView::ScrollTo(int x, int y)
{
	Scroll(std::max(x, 0), std::max(y, 0));
}

wxRect wxNView::GetDrawnRect() const
{
	// A zoom that leaves the picture's last column or row a part of a pixel
	// wide draws into that pixel as well.
	wxRect drawn = GetPictureRect();
	drawn.width = static_cast<int>(std::ceil(imageWidth_ * zoom_));
	drawn.height = static_cast<int>(std::ceil(imageHeight_ * zoom_));
	return drawn;
}

void wxNView::SetImageSize(int width, int height)
{
	// The old area must be taken before the size changes. Its union with the new one repaints
	// pixels that a smaller picture no longer covers.
	const wxRect before = GetDrawnRect();
	imageWidth_ = width;
	imageHeight_ = height;
	const wxSize virtualSize(static_cast<int>(width * zoom_) + 10, static_cast<int>(height * zoom_) + 10);
	if (GetVirtualSize() != virtualSize) SetVirtualSize(virtualSize);
	RefreshRect(before.Union(GetDrawnRect()), false);
}

double wxNView::GetFitZoom() const
{
	const wxSize client = GetClientSize();
	// Before there is an image or a client area, a neutral zoom avoids a result of zero.
	if (client.x == 0 || client.y == 0 || imageWidth_ == 0 || imageHeight_ == 0) return 1.0;
	// The tighter axis decides: a 990 by 490 image in a 500 by 500 client gives 0.5 and 1.0, so
	// 0.5. SetZoom applies the limits afterwards.
	return std::min(static_cast<double>(client.x) / (imageWidth_ + 10),
		static_cast<double>(client.y) / (imageHeight_ + 10));
}

void wxNView::Render(wxDC &dc)
{
	dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
	dc.Clear();
	const wxRect picture = GetPictureRect();
	// The caller's origin and scale are saved here and put back after OnDraw, so the DC is
	// returned with the mapping it came with.
	const wxPoint origin = dc.GetDeviceOrigin();
	double scaleX = 1, scaleY = 1;
	dc.GetUserScale(&scaleX, &scaleY);
	dc.SetDeviceOrigin(picture.x, picture.y);
	dc.SetUserScale(zoom_, zoom_);
	OnDraw(dc);
	dc.SetUserScale(scaleX, scaleY);
	dc.SetDeviceOrigin(origin.x, origin.y);
}

void wxNView::OnPaint(wxPaintEvent &)
{
	// A view shrunk to nothing has no pixel to draw: its buffer would be
	// copied to the window at a scale of zero, which cairo refuses, and GTK
	// reports that for the view and every widget around it.
	const wxSize client = GetClientSize();
	if (client.x <= 0 || client.y <= 0)
	{
		// A paint handler must create a paint DC even when it draws nothing, or the window's
		// damaged area may stay pending.
		wxPaintDC dc(this);
		return;
	}
	wxBufferedPaintDC dc(this);
	Render(dc);
}

// Left empty on purpose: Render clears the background in the buffer, and erasing the window first
// would flicker.
void wxNView::OnEraseBackground(wxEraseEvent &)
{
}

void wxNView::OnLeftDown(wxMouseEvent &event)
{
	// Records where the view and the mouse were at the press; OnMotion measures from these fixed
	// points, not from the previous event.
	const wxPoint start = GetViewStart();
	dragViewX_ = start.x;
	dragViewY_ = start.y;
	dragMouseX_ = event.GetX();
	dragMouseY_ = event.GetY();
	SetCursor(dragCursor_);
	dragging_ = true;
}

void wxNView::OnLeftUp(wxMouseEvent &)
{
	SetCursor(normalCursor_);
	dragging_ = false;
}

void wxNView::OnMotion(wxMouseEvent &event)
{
	// The picture follows the pointer: a view starting at 100, pressed at x 50 and dragged to 30,
	// scrolls to 120.
	if (event.Dragging() && dragging_)
		ScrollTo(dragViewX_ + dragMouseX_ - event.GetX(), dragViewY_ + dragMouseY_ - event.GetY());
}

void wxNView::OnRightDown(wxMouseEvent &event)
{
	PopupMenu(zoomMenu_.get(), event.GetPosition());
}

void wxNView::OnMouseWheel(wxMouseEvent &event)
{
	if (!event.ControlDown())
	{
		// Without Ctrl the event is passed on, so the wheel still scrolls normally.
		event.Skip();
		return;
	}
	const int rotation = event.GetWheelRotation();
	if (std::abs(rotation) < event.GetWheelDelta()) return;
	// The steps are not exact inverses: one up and one down from 1.0 gives 1.1 and then 0.99.
	SetZoom(zoom_ * (rotation > 0 ? 1.1 : 0.9));
}

void wxNView::OnZoomMenu(wxCommandEvent &event)
{
	// The 100% item has no case of its own and takes this starting value.
	double scale = 1.0;
	switch (event.GetId())
	{
	case ID_ZOOM_FIT: scale = GetFitZoom(); break;
	case ID_ZOOM_50: scale = 0.5; break;
	case ID_ZOOM_200: scale = 2.0; break;
	default: break;
	}
	SetZoom(scale);
	Refresh(false);
}

}
