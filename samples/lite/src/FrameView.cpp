/*
 * Draws a picture with object labels over it and computes the zoom that fits it to the window.
 * SetImage hands the base view the size that ZoomToFit later reads. Labels are kept apart from the
 * picture, so they stay, and are still drawn, after Clear.
 */
#include "FrameView.h"
#include <wx/dc.h>

namespace Tessivar::Samples
{

FrameView::FrameView(wxWindow *parent) : wxNView(parent)
{
}

void FrameView::SetImage(const wxImage &image)
{
	image_ = image;
	bitmap_ = image_.IsOk() ? wxBitmap(image_) : wxBitmap();
	SetImageSize(image_.IsOk() ? image_.GetWidth() : 0, image_.IsOk() ? image_.GetHeight() : 0);
}

void FrameView::Clear()
{
	image_ = wxImage();
	bitmap_ = wxBitmap();
}

void FrameView::ZoomToFit()
{
	const wxSize client = GetClientSize();
	const int iw = GetImageWidth(), ih = GetImageHeight();
	if (iw == 0 || ih == 0 || client.GetWidth() == 0 || client.GetHeight() == 0) return;
	// A 640 x 480 picture in a 650 x 500 window gives 640 / 650 = 0.985 across and 490 / 490 = 1
	// down; the smaller wins, so both directions fit.
	const double rx = (client.GetWidth() - 10.0) / (iw + 10.0);
	const double ry = (client.GetHeight() - 10.0) / (ih + 10.0);
	const double zoom = rx < ry ? rx : ry;
	if (zoom != GetZoom()) SetZoom(zoom);
}

void FrameView::OnDraw(wxDC &dc)
{
	if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
	if (labels_.empty()) return;
	dc.SetTextForeground(wxColour(0, 0, 0));
	dc.SetTextBackground(wxColour(204, 204, 204));
	for (const ObjectLabel &label : labels_)
	{
		// Centred by the name alone; the score runs on to the right.
		const wxSize extent = dc.GetTextExtent(label.name);
		const wxString text = wxString::Format(wxS("%s (%d)"), label.name, label.score);
		dc.DrawText(text, static_cast<int>(label.x) - extent.GetWidth() / 2, static_cast<int>(label.y) - extent.GetHeight() / 2);
	}
}

}
