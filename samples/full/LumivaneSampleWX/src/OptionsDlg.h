#ifndef OPTIONS_DLG_H_INCLUDED
#define OPTIONS_DLG_H_INCLUDED

// The options dialog.  Reset writes the start-up values into the engine at
// once (Cancel keeps them); OK writes every control's value, and a value
// the engine refuses keeps the dialog open.  Made with new: closing the
// window destroys it.

#include <NTypes.h>
#include <wx/dialog.h>
#include <map>

class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxSpinCtrl;
class wxTextCtrl;

namespace Tessivar::Samples
{

class OptionsDlg : public wxDialog
{
public:
	enum
	{
		ID_RESET = 5111
	};

	OptionsDlg(wxWindow *parent, const wxString &title);

	// The controls, for the tests.
	wxSpinCtrl *GetMatchingThresholdCtrl() const noexcept { return matchingThreshold_; }
	wxChoice *GetRecSpeedCtrl() const noexcept { return recSpeed_; }
	wxTextCtrl *GetLrnRescaleCtrl() const noexcept { return lrnRescale_; }
	wxTextCtrl *GetRecRescaleCtrl() const noexcept { return recRescale_; }
	wxCheckBox *GetAllCoresCtrl() const noexcept { return allCores_; }
	wxSpinCtrl *GetCoresCtrl() const noexcept { return cores_; }

private:
	void Fill();
	// Writes the controls into the settings and the engine; throws what
	// the engine refuses, naming the option.
	void Apply();
	// False, after saying which, when a rescale field holds a number the
	// engine cannot work with.
	bool RescaleFactorsUsable();
	// Runs write, which sets the option of pControl.
	template <typename TWrite>
	void Write(const wxWindow *pControl, TWrite &&write) const;
	void OnClose(wxCloseEvent &event);
	void OnOk(wxCommandEvent &event);
	void OnReset(wxCommandEvent &event);

	wxSpinCtrl *matchingThreshold_;
	wxCheckBox *enhanceMask_;
	wxChoice *recSpeed_;
	wxCheckBox *useTracking_;
	wxChoice *transformType_;
	wxColourPickerCtrl *activeColour_;
	wxColourPickerCtrl *inactiveColour_;
	wxChoice *lrnMode_;
	wxChoice *lrnFeatureType_;
	wxSpinCtrl *lrnShapeScalingLevel_;
	wxTextCtrl *lrnRescale_;
	wxChoice *recFeatureType_;
	wxSpinCtrl *recShapeScalingLevel_;
	wxTextCtrl *recRescale_;
	wxCheckBox *allCores_;
	wxSpinCtrl *cores_;
	// Each control's name for messages.
	std::map<const wxWindow *, wxString> names_;

	wxDECLARE_EVENT_TABLE();
};

}

#endif
