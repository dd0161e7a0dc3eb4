// The main of the program's GUI tests: the kit as the program's start-up
// brings it up, under the shared GUI test start (testing/gui).
#include "LVSampleApp.h"
#include <GuiTestMain.h>
#include <NCore.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <wxNCameras.h>
#include <wxAboutBox.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>

namespace
{

void StartKit()
{
	NCoreInit();
	Tessivar::DeviceManager::StartCameraReports();
	// The camera modules once for the process, as the program's start-up
	// plugs them; the media types first, as the devices' own tests do.
	NVideoFormatTypeOf();
	NImageTypeOf();
	Tessivar::DeviceManager::PlugCameraModules(Tessivar::DeviceManager::KitCameraModules());
	static_cast<Tessivar::Samples::LVSampleApp *>(wxTheApp)->SetCameraModules({});
	// The help book is a zip file, as the program's start-up provides.
	wxFileSystem::AddHandler(new wxArchiveFSHandler);
}

int StopKit()
{
	Tessivar::Gui::FreeModuleCache();
	Tessivar::DeviceManager::FreeDevicePluginManager();
	Tessivar::DeviceManager::StopCameraReports();
	return NCoreUninit(NFalse);
}

}

int main(int argc, char **argv)
{
	return GuiTest::RunGuiTests(argc, argv, new Tessivar::Samples::LVSampleApp,
		{wxS("LumivaneSampleWX"), StartKit, StopKit});
}
