#include "CameraConfigurationDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

namespace Tessivar::Samples
{

using DeviceManager::wxCamera;
using DeviceManager::wxCameraChoice;
using DeviceManager::wxCameraMan;

// clang-format off
wxBEGIN_EVENT_TABLE(CameraConfigurationDialog, wxDialog)
	EVT_CHOICE(ID_CAMERA, CameraConfigurationDialog::OnCameraChanged)
wxEND_EVENT_TABLE()
// clang-format on

CameraConfigurationDialog::CameraConfigurationDialog(wxWindow *pParent, const wxString &title, const wxSize &size)
	: wxDialog(pParent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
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
	// Return takes the choice as it stands.  The focus starts on OK: the
	// camera box would take Return to open itself.
	auto *pOk = new wxButton(this, wxID_OK, wxS("OK"));
	pOk->SetDefault();
	pButtons->Add(pOk, 0, wxALL, 5);
	pButtons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")), 0, wxALL, 5);

	auto *pMain = new wxBoxSizer(wxVERTICAL);
	pMain->Add(pGrid, 1, wxEXPAND);
	// Why cameras are missing from the list, when the kit said why: a long
	// path or many cameras left out must neither widen the dialog past the
	// screen nor push the list and the buttons out, so the reasons wrap
	// within a few lines of their own and scroll.
	wxCameraChoice choice = wxCameraMan::GetChoice();
	cameras_.swap(choice.cameras);
	if (const wxString &reports = choice.text; !reports.empty())
	{
		reportsText_ = new wxTextCtrl(this, wxID_ANY, reports, wxDefaultPosition, wxDefaultSize,
			wxTE_MULTILINE | wxTE_READONLY);
		reportsText_->SetMinSize(wxSize(50 * GetCharWidth(), 5 * GetCharHeight()));
		pMain->Add(reportsText_, 0, wxALL | wxEXPAND, 5);
	}
	pMain->Add(pButtons, 0, wxALIGN_RIGHT);
	SetSizer(pMain);

	for (wxCamera *pCamera : cameras_) cameraChoice_->Append(pCamera->GetId());
	if (!cameras_.empty()) cameraChoice_->SetSelection(0);
	FillFormats();
	pOk->SetFocus();
}

void CameraConfigurationDialog::FillFormats()
{
	formatList_->Clear();
	const int cameraIndex = cameraChoice_->GetSelection();
	if (cameraIndex == wxNOT_FOUND) return;
	wxCamera *pCamera = cameras_.at(static_cast<size_t>(cameraIndex));
	const std::vector<CameraVideoFormat> formats = pCamera->GetVideoFormatList();
	// Formats of one size and rate differ in their pixel layout, which
	// their lines then show.
	const std::vector<wxString> distinctions = pCamera->GetVideoFormatDistinctions(formats);
	for (size_t i = 0; i < formats.size(); ++i)
	{
		const CameraVideoFormat &format = formats[i];
		wxString line = wxString::Format(wxS("%dx%d @ %.2f fps"), format.Width, format.Height,
			static_cast<double>(format.FrameRate));
		if (!distinctions[i].empty()) line << wxS(" (") << distinctions[i] << wxS(")");
		formatList_->Append(line);
	}
	// The line of the format the camera is in, its pixel layout included.
	const NInt current = pCamera->GetCurrentVideoFormatIndex();
	if (!formats.empty()) formatList_->SetSelection(current >= 0 ? static_cast<int>(current) : 0);
	GrowToContents();
}

void CameraConfigurationDialog::GrowToContents()
{
	// The caller's size at the least; larger where the camera names, the
	// formats or the reports need it at the font in use.  No smaller than
	// that need either: shrunk further, the reasons would cover the list
	// and the buttons, and GTK would get scroll bars of no size.
	formatList_->InvalidateBestSize();
	InvalidateBestSize();
	SetMinSize(wxDefaultSize);
	const wxSize least = GetBestSize();
	SetMinSize(least);
	wxSize size = GetSize();
	size.IncTo(least);
	if (size != GetSize()) SetSize(size);
	Layout();
}

void CameraConfigurationDialog::OnCameraChanged(wxCommandEvent &)
{
	FillFormats();
}

bool CameraConfigurationDialog::GetSelection(CameraVideoFormat *pFormat, wxCamera **ppCamera)
{
	const int cameraIndex = cameraChoice_->GetSelection(), formatIndex = formatList_->GetSelection();
	if (cameraIndex == wxNOT_FOUND || formatIndex == wxNOT_FOUND) return false;
	wxCamera *pCamera = cameras_.at(static_cast<size_t>(cameraIndex));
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
