#ifndef WX_EXCEPTION_DLG_H_INCLUDED
#define WX_EXCEPTION_DLG_H_INCLUDED

// The dialog that shows an error reaching a program's top-level guards:
// the full text, with "Copy", "Continue" and "Exit".

#include <wxNExceptions.h>
#include <wx/dialog.h>
#include <functional>

class wxTextCtrl;
class wxButton;
class wxStaticBitmap;

namespace Tessivar::Gui
{

class N_CLASS_EXPORT wxExceptionDlg : public wxDialog
{
public:
	wxExceptionDlg(wxWindow *parent, const wxString &text, const wxString &title, const wxSize &size);

	// What "Continue" ends the dialog with.
	static constexpr int ContinueCode = 1;

	wxString GetText() const;

private:
	void OnCopy(wxCommandEvent &event);
	void OnContinue(wxCommandEvent &event);
	void OnExit(wxCommandEvent &event);

	wxStaticBitmap *icon_;
	wxTextCtrl *text_;
	wxButton *copyButton_;
	wxButton *continueButton_;
	wxButton *exitButton_;
};

// Modal, without parent; the caller frees the exception afterwards.
N_CLASS_EXPORT void ShowException(const wxNException *pException);
// The same dialog with a plain text.
N_CLASS_EXPORT void ShowMessage(const wxString &text);
// Runs step; a wrapper exception or a standard exception that leaves it is
// shown in the dialog (the wrapper exception freed), and the caller goes on;
// true when step ran through.
N_CLASS_EXPORT bool RunGuarded(const std::function<void()> &step);

}

#endif
