#ifndef CAMERA_SELECT_PAGE_H_INCLUDED
#define CAMERA_SELECT_PAGE_H_INCLUDED

// Step 1: the cameras the camera manager lists, the formats of the chosen
// one with 320 x 240 recommended, its IP-camera settings; Next starts
// capture on it and sizes the engine's images to its format.

#include "Wizard.h"
#include <NCameraMan.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <span>
#include <vector>

class wxButton;
class wxListBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace Tessivar::DeviceManager
{
class wxCamera;
class wxCameraCollection;
}

namespace Tessivar::Samples
{

// The resolution list of a camera: one text per format, in its order, and
// the entry to select (wxNOT_FOUND when there is none).
struct ResolutionChoices
{
	std::vector<wxString> texts;
	int selection = wxNOT_FOUND;
};
// current is the index of the camera's current format (-1: none), selected
// when no line is recommended.  distinctions, when given, holds one text per
// format (empty for none) that its line shows in parentheses: the pixel
// layout of formats of one size and rate
// (wxCamera::GetVideoFormatDistinctions).  grey, when given, tells the
// formats whose pictures are grey, which are never recommended nor selected
// while the camera has a colour line: objects cannot be learned from them.
ResolutionChoices ChooseResolution(std::span<const CameraVideoFormat> formats, int current,
	std::span<const wxString> distinctions = {}, const std::vector<bool> &grey = {});

// Whether a format of this media subtype name (wxCamera::
// GetVideoFormatSubtypeNames) gives grey pictures, by the names the kit and
// V4L2 devices give their codings.
bool IsGreySubtype(const wxString &name);

// What the user is told of a camera that gives grey pictures, from which
// no object can be learned: the lines of the camera step that give its
// pictures in colour, when it has any.  Not while it captures.
wxString GreyPicturesText(DeviceManager::wxCamera *pCamera);

// The camera's formats and its current one; a failure throws.
std::vector<CameraVideoFormat> VideoFormatsOf(DeviceManager::wxCamera &camera);
CameraVideoFormat CurrentVideoFormatOf(DeviceManager::wxCamera &camera);
// The camera's resolution list, as the page shows it; not while it captures.
ResolutionChoices ResolutionChoicesOf(DeviceManager::wxCamera &camera);

class CameraSelectPage : public wxPanel
{
public:
	CameraSelectPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style = wxTAB_TRAVERSAL);
	~CameraSelectPage() override;

protected:
	virtual void OnCameraSelected(wxCommandEvent &event) { event.Skip(); }
	virtual void OnRefresh(wxCommandEvent &event) { event.Skip(); }
	virtual void OnNext(wxCommandEvent &event) { event.Skip(); }
	virtual void OnCancel(wxCommandEvent &event) { event.Skip(); }

	wxListBox *cameraList_;
	// That no camera is listed, and why cameras are missing when the kit
	// said why, in a pane of bounded height that scrolls; hidden when
	// there is nothing to tell.
	wxScrolledWindow *reportsPane_;
	wxStaticText *reportsText_;
	wxButton *refreshButton_;
	wxStaticBitmap *picture_;
	wxListBox *resolutionList_;
	wxTextCtrl *userNameBox_;
	wxTextCtrl *passwordBox_;
	wxTextCtrl *channelIdBox_;
	wxTextCtrl *channelNameBox_;
	wxButton *nextButton_;
	wxButton *cancelButton_;
};

class CameraSelectPageImpl : public CameraSelectPage, public IWizardPage
{
public:
	explicit CameraSelectPageImpl(wxWindow *parent);

	void Enter() override;
	void Leave() override {}

	// Lists the cameras again, restarting the camera manager first when
	// reinitialize is set; the camera of id choose, else the holder's
	// camera, stays selected when listed.  A camera whose device went is
	// left out, named with the reason under the list
	// (wxCameraMan::GetChoice).
	void RefreshCameraList(bool reinitialize, const wxString &choose = wxString());
	void UpdateResolutionList();
	void UpdateIpCameraFields();

protected:
	void OnCameraSelected(wxCommandEvent &event) override;
	void OnRefresh(wxCommandEvent &event) override;
	void OnNext(wxCommandEvent &event) override;
	void OnCancel(wxCommandEvent &event) override;

private:
	// Shows what the listing tells the user (wxCameraMan::GetListingText);
	// nothing hides the text.
	void ShowListingText(const wxString &text);
	// Next can be clicked only with a camera chosen: without one it would
	// do nothing.
	void UpdateNextButton();
	// Starts capture on the chosen camera and sizes the engine to it; a
	// camera that fails its formats or its start is given up and named in
	// a box with the kit's reason and what to check
	// (DeviceManager::CameraStartFailureText);
	// other failures are thrown.
	void Next();
	enum class StartOutcome
	{
		Started,
		// Its line is grey (said in a box): nothing started.
		Refused,
		// The window was asked to close meanwhile, which ended the start:
		// nothing captures, and the holder has no camera.
		Stopped
	};
	// Applies the chosen format and IP settings and starts capture on
	// pCamera under a busy word, the step and the menus disabled; the start
	// runs on a thread of its own while the window goes on painting and
	// answering (a close request ends it: MainFrameImpl::OnClose).  Throws
	// the first failure.
	StartOutcome StartChosen(DeviceManager::wxCamera *pCamera);
	// Lists the cameras anew for camera, which ran out, keeping its choices
	// on the page; the new object of that camera, NULL when it is gone.
	DeviceManager::wxCamera *ListAnew(DeviceManager::wxCamera &camera);
	// The camera the camera list selects; NULL when none is.
	DeviceManager::wxCamera *SelectedCamera();

	// The cameras the list shows, in its order, and the collection they
	// are of: a camera list entry's camera only while that collection is
	// the manager's.
	std::vector<DeviceManager::wxCamera *> listed_;
	DeviceManager::wxCameraCollection *listedFrom_ = nullptr;
};

}

#endif
