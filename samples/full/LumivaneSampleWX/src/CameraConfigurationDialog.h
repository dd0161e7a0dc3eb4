#ifndef CAMERA_CONFIGURATION_DIALOG_H_INCLUDED
#define CAMERA_CONFIGURATION_DIALOG_H_INCLUDED

// The choice of a camera of the camera manager and one of its video
// formats, before a capture starts.  The manager must stay initialised
// while the dialog lives.  It offers the cameras that can be used when it
// opens (wxCameraMan::GetChoice): a camera whose device went is left out
// and named, with the reason, in the reports.

#include <wxNCameras.h>
#include <wx/dialog.h>
#include <vector>

class wxChoice;
class wxListBox;
class wxTextCtrl;

namespace Tessivar::Samples
{

class CameraConfigurationDialog : public wxDialog
{
public:
	enum
	{
		ID_CAMERA = 0,
		ID_CONFIGURATION = 1
	};

	CameraConfigurationDialog(wxWindow *pParent, const wxString &title, const wxSize &size);

	// The chosen camera and format; false when either has no selection.
	bool GetSelection(CameraVideoFormat *pFormat, DeviceManager::wxCamera **ppCamera);
	// The index of the chosen format in the camera's list, -1 for none;
	// formats of one record differ only in it.
	int GetFormatIndex() const;

	wxChoice *GetCameraChoice() const noexcept { return cameraChoice_; }
	wxListBox *GetFormatList() const noexcept { return formatList_; }
	// NULL when the camera choice has nothing to tell.
	wxTextCtrl *GetReportsText() const noexcept { return reportsText_; }

private:
	void FillFormats();
	void GrowToContents();
	void OnCameraChanged(wxCommandEvent &event);

	wxChoice *cameraChoice_ = nullptr;
	wxListBox *formatList_ = nullptr;
	wxTextCtrl *reportsText_ = nullptr;
	// The cameras offered, in the order of the camera box.
	std::vector<DeviceManager::wxCamera *> cameras_;

	wxDECLARE_EVENT_TABLE();
};

}

#endif
