/*
 * Builds the options dialog and moves values between its controls, the program's option settings
 * and the engine. The constructor lays out titled groups of rows, which also record a message name
 * for each row's control, and then Fill reads the current values into the controls. OK checks the
 * rescale fields, takes a snapshot and lets Apply write everything; a failure there puts the
 * snapshot back and leaves the dialog open. Reset writes the start-up values and calls Fill again.
 * The matching threshold goes only into the shared settings here, since the engine gets it after
 * the dialog has ended with OK.
 */
#include "OptionsDlg.h"

#include "LVSampleApp.h"
#include "OptionSettings.h"
#include "RangeValidator.h"
#include "SampleGlobals.h"

#include <NParameters.h>
#include <wxLVEngine.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <memory>

namespace Tessivar::Samples
{

namespace
{

// One entry of a choice list. The engine value is kept apart from the position, so the items may
// stand in any order: in speeds, High is at index 1 and carries 256.
struct ListItem
{
	const wchar_t *label;
	NInt32 value;
};

// The engine's own names of the speeds are the other way round; the
// dialog's have always been these.
const ListItem speeds[] = {{L"Low", 0}, {L"High", 256}};
const ListItem transformTypes[] = {{L"Auto", 0}, {L"Pespective", 1}, {L"Affine", 2}, {L"Similarity", 3}};
const ListItem learningModes[] = {{L"LowProfile", 0}, {L"HighProfile", 1}, {L"HighProfileEx", 2}};
const ListItem featureTypes[] = {{L"Blob", 1}, {L"Shape", 2}, {L"Combined", 3}};

// Taking the array by reference lets the compiler deduce N, so a list can grow without a count to
// keep in step.
template <size_t N>
wxChoice *MakeList(wxWindow *parent, const ListItem (&items)[N])
{
	auto *pList = new wxChoice(parent, wxID_ANY);
	// The number itself is stored in the client data pointer, widened through intptr_t; it points
	// at nothing, so there is nothing to free and it must not be dereferenced.
	for (const ListItem &item : items)
		pList->Append(item.label, reinterpret_cast<void *>(static_cast<intptr_t>(item.value)));
	return pList;
}

// Undoes the cast of MakeList. The index must be that of an existing item, so callers rule out
// wxNOT_FOUND first.
NInt32 ValueAt(wxChoice *pList, int index)
{
	return static_cast<NInt32>(reinterpret_cast<intptr_t>(pList->GetClientData(static_cast<unsigned>(index))));
}

// No item carrying the value leaves the selection as it was.
void Select(wxChoice *pList, NInt32 value)
{
	for (unsigned i = 0; i < pList->GetCount(); ++i)
		if (ValueAt(pList, static_cast<int>(i)) == value)
		{
			pList->SetSelection(static_cast<int>(i));
			return;
		}
}

// With nothing selected the engine is not written. A value that has no item in the list when the
// dialog opens therefore survives OK unless the user picks another.
void WriteSelected(wxChoice *pList, NUInt32 id)
{
	const int selection = pList->GetSelection();
	if (selection != wxNOT_FOUND) TheEngine().SetParameter<NInt32>(id, ValueAt(pList, selection));
}

// A text that is no number leaves the factor as it was.
void WriteRescale(wxTextCtrl *pText, const wxString &target, NUInt32 id)
{
	// The dialog handles OK itself and does not pass the event on, so the toolkit's own transfer
	// from the validators does not run; this call brings the field's text into target before it is
	// parsed.
	pText->GetValidator()->TransferFromWindow();
	double value = 0;
	if (target.ToDouble(&value)) TheEngine().SetParameter<NDouble>(id, value);
}

// A titled group of label and control rows; the controls are children of
// the group's box.  Each control's name for messages is its label and the
// group's title, since two groups have rows of the same label.
class Group
{
public:
	// The group owns nothing: the sizers end up under pTop and the names go into the caller's map.
	// That is why a Group can be a local of the dialog's constructor.
	Group(wxWindow *parent, wxSizer *pTop, const wxString &title, std::map<const wxWindow *, wxString> *pNames)
		: box_(new wxStaticBoxSizer(wxVERTICAL, parent, title)), grid_(new wxFlexGridSizer(2, 5, 10)),
		  title_(title), names_(pNames)
	{
		// The second column holds the controls, so they take the extra width when the dialog is
		// resized.
		grid_->AddGrowableCol(1);
		box_->Add(grid_, 1, wxEXPAND | wxALL, 5);
		pTop->Add(box_, 0, wxEXPAND | wxALL, 5);
	}

