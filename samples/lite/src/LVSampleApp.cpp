#include "LVSampleApp.h"
#include <wxAboutBox.h>
#include "CameraHolder.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include <DataDirectory.h>
#include <NCore.h>
#include <wxExceptionDlg.h>
#include <wxLVEngine.h>
#include <wxNCameras.h>
#include <wxNStatics.h>
#include <wx/config.h>
#include <memory>

namespace Tessivar::Samples
{

using Gui::RunGuarded;

LVSampleApp::LVSampleApp()
{
	// The toolkit titles its message and log boxes with the display name,
	// which it would otherwise make of the file name ("Lumivanesamplelitewx").
	SetAppDisplayName(wxS("LumivaneSampleLiteWX"));
	wxNStaticsInit();
	// Made with the application, so that a test's application titles its
	// boxes as the program's does.
	messageTitles_.Install();
}

LVSampleApp::~LVSampleApp()
{
	wxNStaticsExit();
}

void LVSampleApp::OpenConfiguration()
{
	InitDataDirectory();
}

void LVSampleApp::ReadEngineDefaults()
{
	DefaultSettings = Samples::ReadEngineDefaults(*theEngine);
}

void LVSampleApp::LoadSettings(SampleSettings &settings)
{
	settings = Samples::LoadSettings(*wxConfigBase::Get(), DefaultSettings);
}

void LVSampleApp::SaveSettings(const SampleSettings &settings)
{
	Samples::SaveSettings(*wxConfigBase::Get(), settings);
}

void LVSampleApp::ApplyEngineSettings()
{
	Samples::ApplyEngineSettings(*theEngine, CurrentSettings);
}

void LVSampleApp::StartKit()
{
	NCoreInit();
	// What the kit drops rather than returns (a camera a module leaves
	// out, and why) reaches the user on the standard error stream and, for
	// the cameras, on the camera step.
	DeviceManager::StartCameraReports();
	Images::wxNImagesInit();
	DeviceManager::PlugCameraModules(DeviceManager::KitCameraModules());
}

void LVSampleApp::Start()
{
	OpenConfiguration();
	auto *pEngine = new Lumivane::wxLVEngine();
	if (theEngine != pEngine) delete theEngine;
	theEngine = pEngine;
	auto *pHolder = new CameraHolder();
	if (theCameraHolder != pHolder) delete theCameraHolder;
	theCameraHolder = pHolder;
	ReadEngineDefaults();
	LoadSettings(CurrentSettings);
	ApplyEngineSettings();
	auto *frame = new MainFrameImpl();
	theWizard = frame;
	wxTheApp->SetTopWindow(frame);
	frame->Show();
	frame->Refresh(true);
	frame->Update();
	theWizard->SetStep(0);
}

void LVSampleApp::Finish()
{
	RunGuarded([] { SaveSettings(CurrentSettings); });
	SaveConfiguration();
	// Every wrapper that holds a kit handle goes while the kit is up; the
	// holder first, whose thread takes frames from the cameras.
	delete theCameraHolder;
	theCameraHolder = nullptr;
	delete theEngine;
	theEngine = nullptr;
}

bool LVSampleApp::OnInit()
{
	try
	{
		StartKit();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		Gui::ShowException(pException);
		return false;
	}
	RunGuarded(Start);
	return true;
}

int LVSampleApp::OnExit()
{
	Finish();
	// The about box's module wrappers hold kit handles.
	Gui::FreeModuleCache();
	Images::wxNImagesExit();
	DeviceManager::StopCameraReports();
	NCoreUninit(NFalse);
	return wxApp::OnExit();
}

}
