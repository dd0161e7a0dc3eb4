#ifndef CAMERA_PAGES_H_INCLUDED
#define CAMERA_PAGES_H_INCLUDED

// The steps that show the chosen camera live: camera setup, where the
// picture can be mirrored, and fixate camera, where the user aims the
// camera at the still background.  While shown, each listens to the capture
// thread and shows every frame it is handed; the thread takes the next
// frame once the page has become idle after showing one.

#include "CameraHolder.h"
#include "FrameEvent.h"
#include "PageLayouts.h"
#include "Wizard.h"

class wxCheckBox;

namespace Tessivar::DeviceManager
{
class wxCamera;
}

namespace Tessivar::Samples
{

wxDECLARE_EVENT(wxEVT_CAMERA_ADJUST_FRAME, FrameEvent);
wxDECLARE_EVENT(wxEVT_FIXATE_CAMERA_FRAME, FrameEvent);

// The frame callbacks of the two pages, run on the capture thread: they
// queue the frame to the page (a wxEvtHandler) the context names.
void PostSetupFrame(Images::wxNImage *pFrame, void *pContext);
void PostFixateFrame(Images::wxNImage *pFrame, void *pContext);

// What both pages do while shown: listen with their callback, show the
// frames that reach them fitted to the view, and report each consumed when
// the page is next idle.
class FramePreview
{
public:
	FramePreview(wxEvtHandler &page, ImageView &view, wxEventTypeTag<FrameEvent> type, FrameCallback callback);

	// Binds the page's handlers, then makes the page the listener.
	void Start();
	// Unbinds first, so that a frame still queued is not shown, then
	// clears the listener.
	void Stop();

private:
	void OnPreviewFrame(FrameEvent &event);
	void OnFrameConsumed(wxIdleEvent &event);

	wxEvtHandler &page_;
	ImageView &view_;
	wxEventTypeTag<FrameEvent> type_;
	FrameCallback callback_;
};

// The camera setup page's controls: the view above a "Mirror" box and the
// buttons.
class CameraSetupPage : public wxPanel
{
public:
	CameraSetupPage(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
		const wxSize &size = wxSize(585, 447), long style = wxTAB_TRAVERSAL);
	~CameraSetupPage() override;

protected:
	virtual void OnHorizontal(wxCommandEvent &event) { event.Skip(); }
	virtual void OnVertical(wxCommandEvent &event) { event.Skip(); }
	virtual void OnNext(wxCommandEvent &event) { event.Skip(); }
	virtual void OnCancel(wxCommandEvent &event) { event.Skip(); }

	ImageView *view_;
	wxCheckBox *horizontal_;
	wxCheckBox *vertical_;
	wxButton *next_;
	wxButton *cancel_;
};

// Step 2: live picture and the camera's mirror settings, which the boxes
// show on every entry and change at once.
class CameraSetupPageImpl : public CameraSetupPage, public IWizardPage
{
public:
	explicit CameraSetupPageImpl(wxWindow *parent);

	void Enter() override;
	void Leave() override;

protected:
	void OnHorizontal(wxCommandEvent &event) override;
	void OnVertical(wxCommandEvent &event) override;
	void OnNext(wxCommandEvent &event) override;
	void OnCancel(wxCommandEvent &event) override;

private:
	// The camera current when the page was entered; without one (the page
	// is reached only after one was chosen) the boxes change nothing.
	DeviceManager::wxCamera *camera_ = nullptr;
	FramePreview preview_;
};

// Step 3: live picture before the background is learned.
class FixateCameraPageImpl : public CaptureViewPage, public IWizardPage
{
public:
	explicit FixateCameraPageImpl(wxWindow *parent);

	void Enter() override { preview_.Start(); }
	void Leave() override { preview_.Stop(); }

protected:
	void OnNext(wxCommandEvent &event) override;
	void OnCancel(wxCommandEvent &event) override;

private:
	FramePreview preview_;
};

}

#endif