	wxWindow *Parent() const { return box_->GetStaticBox(); }

	// Adds one row and hands the control back with its own type, so the caller can store it in a
	// member. Write and RescaleFactorsUsable look the name up with at(), which throws for a
	// control that was not added here.
	template <typename TControl>
	TControl *Row(const wxString &label, TControl *pControl)
	{
		grid_->Add(new wxStaticText(Parent(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
		grid_->Add(pControl, 0, wxEXPAND);
		wxString name = label;
		// Drops the colon: "Feature type:" in the group Learning is named "Feature type"
		// (Learning).
		name.EndsWith(wxS(":"), &name);
		(*names_)[pControl] = wxString::Format(wxS("\"%s\" (%s)"), name, title_);
		return pControl;
	}

private:
	wxStaticBoxSizer *box_;
	wxFlexGridSizer *grid_;
	wxString title_;
	std::map<const wxWindow *, wxString> *names_;
};

wxSpinCtrl *MakeSpin(wxWindow *parent, int maximum, int minimum = 0)
{
	return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, minimum,
		maximum, minimum);
}

// The control keeps its own copy of the validator, but the copy still points at pTarget, which
// must outlive the dialog. The texts passed in belong to the static settings object of Options().
wxTextCtrl *MakeRescale(wxWindow *parent, wxString *pTarget)
{
	return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
		RangeValidator(0.0, 5.0, pTarget));
}

}

// clang-format off
wxBEGIN_EVENT_TABLE(OptionsDlg, wxDialog)
	EVT_CLOSE(OptionsDlg::OnClose)
	EVT_BUTTON(wxID_OK, OptionsDlg::OnOk)
	EVT_BUTTON(OptionsDlg::ID_RESET, OptionsDlg::OnReset)
wxEND_EVENT_TABLE()
// clang-format on

OptionsDlg::OptionsDlg(wxWindow *parent, const wxString &title)
	: wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
	OptionSettings &options = Options();
	auto *pTop = new wxBoxSizer(wxVERTICAL);

	Group general(this, pTop, wxS("General"), &names_);
	matchingThreshold_ = general.Row(wxS("Matching threshold:"), MakeSpin(general.Parent(), MaxMatchingThreshold));
	enhanceMask_ = general.Row(wxS("Enable mask enhancements:"), new wxCheckBox(general.Parent(), wxID_ANY, wxString()));
	recSpeed_ = general.Row(wxS("Recognition speed:"), MakeList(general.Parent(), speeds));
	useTracking_ = general.Row(wxS("Use tracking:"), new wxCheckBox(general.Parent(), wxID_ANY, wxString()));
	transformType_ = general.Row(wxS("Transform type:"), MakeList(general.Parent(), transformTypes));

	Group colours(this, pTop, wxS("Colors"), &names_);
	activeColour_ = colours.Row(wxS("Active shape color:"), new wxColourPickerCtrl(colours.Parent(), wxID_ANY));
	inactiveColour_ = colours.Row(wxS("Inactive shape color:"), new wxColourPickerCtrl(colours.Parent(), wxID_ANY));

	Group learning(this, pTop, wxS("Learning"), &names_);
	lrnMode_ = learning.Row(wxS("Learning mode:"), MakeList(learning.Parent(), learningModes));
	lrnFeatureType_ = learning.Row(wxS("Feature type:"), MakeList(learning.Parent(), featureTypes));
	lrnShapeScalingLevel_ = learning.Row(wxS("Shape scaling level:"), MakeSpin(learning.Parent(), 32767));
	lrnRescale_ = learning.Row(wxS("Image rescale factor:"), MakeRescale(learning.Parent(), &options.lrnRescaleText));

