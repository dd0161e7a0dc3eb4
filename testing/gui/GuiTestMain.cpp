#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include <gtest/gtest.h>
#include <KitWatchdog.h>
#include <wx/init.h>

namespace GuiTest
{

namespace
{

void FailOnAssert(const wxString &file, int line, const wxString &function, const wxString &condition,
	const wxString &message)
{
	ADD_FAILURE_AT(file.ToStdString().c_str(), line)
		<< "toolkit assertion in " << function << ": " << condition << " " << message;
}

}

int RunGuiTests(int argc, char **argv, wxApp *pApp, const GuiTestProgram &program)
{
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	wxApp::SetInstance(pApp);
	if (!wxEntryStart(argc, argv)) return 1;
	wxSetAssertHandler(FailOnAssert);
	wxTheApp->SetAppName(program.szAppName);
	program.pStartKit();
	int result;
	{
		UnansweredDialogs unanswered;
		unanswered.Register();
		result = RUN_ALL_TESTS();
	}
	program.pStopKit();
	wxEntryCleanup();
	return result;
}

}
