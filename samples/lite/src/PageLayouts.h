#ifndef PAGE_LAYOUTS_H_INCLUDED
#define PAGE_LAYOUTS_H_INCLUDED

// The controls and layout of the wizard's pages.  Each layout class only
// places its controls and routes its buttons to handlers that let the event
// go on; the pages' behaviour classes derive from them and override the
// handlers.

#include <wx/panel.h>

class wxBoxSizer;
class wxButton;
class wxGauge;
class wxHtmlWindow;
class wxStaticBitmap;

namespace Tessivar::Samples
{

class ImageView;

// A text above two pictures side by side.
class ExplainPage : public wxPanel
{
public:
	ExplainPage(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
		const wxSize &size = wxSize(598, 384), long style = wxTAB_TRAVERSAL);
	~ExplainPage() override;

protected:
	virtual void OnNext(wxCommandEvent &event) { event.Skip(); }
	virtual void OnCancel(wxCommandEvent &event) { event.Skip(); }

	wxHtmlWindow *htmlWindow_;
	wxStaticBitmap *leftPicture_;
	wxStaticBitmap *rightPicture_;
	wxButton *next_;
	wxButton *cancel_;
};

// The processed frame beside the camera's, above a progress gauge.
class SplitCaptureViewPage : public wxPanel
{
public:
	SplitCaptureViewPage(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
		const wxSize &size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);

	ImageView *GetProcessedView() const noexcept { return processedView_; }
	ImageView *GetCameraView() const noexcept { return cameraView_; }
	wxGauge *GetGauge() const noexcept { return gauge_; }

protected:
	ImageView *processedView_;
	ImageView *cameraView_;
	wxGauge *gauge_;
};

// One view above a right-aligned row of two buttons, the first the default:
// the fixate-camera page's layout with "&Next" and "&Cancel".
class CaptureViewPage : public wxPanel
{
public:
	CaptureViewPage(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
		const wxSize &size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
	~CaptureViewPage() override;

	ImageView *GetView() const noexcept { return view_; }

protected:
	// The layouts that share this arrangement give it their view size and
	// labels.
	CaptureViewPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style,
		const wxSize &viewMinSize, const wxString &first, const wxString &second);

	virtual void OnNext(wxCommandEvent &event) { event.Skip(); }
	virtual void OnCancel(wxCommandEvent &event) { event.Skip(); }

	ImageView *view_;
	wxButton *first_;
	wxButton *second_;
};

// The recognition page's layout: a larger view, "&Learn another" and
// "&Exit".
class RecognitionPage : public CaptureViewPage
{
public:
	RecognitionPage(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
		const wxSize &size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);

protected:
	virtual void OnLearnAnother(wxCommandEvent &event) { event.Skip(); }
	virtual void OnExit(wxCommandEvent &event) { event.Skip(); }

private:
	void OnNext(wxCommandEvent &event) final { OnLearnAnother(event); }
	void OnCancel(wxCommandEvent &event) final { OnExit(event); }
};

// A view as every page shows it: grey behind the picture, no smaller than
// minSize.
ImageView *NewPageView(wxWindow *parent, const wxSize &minSize);
// Two buttons in a row, the first the window's default; the pages add it
// at their right edge.
wxBoxSizer *ButtonRow(wxWindow *parent, const wxString &first, const wxString &second, wxButton *&firstButton,
	wxButton *&secondButton);

}

#endif
