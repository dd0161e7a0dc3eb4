#ifndef IMAGE_VIEW_H_INCLUDED
#define IMAGE_VIEW_H_INCLUDED

// The picture control of every page that shows frames: one picture, fitted
// to the control on request, with short labels drawn at picture points.

#include <wxNView.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <vector>

namespace Tessivar::Samples
{

// A name and a score drawn centred on a point of the picture, or as near
// to it as the picture and the other labels leave room.
struct ObjectLabel
{
	double x;
	double y;
	NInt32 score;
	wxString name;
};

class ImageView : public Gui::wxNView
{
public:
	explicit ImageView(wxWindow *parent);
	~ImageView() override;

	// Shows image from the next repaint on and tells the base its size.
	void SetImage(const wxImage &image);
	// Shows no picture from the next repaint on; the size the base holds
	// and the labels stay, and nothing is repainted now.
	void Clear();
	// Drawn in this order from the next repaint on, each inside the picture
	// and clear of the others: where the picture has no room for them
	// whole, shortened, and past what it holds not drawn (PlaceLabels).
	void SetLabels(const std::vector<ObjectLabel> &labels);
	// The largest zoom at which the picture and a margin fit the client;
	// nothing changes while the picture or the client has no size.
	void ZoomToFit();

	const wxImage &GetImage() const noexcept { return image_; }
	const std::vector<ObjectLabel> &GetLabels() const noexcept { return labels_; }

	// Where a label's text wants to start: centred on its point by the
	// extent of the name alone, so the score runs on to the right.
	static wxPoint LabelOrigin(const ObjectLabel &label, const wxSize &nameExtent);

protected:
	void OnDraw(wxDC &dc) override;

private:
	wxImage image_;
	wxBitmap bitmap_;
	std::vector<ObjectLabel> labels_;
};

}

#endif