	Group recognition(this, pTop, wxS("Recognition"), &names_);
	recFeatureType_ = recognition.Row(wxS("Feature type:"), MakeList(recognition.Parent(), featureTypes));
	recShapeScalingLevel_ = recognition.Row(wxS("Shape scaling level:"), MakeSpin(recognition.Parent(), 32767));
	recRescale_ =
		recognition.Row(wxS("Image rescale factor:"), MakeRescale(recognition.Parent(), &options.recRescaleText));
	allCores_ = recognition.Row(wxS("Use all CPU cores:"), new wxCheckBox(recognition.Parent(), wxID_ANY, wxString()));
	// The engine takes from one core to as many as the processor has (all
	// of them is the check box's -1); no core at all it refuses.
	const NInt32 mostCores =
		TheEngine().GetParameter<NInt32>(N_PARAMETER_MAKE_ID(npcMaxValue, 0, LV_ENGINE_PARAMETER_NUM_THREADS));
	cores_ = recognition.Row(wxS("Number of CPU cores to use:"), MakeSpin(recognition.Parent(), mostCores, 1));

	auto *pButtons = new wxBoxSizer(wxHORIZONTAL);
	auto *pOk = new wxButton(this, wxID_OK, wxS("OK"));
	pOk->SetDefault();
	pButtons->Add(pOk, 0, wxALL, 5);
	pButtons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")), 0, wxALL, 5);
	pButtons->Add(new wxButton(this, ID_RESET, wxS("Reset")), 0, wxALL, 5);
	pTop->Add(pButtons, 0, wxALIGN_RIGHT | wxALL, 5);

	SetSizerAndFit(pTop);
	// Comes last because Fill uses every control and the validators of the rescale fields.
	Fill();
}

void OptionsDlg::Fill()
{
	Lumivane::wxLVEngine &engine = TheEngine();
	OptionSettings &options = Options();
	activeColour_->SetColour(ActiveShapeColor());
	inactiveColour_->SetColour(InactiveShapeColor());
	enhanceMask_->SetValue(engine.GetParameter<bool>(LV_ENGINE_PARAMETER_ENHANCE_MASK));
	useTracking_->SetValue(engine.GetParameter<bool>(LV_ENGINE_PARAMETER_USE_TRACKING));
	// Taken from the settings, not from the engine, which may still hold an older threshold until
	// the dialog ends with OK.
	matchingThreshold_->SetValue(options.matchingThreshold);
	Select(recSpeed_, engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_SPEED));
	Select(transformType_, engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE));
	Select(lrnMode_, engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_MODE));
	Select(lrnFeatureType_, engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE));
	Select(recFeatureType_, engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_FEATURE_TYPE));
	lrnShapeScalingLevel_->SetValue(engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL));
	recShapeScalingLevel_->SetValue(engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL));
	// The text has to be set before the transfer, which shows it in the field. It has two
	// decimals, so a factor of 0.256 appears as 0.26.
	options.lrnRescaleText = FormatRescale(engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR));
	lrnRescale_->GetValidator()->TransferToWindow();
	options.recRescaleText = FormatRescale(engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR));
	recRescale_->GetValidator()->TransferToWindow();
	// With a maximum of 8 cores, -1 ticks the box and shows 8, while 4 clears the box and shows 4.
	const NInt32 numThreads = engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS);
	allCores_->SetValue(numThreads == -1);
	// All cores shows as their number, which the box's range ends at.
	cores_->SetValue(numThreads >= 1 ? numThreads : cores_->GetMax());
}

template <typename TWrite>
void OptionsDlg::Write(const wxWindow *pControl, TWrite &&write) const
{
	try
	{
		write();
	}
	catch (wxNException *pException)
	{
		// The engine's refusal stays the reason; the new one of the same
		// class says which option it was.
		const NResult code = pException->GetCode();
		throw CreateException(0, wxString::Format(wxS("Could not set %s"), names_.at(pControl)), pException, code,
			wxString());
	}
}

