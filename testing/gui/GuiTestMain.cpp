/*
 * Runs a program's GoogleTest suite between starting and stopping wxWidgets and the kit. The kit
 * starts once the toolkit is up and stops before the toolkit goes. The exit code is nonzero when a
 * test, the kit's stop or a late toolkit assertion fails.
 */
#include "GuiTestMain.h"
#include "GuiTestSupport.h"
#include <gtest/gtest.h>
#include <KitWatchdog.h>
#include <cstdio>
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
		// The hook unregisters itself when this scope ends, before the kit stops and the toolkit
		// goes.
		UnansweredDialogs unanswered;
		unanswered.Register();
		result = RUN_ALL_TESTS();
	}
	const int stopped = program.pStopKit();
	wxEntryCleanup();
	// What fails after the last test (the kit's clean-up, a toolkit
	// assertion while the toolkit goes) fails the run too.
	if (stopped != 0)
	{
		std::fprintf(stderr, "the kit's clean-up after the tests failed with %d\n", stopped);
		result = 1;
	}
	if (::testing::UnitTest::GetInstance()->Failed()) result = 1;
	return result;
}

}
