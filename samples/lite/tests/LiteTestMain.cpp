// The main of the Lite program's GUI tests: the toolkit starts with the
// program's application object (its construction builds the wrapper
// statics), and the kit with its camera modules as the program starts them,
// on the X server that testing/gui-test.sh provides.  Toolkit assertions
// fail the running test.
#include "LVSampleApp.h"
#include <wxAboutBox.h>
#include <gtest/gtest.h>
#include <NCore.h>
#include <wxNImages.h>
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
	wxTheApp->SetAppName(wxS("LumivaneSampleLiteWX"));
	Tessivar::Samples::LVSampleApp::StartKit();
	const int result = RUN_ALL_TESTS();
	Tessivar::Gui::FreeModuleCache();
	Tessivar::Images::wxNImagesExit();
	NCoreUninit(NFalse);
	wxEntryCleanup();
	return result;
}
