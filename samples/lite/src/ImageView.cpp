#include "ImageView.h"
#include <LabelPlacement.h>
#include <wx/dc.h>

namespace Tessivar::Samples
{

ImageView::ImageView(wxWindow *parent) : wxNView(parent)
{
}

ImageView::~ImageView() = default;

void ImageView::SetImage(const wxImage &image)
{
	image_ = image;
	bitmap_ = image_.IsOk() ? wxBitmap(image_) : wxBitmap();
	SetImageSize(image_.IsOk() ? image_.GetWidth() : 0, image_.IsOk() ? image_.GetHeight() : 0);
}

void ImageView::Clear()
{
	image_ = wxImage();
	bitmap_ = wxBitmap();
}

void ImageView::SetLabels(const std::vector<ObjectLabel> &labels)
{
	labels_ = labels;
}

void ImageView::ZoomToFit()
{
	const wxSize client = GetClientSize();
	const int imageWidth = GetImageWidth(), imageHeight = GetImageHeight();
	if (imageWidth == 0 || client.x == 0 || imageHeight == 0 || client.y == 0) return;
	const double rx = static_cast<double>(client.x - 10) / (imageWidth + 10);
	const double ry = static_cast<double>(client.y - 10) / (imageHeight + 10);
	const double zoom = rx < ry ? rx : ry;
	if (zoom != GetZoom()) SetZoom(zoom);
}

wxPoint ImageView::LabelOrigin(const ObjectLabel &label, const wxSize &nameExtent)
{
	// The conversions cut toward zero, and so do the integer halves.
	return wxPoint(static_cast<int>(label.x) - nameExtent.x / 2, static_cast<int>(label.y) - nameExtent.y / 2);
}

void ImageView::OnDraw(wxDC &dc)
{
	if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
	if (labels_.empty()) return;
	dc.SetTextForeground(wxColour(0, 0, 0));
	dc.SetTextBackground(wxColour(204, 204, 204));
	// Each where it wants to be when it can be read there: models that find
	// one object label one spot.
	std::vector<wxString> texts;
	std::vector<wxRect> wanted;
	for (const ObjectLabel &label : labels_)
	{
		const wxPoint origin = LabelOrigin(label, dc.GetTextExtent(label.name));
		texts.push_back(wxString::Format(wxS("%s (%d)"), label.name, label.score));
		wanted.emplace_back(origin, dc.GetTextExtent(texts.back()));
	}
	// Shortened where the picture has no room for them whole.
	for (const PlacedText &drawn : PlaceLabelTexts(dc, texts, wanted, wxRect(0, 0, GetImageWidth(), GetImageHeight())))
		if (!drawn.rect.IsEmpty()) dc.DrawText(drawn.text, drawn.rect.GetTopLeft());
}

}
