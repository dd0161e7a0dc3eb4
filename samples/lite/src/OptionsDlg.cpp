/*
 * Builds the modal Options dialog and copies values between its controls and CurrentSettings. The
 * base class lays out the controls and ends the dialog on Save; the derived class moves the
 * values. A caller constructs the derived dialog, loads the settings, shows it modally and stores
 * them after wxID_OK, as MainFrameImpl::OnOptions does. Until then the edits live in the controls
 * alone, so Cancel has nothing to undo.
 */
#include "OptionsDlg.h"
#include "LiteGlobals.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace Tessivar::Samples
{

namespace
{

// A whole-number field from 1 to 1000, so neither a frame count nor a time can be set to zero
// here. The value passed in shows until LoadFromSettings replaces it.
wxSpinCtrl *Spin(wxWindow *parent, int value)
{
	return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 1000,
		value, wxS("wxSpinCtrl"));
}

wxStaticText *Label(wxWindow *parent, const wxChar *text)
{
	return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
		wxS("staticText"));
}

}

OptionsDlg::OptionsDlg(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &pos, const wxSize &size,
	long style)
	: wxDialog(parent, id, title, pos, size, style, wxS("dialog"))
{
	auto *mainSizer = new wxBoxSizer(wxVERTICAL);
	auto *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxS("panel"));
	auto *panelSizer = new wxBoxSizer(wxVERTICAL);
	// Each call also appends its box to panelSizer, so the order of the calls is the order on
	// screen.
	const auto check = [&](const wxChar *text) {
		auto *box = new wxCheckBox(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
			wxS("check"));
		panelSizer->Add(box, 0, wxALL, 5);
		return box;
	};
	trackingBox_ = check(wxS("Use tracking"));
	maskBox_ = check(wxS("Enhance masks"));
	separationBox_ = check(wxS("Use adaptive separation algorithm"));

	auto *group = new wxStaticBoxSizer(new wxStaticBox(panel, wxID_ANY, wxS("Learning process"), wxDefaultPosition,
										   wxDefaultSize, 0, wxS("groupBox")),
		wxVERTICAL);
	wxWindow *groupBox = group->GetStaticBox();
	auto *columns = new wxBoxSizer(wxHORIZONTAL);
	auto *left = new wxBoxSizer(wxVERTICAL);
	// wxRB_GROUP starts a radio group; timeChoice_ is made later without it and so joins this one,
	// which makes the two exclusive. With the style on both, each would be a group of its own.
	countChoice_ = new wxRadioButton(groupBox, wxID_ANY, wxS("Image count"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP,
		wxDefaultValidator, wxS("radioButton"));
	left->Add(countChoice_, 0, wxALL, 5);
	left->Add(Label(groupBox, wxS("Number of frames necessary to learn the hand:")), 0, wxALL, 5);
	handFrames_ = Spin(groupBox, 50);
	left->Add(handFrames_, 0, wxALL, 5);
	left->Add(Label(groupBox, wxS("Number of frames necessary to learn the object:")), 0, wxALL, 5);
	objectFrames_ = Spin(groupBox, 50);
	left->Add(objectFrames_, 0, wxALL, 5);
	columns->Add(left, 1, wxEXPAND);
	auto *right = new wxBoxSizer(wxVERTICAL);
	timeChoice_ = new wxRadioButton(groupBox, wxID_ANY, wxS("Time"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, wxS("radioButton"));
	right->Add(timeChoice_, 0, wxALL, 5);
	right->Add(Label(groupBox, wxS("Time necessary to learn the hand (seconds):")), 0, wxALL, 5);
	handSeconds_ = Spin(groupBox, 10);
	right->Add(handSeconds_, 0, wxALL, 5);
	right->Add(Label(groupBox, wxS("Time necessary to learn the object (seconds):")), 0, wxALL, 5);
	objectSeconds_ = Spin(groupBox, 10);
	right->Add(objectSeconds_, 0, wxALL, 5);
	columns->Add(right, 1, wxEXPAND);
	group->Add(columns, 1, wxEXPAND);
	panelSizer->Add(group, 1, wxEXPAND);

	panelSizer->Add(Label(panel, wxS("Recognition similarity score threshold:")), 0, wxALL, 5);
	threshold_ = new wxSlider(panel, wxID_ANY, 50, 0, 2000000, wxDefaultPosition, wxDefaultSize,
		wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, wxS("slider"));
	panelSizer->Add(threshold_, 0, wxEXPAND | wxALL, 5);
	panel->SetSizer(panelSizer);
	panel->Layout();
	panelSizer->Fit(panel);
	mainSizer->Add(panel, 1, wxEXPAND | wxALL, 5);

	// The sizer sorts its buttons by id: wxID_SAVE is taken as the affirmative one and wxID_CANCEL
	// as the cancelling one. Realize puts them in the platform's order, so it has to follow both
	// AddButton calls. The empty labels give the stock texts of the ids.
	auto *buttons = new wxStdDialogButtonSizer();
	saveButton_ = new wxButton(this, wxID_SAVE, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
		wxS("button"));
	buttons->AddButton(saveButton_);
	// Needs no handler of its own: wxDialog ends a modal dialog with wxID_CANCEL for this id.
	buttons->AddButton(new wxButton(this, wxID_CANCEL, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, wxS("button")));
	buttons->Realize();
	mainSizer->Add(buttons, 0, wxEXPAND);
	SetSizer(mainSizer);
	// The given size is a floor: at the toolkit's default font the labels
	// and spin controls need more, and a spin control squeezed below its
	// own minimum is cut off (GTK complains about it too).
	const wxSize needed = GetBestSize();
	SetMinSize(needed);
	wxSize opening = GetSize();
	// IncTo raises each dimension separately: 591 by 378 with a best size of 560 by 420 opens at
	// 591 by 420.
	opening.IncTo(needed);
	SetSize(opening);
	Layout();
	saveButton_->Bind(wxEVT_BUTTON, &OptionsDlg::OnSave, this);
}

OptionsDlg::~OptionsDlg()
{
	// The button is a child window, deleted by the base destructor after this body, so the pointer
	// is still valid here.
	saveButton_->Unbind(wxEVT_BUTTON, &OptionsDlg::OnSave, this);
}

void OptionsDlg::OnSave(wxCommandEvent &)
{
	// The button's id is wxID_SAVE but the dialog returns wxID_OK, the value OnOptions compares
	// with before it stores anything.
	EndModal(wxID_OK);
}

OptionsDlgImpl::OptionsDlgImpl(wxWindow *parent)
	: OptionsDlg(parent, wxID_ANY, wxS("Options"), wxDefaultPosition, wxSize(591, 378),
		  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
}

void OptionsDlgImpl::LoadFromSettings()
{
	const SampleSettings &settings = CurrentSettings;
	trackingBox_->SetValue(settings.UseTracking);
	maskBox_->SetValue(settings.EnhanceMask);
	separationBox_->SetValue(settings.UseAdaptiveSeparationAlgorithm);
	countChoice_->SetValue(settings.UseImageCount);
	// Both buttons show the one flag, so this one gets its opposite.
	timeChoice_->SetValue(!settings.UseImageCount);
	handFrames_->SetValue(settings.LearnHandFramesCount);
	objectFrames_->SetValue(settings.LearnObjectFramesCount);
	handSeconds_->SetValue(settings.LearnHandSeconds);
	objectSeconds_->SetValue(settings.LearnObjectSeconds);
	threshold_->SetValue(settings.RecognitionSimilarityThreshold);
}

// Reads countChoice_ alone for the choice, as timeChoice_ is its opposite. Frame counts and
// seconds are both stored whichever is chosen, so the pair not in use keeps its values for a later
// switch. The engine does not follow by itself: the caller applies the settings afterwards, under
// EngineLock.
void OptionsDlgImpl::StoreToSettings()
{
	SampleSettings &settings = CurrentSettings;
	settings.UseTracking = trackingBox_->GetValue();
	settings.EnhanceMask = maskBox_->GetValue();
	settings.UseAdaptiveSeparationAlgorithm = separationBox_->GetValue();
	settings.UseImageCount = countChoice_->GetValue();
	settings.LearnHandFramesCount = handFrames_->GetValue();
	settings.LearnObjectFramesCount = objectFrames_->GetValue();
	settings.LearnHandSeconds = handSeconds_->GetValue();
	settings.LearnObjectSeconds = objectSeconds_->GetValue();
	settings.RecognitionSimilarityThreshold = threshold_->GetValue();
}

}
