#ifndef GUI_TEST_MAIN_H_INCLUDED
#define GUI_TEST_MAIN_H_INCLUDED

// The start and end every GUI test program shares: the toolkit starts with
// the program's own application object, as in the program (its
// construction builds the wrapper statics), on the X server that
// testing/gui-test.sh provides, and toolkit assertions, like modal dialogs
// that no test answers (UnansweredDialogs), fail the running test instead of
// opening a dialog.  Between the two, each program starts and
// stops the kit as its own start-up does.

#include <wx/app.h>
#include <wx/string.h>

namespace GuiTest
{

struct GuiTestProgram
{
	// The name the program has from its file name.
	const wxChar *szAppName;
	// After the toolkit is up, before the first test.
	void (*pStartKit)();
	// After the last test, before the toolkit goes: the kit's clean-up
	// result (0 when it went), which fails the run like a test.
	int (*pStopKit)();
};

// Runs every test of the program under its application object; the result
// is the program's exit code.
int RunGuiTests(int argc, char **argv, wxApp *pApp, const GuiTestProgram &program);

}

#endif