// Writes in sequence and stops at the first refusal, with the earlier values already in place;
// OnOk undoes those. An engine setting added here also needs an entry in engineOptions, or the
// snapshot will not restore it.
void OptionsDlg::Apply()
{
	Lumivane::wxLVEngine &engine = TheEngine();
	OptionSettings &options = Options();
	ActiveShapeColor() = activeColour_->GetColour();
	InactiveShapeColor() = inactiveColour_->GetColour();
	options.matchingThreshold = matchingThreshold_->GetValue();
	Write(enhanceMask_,
		[&] { engine.SetParameter<bool>(LV_ENGINE_PARAMETER_ENHANCE_MASK, enhanceMask_->GetValue()); });
	Write(useTracking_,
		[&] { engine.SetParameter<bool>(LV_ENGINE_PARAMETER_USE_TRACKING, useTracking_->GetValue()); });
	Write(recSpeed_, [&] { WriteSelected(recSpeed_, LV_ENGINE_PARAMETER_REC_SPEED); });
	Write(transformType_, [&] { WriteSelected(transformType_, LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE); });
	Write(lrnMode_, [&] { WriteSelected(lrnMode_, LV_ENGINE_PARAMETER_LRN_MODE); });
	Write(lrnFeatureType_, [&] { WriteSelected(lrnFeatureType_, LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE); });
	Write(lrnShapeScalingLevel_, [&] {
		engine.SetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL, lrnShapeScalingLevel_->GetValue());
	});
	Write(lrnRescale_,
		[&] { WriteRescale(lrnRescale_, options.lrnRescaleText, LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR); });
	Write(recFeatureType_, [&] { WriteSelected(recFeatureType_, LV_ENGINE_PARAMETER_REC_FEATURE_TYPE); });
	Write(recShapeScalingLevel_, [&] {
		engine.SetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL, recShapeScalingLevel_->GetValue());
	});
	Write(recRescale_,
		[&] { WriteRescale(recRescale_, options.recRescaleText, LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR); });
	const bool allCores = allCores_->GetValue();
	// Both controls set the same parameter, so a refusal names the one that supplied the value.
	// The cast gives the two branches a common pointer type.
	Write(allCores ? static_cast<wxWindow *>(allCores_) : cores_,
		[&] { engine.SetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS, allCores ? -1 : cores_->GetValue()); });
}

// A rescale factor the engine takes but cannot work with (it would fail
// every frame) is refused before anything is applied, naming its field.
bool OptionsDlg::RescaleFactorsUsable()
{
	for (wxTextCtrl *pField : {lrnRescale_, recRescale_})
	{
		// A text that is no number leaves the factor as it was.
		double value = 0;
		// Reads the field directly, so the settings stay untouched if the check fails. An entry of
		// 0 is stopped here, while 0.01 and 5 pass.
		if (!pField->GetValue().ToDouble(&value) || IsUsableRescaleFactor(value)) continue;
		wxMessageBox(wxString::Format(wxS("%s must be a number from %g to %g."), names_.at(pField), MinRescaleFactor,
						 MaxRescaleFactor),
			wxS("Message"), wxOK | wxCENTRE, this);
		pField->SetFocus();
		pField->SelectAll();
		return false;
	}
	return true;
}

// A value the engine refuses must not leave a handler: under the modal loop
// the toolkit would end the loop with it.  It is shown, the options are put
// back as they were before OK, and the dialog stays open for another value.
void OptionsDlg::OnOk(wxCommandEvent &)
{
	if (!RescaleFactorsUsable()) return;
	const bool applied = LVSampleApp::RunGuarded([this]
	{
		// Must be made before Apply, which changes the colours and the threshold before its first
		// engine call.
		const OptionsSnapshot before;
		try
		{
			Apply();
		}
		catch (wxNException *pException)
		{
			// Holds the exception while Restore runs, since Restore can throw too and the pointer
			// would then be lost. It is released only to be thrown on.
			std::unique_ptr<wxNException> refused(pException);
			before.Restore();
			throw refused.release();
		}
		catch (...)
		{
			before.Restore();
			throw;
		}
	});
	if (!applied) return;
	// EndDialog only hides a dialog that is not modal, so the return code is set separately for
	// that case.
	SetReturnCode(wxID_OK);
	EndDialog(wxID_OK);
}

void OptionsDlg::OnReset(wxCommandEvent &)
{
	LVSampleApp::RunGuarded([this]
	{
		ActiveShapeColor() = ActiveShapeColorDefault();
		InactiveShapeColor() = InactiveShapeColorDefault();
		Options().matchingThreshold = Options().matchingThresholdDefault;
		ResetEngineOptions();
		// Runs after the writes because it reads the engine and the settings back into the
		// controls.
		Fill();
	});
}

void OptionsDlg::OnClose(wxCloseEvent &)
{
	// Ends the modal loop first, so that the caller of ShowModal gets wxID_CANCEL. Destroy then
	// queues the dialog for deletion instead of deleting it inside its own handler.
	if (IsModal()) EndModal(wxID_CANCEL);
	Destroy();
}

}
