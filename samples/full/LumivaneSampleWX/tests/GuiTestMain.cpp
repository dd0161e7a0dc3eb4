// The main of the program's GUI tests: the toolkit starts with the
// program's own application object, as in the program (its construction
// builds the wrapper statics), on the X server that testing/gui-test.sh
// provides.  Toolkit assertions fail the running test instead of opening a
// dialog.
#include "LVSampleApp.h"
#include <gtest/gtest.h>
#include <NCore.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <wxNCameras.h>
#include <wxAboutBox.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/init.h>

namespace
{

void FailOnAssert(const wxString &file, int line, const wxString &function, const wxString &condition,
	const wxString &message)
{
	ADD_FAILURE_AT(file.ToStdString().c_str(), line)
		<< "toolkit assertion in " << function << ": " << condition << " " << message;
}

}

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	wxApp::SetInstance(new Tessivar::Samples::LVSampleApp);
	if (!wxEntryStart(argc, argv)) return 1;
	wxSetAssertHandler(FailOnAssert);
	// The name the program has from its file name.
	wxTheApp->SetAppName(wxS("LumivaneSampleWX"));
	NCoreInit();
	// The camera modules once for the process, as the program's start-up
	// plugs them; the media types first, as the devices' own tests do.
	NVideoFormatTypeOf();
	NImageTypeOf();
	Tessivar::DeviceManager::PlugCameraModules(Tessivar::DeviceManager::KitCameraModules());
	static_cast<Tessivar::Samples::LVSampleApp *>(wxTheApp)->SetCameraModules({});
	// The help book is a zip file, as the program's start-up provides.
	wxFileSystem::AddHandler(new wxArchiveFSHandler);
	const int result = RUN_ALL_TESTS();
	Tessivar::Gui::FreeModuleCache();
	Tessivar::DeviceManager::FreeDevicePluginManager();
	NCoreUninit(NFalse);
	wxEntryCleanup();
	return result;
}
