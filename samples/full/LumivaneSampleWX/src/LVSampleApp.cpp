#include "LVSampleApp.h"
#include <DataDirectory.h>
#include "LVSampleFrm.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"
#include <NCore.h>
#include <wxAboutBox.h>
#include <wxExceptionDlg.h>
#include <wxLVEngine.h>
#include <wxNImages.h>
#include <wxNStatics.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/wxsqlite3.h>
#include <memory>

namespace Tessivar::Samples
{

using Gui::ShowException;
using Gui::ShowMessage;

LVSampleApp::LVSampleApp()
{
	// The toolkit titles its message and log boxes with the display name,
	// which it would otherwise make of the file name ("Lumivanesamplewx").
	SetAppDisplayName(wxS("LumivaneSampleWX"));
	wxNStaticsInit();
}

LVSampleApp::~LVSampleApp()
{
	wxNStaticsExit();
}

bool LVSampleApp::RunGuarded(const std::function<void()> &step)
{
	// The model database's failures are wxSQLite3's own exceptions.
	try
	{
		return Gui::RunGuarded(step);
	}
	catch (const wxSQLite3Exception &e)
	{
		ShowMessage(e.GetMessage());
		return false;
	}
}

bool LVSampleApp::OnInit()
{
	messageTitles_.Install();
	try
	{
		NCoreInit();
		// What the kit drops rather than returns (a camera a module leaves
		// out, and why) reaches the user on the standard error stream and,
		// for the cameras, where they are chosen.
		DeviceManager::StartCameraReports();
		Images::wxNImagesInit();
		// Failures up to here end the start-up, before anything is shown.
		DeviceManager::PlugCameraModules(cameraModules_);

		wxFileSystem::AddHandler(new wxArchiveFSHandler);
		wxImage::AddHandler(new wxJPEGHandler);

		// From here on a failure is shown and the start-up goes on, so that
		// the program still opens.  The engine comes before the settings,
		// and its option defaults before the frame loads the settings.
		RunGuarded([]
		{
			auto *pEngine = new Lumivane::wxLVEngine();
			if (theEngine != pEngine) delete theEngine;
			theEngine = pEngine;
			InitDataDirectory();
			ReadOptionDefaults();
			auto *frame = new LVSampleFrm(wxString());
			wxTheApp->SetTopWindow(frame);
			frame->Show();
			frame->Refresh();
			frame->Update();
		});
		return true;
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		ShowException(pException);
		return false;
	}
}

int LVSampleApp::OnExit()
{
	SaveConfiguration();
	// Wrappers that hold kit handles (the engine, the plug-in manager's)
	// are freed before this, while the kit that frees their handles is up.
	delete theEngine;
	theEngine = nullptr;
	Gui::FreeModuleCache();
	DeviceManager::FreeDevicePluginManager();
	Images::wxNImagesExit();
	DeviceManager::StopCameraReports();
	NCoreUninit(NFalse);
	return wxApp::OnExit();
}

}
