#ifndef OPTIONS_DLG_H_INCLUDED
#define OPTIONS_DLG_H_INCLUDED

// The Options dialog: the nine settings.  Save takes them over and writes
// the four engine ones into the engine at once; the file gets them at exit.

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;

namespace Tessivar::Samples
{

class OptionsDlg : public wxDialog
{
public:
	OptionsDlg(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &pos, const wxSize &size,
		long style = wxDEFAULT_DIALOG_STYLE);
	~OptionsDlg() override;

protected:
	virtual void OnSave(wxCommandEvent &event);

	wxCheckBox *trackingBox_;
	wxCheckBox *maskBox_;
	wxCheckBox *separationBox_;
	wxRadioButton *countChoice_;
	wxSpinCtrl *handFrames_;
	wxSpinCtrl *objectFrames_;
	wxRadioButton *timeChoice_;
	wxSpinCtrl *handSeconds_;
	wxSpinCtrl *objectSeconds_;
	wxSlider *threshold_;
	wxButton *saveButton_;
};

class OptionsDlgImpl : public OptionsDlg
{
public:
	explicit OptionsDlgImpl(wxWindow *parent);

	void LoadFromSettings();
	void StoreToSettings();
};

}

#endif
