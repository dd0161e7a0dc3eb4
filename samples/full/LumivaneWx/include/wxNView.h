#ifndef WX_N_VIEW_H_INCLUDED
#define WX_N_VIEW_H_INCLUDED

// A zoomable, pannable picture window.  The picture itself is the derived
// view's: it draws in picture coordinates into a context that this class has
// already moved to the picture's corner and scaled by the zoom.  The window
// pans on a left drag, zooms by Ctrl + wheel and offers a zoom menu on a
// right click; the background is painted here only, never erased by the
// toolkit, and painting goes through a buffer.

#include <NTypes.h>
#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>

#include <memory>

namespace Tessivar::Gui
{

class N_CLASS_EXPORT wxNView : public wxScrolledWindow
{
public:
	// The zoom menu's commands.
	enum
	{
		ID_ZOOM_FIT = 6000,
		ID_ZOOM_50 = 6001,
		ID_ZOOM_100 = 6002,
		ID_ZOOM_200 = 6003
	};

	static constexpr double MinZoom = 0.05, MaxZoom = 5.0;

	explicit wxNView(wxWindow *parent);
	~wxNView() override;

	double GetZoom() const noexcept { return zoom_; }
	// Clamped to [MinZoom, MaxZoom]; a picture larger than the client is
	// centred.
	void SetZoom(double scale);
	int GetImageWidth() const noexcept { return imageWidth_; }
	int GetImageHeight() const noexcept { return imageHeight_; }
	// Repaints the union of the picture before and after.
	void SetImageSize(int width, int height);

	// Where the picture lies in window pixels, scroll position included.
	wxRect GetPictureRect() const;
	// The window pixels a paint of the picture touches: the picture
	// rectangle with a last column and row that the zoom covers in part.
	wxRect GetDrawnRect() const;
	wxPoint WindowToPicture(const wxPoint &point) const;
	// The largest of the menu's zooms that shows the picture and its
	// margin whole; 1 when the picture or the client has no size.
	double GetFitZoom() const;

	// One paint: background, then the picture through OnDraw.  The paint
	// handler hands it the buffered context; tests hand it a memory one.
	void Render(wxDC &dc);

	const wxCursor &GetNormalCursor() const noexcept { return normalCursor_; }

protected:
	virtual void OnLeftDown(wxMouseEvent &event);
	virtual void OnLeftUp(wxMouseEvent &event);
	virtual void OnMotion(wxMouseEvent &event);
	virtual void OnRightDown(wxMouseEvent &event);
	// Draws the picture, in picture coordinates.
	void OnDraw(wxDC &dc) override = 0;

private:
	void ScrollTo(int x, int y);
	void OnMouseWheel(wxMouseEvent &event);
	void OnPaint(wxPaintEvent &event);
	void OnEraseBackground(wxEraseEvent &event);
	void OnZoomMenu(wxCommandEvent &event);

	double zoom_ = 1.0;
	int imageWidth_ = 0, imageHeight_ = 0;
	int dragViewX_ = 0, dragViewY_ = 0;
	int dragMouseX_ = 0, dragMouseY_ = 0;
	wxCursor normalCursor_, dragCursor_;
	std::unique_ptr<wxMenu> zoomMenu_;
	bool dragging_ = false;

	wxDECLARE_EVENT_TABLE();
};

// A cursor from a picture built into the program; a negative hot spot keeps
// the toolkit's default.
N_CLASS_EXPORT wxCursor CursorFromXpm(const char *const *xpm, int hotSpotX = -1, int hotSpotY = -1);

}

#endif
