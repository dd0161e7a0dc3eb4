#ifndef STEP_PAGE_H_INCLUDED
#define STEP_PAGE_H_INCLUDED

// The page of a step whose own page the program does not have yet: the
// step's buttons, which move the wizard as the step's page will.

#include "Wizard.h"
#include <wx/panel.h>

namespace Tessivar::Samples
{

class StepPage : public wxPanel, public IWizardPage
{
public:
	StepPage(wxWindow *parent, int step);

	void Enter() override {}
	void Leave() override {}
};

}

#endif
