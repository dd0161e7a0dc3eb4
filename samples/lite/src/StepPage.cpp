/*
 * Maps each step of the wizard to the function that makes its page, and holds the plain page that
 * shows just a step's buttons. ProgramPages first gives every slot the plain page, then puts the
 * steps' own pages over it. The plain page takes its labels and target from stepButtons and
 * reaches the wizard through theWizard when a button is clicked.
 */
#include "StepPage.h"
#include "CameraPages.h"
#include "CameraSelectPage.h"
#include "ExplainPages.h"
#include "LearnPages.h"
#include "LiteGlobals.h"
#include "RecognitionPage.h"
#include "WelcomePage.h"
#include "MainFrameImpl.h"
#include <wx/button.h>
#include <wx/sizer.h>

namespace Tessivar::Samples
{

namespace
{

// The buttons of a step: the label that moves on and its target, and the
// label that closes the wizard; NULL where the step has none.
struct StepButtons
{
	const wxChar *next;
	int target;
	const wxChar *close;
};

// Indexed by step. Steps 4, 6 and 8 have no buttons, so their target 0 is not used; step 9 leads
// back to 8.
constexpr StepButtons stepButtons[StepCount] = {
	{wxS("&Next"), 1, wxS("&Cancel")},
	{wxS("&Next"), 2, wxS("&Cancel")},
	{wxS("&Next"), 3, wxS("&Cancel")},
	{wxS("&Next"), 4, wxS("&Cancel")},
	{nullptr, 0, nullptr},
	{wxS("&Next"), 6, wxS("&Cancel")},
	{nullptr, 0, nullptr},
	{wxS("&Next"), 8, wxS("&Cancel")},
	{nullptr, 0, nullptr},
	{wxS("&Learn another"), 8, wxS("&Exit")},
};

}

// The step indexes WizardSteps and stepButtons unchecked, so it must be from 0 to below StepCount.
StepPage::StepPage(wxWindow *parent, int step)
	: wxPanel(parent, wxID_ANY, wxDefaultPosition, WizardSteps[step].pageSize, wxTAB_TRAVERSAL)
{
	const StepButtons &buttons = stepButtons[step];
	auto *sizer = new wxBoxSizer(wxVERTICAL);
	// The two stretch spacers take up the free room, which keeps the buttons at the bottom right.
	sizer->AddStretchSpacer();
	auto *row = new wxBoxSizer(wxHORIZONTAL);
	row->AddStretchSpacer();
	if (buttons.next)
	{
		auto *next = new wxButton(this, wxID_ANY, buttons.next);
		// The target is copied into the handler, which runs long after the constructor's locals
		// are gone.
		next->Bind(wxEVT_BUTTON, [target = buttons.target](wxCommandEvent &) { theWizard->SetStep(target); });
		row->Add(next, 0, wxALL, 5);
	}
	if (buttons.close)
	{
		auto *close = new wxButton(this, wxID_ANY, buttons.close);
		close->Bind(wxEVT_BUTTON, [](wxCommandEvent &) { theWizard->Close(); });
		row->Add(close, 0, wxALL, 5);
	}
	sizer->Add(row, 0, wxEXPAND);
	SetSizer(sizer);
}

namespace
{

// The parent window destroys the page made here; IWizardPage has a protected destructor, so the
// returned pointer cannot be used to delete it.
template <typename TPage>
PageMaker MakerOf()
{
	return [](wxWindow *parent, int) -> IWizardPage * { return new TPage(parent); };
}

}

PageMakers ProgramPages()
{
	PageMakers makers;
	// A slot that no line below replaces keeps this page, so no maker is left empty.
	for (PageMaker &maker : makers) maker = [](wxWindow *parent, int step) { return new StepPage(parent, step); };
	makers[0] = [](wxWindow *parent, int) { return new WelcomePageImpl(parent); };
	makers[1] = [](wxWindow *parent, int) { return new CameraSelectPageImpl(parent); };
	makers[2] = MakerOf<CameraSetupPageImpl>();
	makers[3] = MakerOf<FixateCameraPageImpl>();
	makers[4] = [](wxWindow *parent, int) { return new LearnBackgroundPageImpl(parent); };
	makers[5] = MakerOf<ExplainHandLearningPageImpl>();
	makers[6] = [](wxWindow *parent, int) { return new LearnHandPageImpl(parent); };
	makers[7] = MakerOf<ExplainObjectLearningPageImpl>();
	makers[8] = [](wxWindow *parent, int) { return new LearnObjectPageImpl(parent); };
	makers[9] = [](wxWindow *parent, int) { return new RecognitionPageImpl(parent); };
	return makers;
}

}
