// The main of the Lite program's GUI tests: the kit and its camera modules
// as the program starts them, under the shared GUI test start (testing/gui).
#include "LVSampleApp.h"
#include <GuiTestMain.h>
#include <wxAboutBox.h>
#include <NCore.h>
#include <wxNImages.h>

namespace
{

void StartKit()
{
	Tessivar::Samples::LVSampleApp::StartKit();
}

int StopKit()
{
	Tessivar::Gui::FreeModuleCache();
	Tessivar::Images::wxNImagesExit();
	return NCoreUninit(NFalse);
}

}

int main(int argc, char **argv)
{
	return GuiTest::RunGuiTests(argc, argv, new Tessivar::Samples::LVSampleApp,
		{wxS("LumivaneSampleLiteWX"), StartKit, StopKit});
}
