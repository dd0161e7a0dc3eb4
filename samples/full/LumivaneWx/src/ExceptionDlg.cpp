#include <wxExceptionDlg.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <memory>
#include <unistd.h>

namespace Tessivar::Gui
{

wxExceptionDlg::wxExceptionDlg(wxWindow *parent, const wxString &text, const wxString &title, const wxSize &size)
	: wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog"))
{
	SetSizeHints(wxDefaultSize, wxDefaultSize);
	auto *sizer = new wxBoxSizer(wxVERTICAL);

	auto *textSizer = new wxBoxSizer(wxHORIZONTAL);
	icon_ = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX));
	textSizer->Add(icon_, 0, wxALL, 5);
	text_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
		wxTE_MULTILINE | wxTE_READONLY);
	textSizer->Add(text_, 1, wxALL | wxEXPAND, 5);
	text_->SetValue(text);
	sizer->Add(textSizer, 1, wxEXPAND);

	auto *buttonSizer = new wxBoxSizer(wxHORIZONTAL);
	copyButton_ = new wxButton(this, wxID_ANY, wxS("Copy"));
	buttonSizer->Add(copyButton_, 0, wxALL, 5);
	buttonSizer->AddStretchSpacer();
	continueButton_ = new wxButton(this, wxID_ANY, wxS("Continue"));
	continueButton_->SetDefault();
	buttonSizer->Add(continueButton_, 0, wxALL, 5);
	exitButton_ = new wxButton(this, wxID_ANY, wxS("Exit"));
	buttonSizer->Add(exitButton_, 0, wxALL, 5);
	sizer->Add(buttonSizer, 0, wxEXPAND);

	SetSizer(sizer);
	Layout();

	copyButton_->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnCopy, this);
	continueButton_->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnContinue, this);
	exitButton_->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnExit, this);
}

wxString wxExceptionDlg::GetText() const
{
	return text_->GetValue();
}

void wxExceptionDlg::OnCopy(wxCommandEvent &)
{
	text_->SetSelection(-1, -1);
	text_->Copy();
}

void wxExceptionDlg::OnContinue(wxCommandEvent &)
{
	EndModal(ContinueCode);
}

void wxExceptionDlg::OnExit(wxCommandEvent &)
{
	// At once, without any clean-up.
	_exit(1);
}

void ShowMessage(const wxString &text)
{
	// Titled as the toolkit titles its own error boxes: a window without a
	// title says nothing of where it comes from.
	const wxString title =
		wxTheApp ? wxString::Format(wxS("%s Error"), wxTheApp->GetAppDisplayName()) : wxString(wxS("Error"));
	wxExceptionDlg dialog(nullptr, text, title, wxSize(477, 346));
	dialog.ShowModal();
}

void ShowException(const wxNException *pException)
{
	ShowMessage(wxNException::ToString(pException));
}

bool RunGuarded(const std::function<void()> &step)
{
	try
	{
		step();
		return true;
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		ShowException(pException);
	}
	catch (const std::exception &e)
	{
		ShowMessage(wxString(e.what(), wxConvLibc));
	}
	return false;
}

}
