#include "LVSampleFrm.h"
#include "LVSampleApp.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"

namespace Tessivar::Samples
{

LVSampleFrm::LVSampleFrm(const wxString &title)
	: wxFrame(nullptr, 1, title, wxDefaultPosition, wxDefaultSize,
		(wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN) | wxTAB_TRAVERSAL, wxS("frame"))
{
	Bind(wxEVT_CLOSE_WINDOW, &LVSampleFrm::OnClose, this);
	SetTitle(ProgramTitle);
	SetSize(900, 800);
	Centre();
	LVSampleApp::RunGuarded(LoadOptionSettings);
}

void LVSampleFrm::OnClose(wxCloseEvent &)
{
	LVSampleApp::RunGuarded(SaveOptionSettings);
	// Destroying the last top-level window ends the event loop.
	Destroy();
}

}
