#include "CameraConfigurationDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

namespace Tessivar::Samples
{

using DeviceManager::wxCamera;
using DeviceManager::wxCameraCollection;
using DeviceManager::wxCameraMan;
using DeviceManager::SameVideoFormat;

namespace
{

wxCamera *CameraAt(int index)
{
	wxCameraCollection *pCameras = wxCameraMan::GetCameras();
	if (!pCameras) RaiseNullReference();
	return pCameras->Get(index);
}

// Whether another format than the one at index has its record.
bool Shared(const std::vector<CameraVideoFormat> &formats, size_t index)
{
	for (size_t i = 0; i < formats.size(); ++i)
		if (i != index && SameVideoFormat(formats[i], formats[index])) return true;
	return false;
}

}

// clang-format off
wxBEGIN_EVENT_TABLE(CameraConfigurationDialog, wxDialog)
	EVT_CHOICE(ID_CAMERA, CameraConfigurationDialog::OnCameraChanged)
wxEND_EVENT_TABLE()
// clang-format on

CameraConfigurationDialog::CameraConfigurationDialog(wxWindow *pParent, const wxString &title, const wxSize &size)
	: wxDialog(pParent, wxID_ANY, title, wxDefaultPosition, size)
{
	auto *pGrid = new wxFlexGridSizer(2);
	pGrid->AddGrowableCol(1);
	pGrid->AddGrowableRow(1);
	pGrid->Add(new wxStaticText(this, wxID_ANY, wxS("Camera:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
	cameraChoice_ = new wxChoice(this, ID_CAMERA);
	pGrid->Add(cameraChoice_, 1, wxALL | wxEXPAND, 5);
	pGrid->Add(new wxStaticText(this, wxID_ANY, wxS("Configuration:")), 0, wxALL, 5);
	formatList_ = new wxListBox(this, ID_CONFIGURATION);
	pGrid->Add(formatList_, 1, wxALL | wxEXPAND, 5);

	auto *pButtons = new wxBoxSizer(wxHORIZONTAL);
	pButtons->Add(new wxButton(this, wxID_OK, wxS("OK")), 0, wxALL, 5);
	pButtons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")), 0, wxALL, 5);

	auto *pMain = new wxBoxSizer(wxVERTICAL);
	pMain->Add(pGrid, 1, wxEXPAND);
	pMain->Add(pButtons, 0, wxALIGN_RIGHT);
	SetSizer(pMain);

	if (wxCameraCollection *pCameras = wxCameraMan::GetCameras())
	{
		for (NInt i = 0; i < pCameras->GetCount(); ++i) cameraChoice_->Append(pCameras->Get(i)->GetId());
		if (pCameras->GetCount() > 0) cameraChoice_->SetSelection(0);
	}
	FillFormats();
}

void CameraConfigurationDialog::FillFormats()
{
	formatList_->Clear();
	const int cameraIndex = cameraChoice_->GetSelection();
	if (cameraIndex == wxNOT_FOUND) return;
	wxCamera *pCamera = CameraAt(cameraIndex);
	const CameraVideoFormat current = pCamera->GetCurrentVideoFormat();
	int selection = 0;
	const std::vector<CameraVideoFormat> formats = pCamera->GetVideoFormatList();
	// Formats of one size and rate differ in their pixel layout, which
	// their lines then show; the camera is asked only then.
	std::vector<wxString> subtypes;
	for (size_t i = 0; i < formats.size() && subtypes.empty(); ++i)
		if (Shared(formats, i)) subtypes = pCamera->GetVideoFormatSubtypeNames();
	for (size_t i = 0; i < formats.size(); ++i)
	{
		const CameraVideoFormat &format = formats[i];
		wxString line = wxString::Format(wxS("%dx%d @ %.2f fps"), format.Width, format.Height,
			static_cast<double>(format.FrameRate));
		if (i < subtypes.size() && !subtypes[i].empty() && Shared(formats, i))
			line << wxS(" (") << subtypes[i] << wxS(")");
		formatList_->Append(line);
		if (SameVideoFormat(format, current)) selection = static_cast<int>(i);
	}
	if (!formats.empty()) formatList_->SetSelection(selection);
}

void CameraConfigurationDialog::OnCameraChanged(wxCommandEvent &)
{
	FillFormats();
}

bool CameraConfigurationDialog::GetSelection(CameraVideoFormat *pFormat, wxCamera **ppCamera)
{
	const int cameraIndex = cameraChoice_->GetSelection(), formatIndex = formatList_->GetSelection();
	if (cameraIndex == wxNOT_FOUND || formatIndex == wxNOT_FOUND) return false;
	wxCamera *pCamera = CameraAt(cameraIndex);
	const std::vector<CameraVideoFormat> formats = pCamera->GetVideoFormatList();
	if (static_cast<size_t>(formatIndex) >= formats.size()) return false;
	*pFormat = formats[static_cast<size_t>(formatIndex)];
	*ppCamera = pCamera;
	return true;
}

int CameraConfigurationDialog::GetFormatIndex() const
{
	return formatList_->GetSelection();
}

}
