#ifndef FRAME_VIEW_H_INCLUDED
#define FRAME_VIEW_H_INCLUDED

// The picture of the learning and recognition pages: one frame, fitted to
// the window when a page asks, with the labels of the objects found in it.

#include <NTypes.h>
#include <wxNView.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <vector>

namespace Tessivar::Samples
{

// A label centred on a point of the picture: "name (score)".
struct ObjectLabel
{
	double x = 0;
	double y = 0;
	NInt32 score = 0;
	wxString name;
};

class FrameView : public Gui::wxNView
{
public:
	explicit FrameView(wxWindow *parent);

	void SetImage(const wxImage &image);
	// Shows no picture; the size the view scrolls and fits by stays.
	void Clear();
	void SetLabels(const std::vector<ObjectLabel> &labels) { labels_ = labels; }
	const std::vector<ObjectLabel> &GetLabels() const noexcept { return labels_; }
	// The largest zoom at which the picture and its margin fit the window.
	void ZoomToFit();

protected:
	void OnDraw(wxDC &dc) override;

private:
	wxImage image_;
	wxBitmap bitmap_;
	std::vector<ObjectLabel> labels_;
};

}

#endif
