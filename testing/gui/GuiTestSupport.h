#ifndef GUI_TEST_SUPPORT_H_INCLUDED
#define GUI_TEST_SUPPORT_H_INCLUDED

#include <KitScratchFolder.h>
#include <NPluginManager.h>
#include <WxTestSupport.h>
#include <gtest/gtest.h>
#include <wxExceptionDlg.h>
#include <wx/app.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace GuiTest
{

// A fresh directory, removed with everything in it.
using TempDir = KitTest::ScratchFolder;

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
	ScopedEnv(const char *name, const std::string &value);
	~ScopedEnv();

private:
	std::string name_;
	bool had_;
	std::string old_;
};

// Makes the working directory another for the life of the object.
class ScopedWorkingDirectory
{
public:
	explicit ScopedWorkingDirectory(const std::string &path);
	~ScopedWorkingDirectory();

private:
	std::string old_;
};

// Lets file permissions bind this thread even when it runs as root, whose
// capabilities would otherwise let it write into read-only directories.
class ScopedPermissionChecks
{
public:
	ScopedPermissionChecks();
	~ScopedPermissionChecks();

private:
	unsigned saved_[2];
};

// Collects what is logged while it lives.
class LogCapture : public wxLog
{
public:
	LogCapture();
	~LogCapture() override;
	std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
	void DoLogRecord(wxLogLevel level, const wxString &message, const wxLogRecordInfo &info) override;

private:
	wxLog *previous_;
};

// Lets the X server's input and the toolkit's events and repaints arrive.
void Settle();

// Lets queued events and then idle work run, a millisecond apart, until done()
// holds; false when it never does within a quarter of the per-test time
// limit (KitWatchdog.h; 150 s by default).  The bound is a guard against a
// hang, not a measure of speed: far above what any wait takes on a machine
// busy three times over, yet short enough that a wait that never holds
// fails with its own step's message while the test's guard, the outer
// bound, still has room for the test to end (a few such waits fit in it).
// done() is asked after the queued events and before the idle work, so a
// camera frame just shown is not consumed yet when it holds.
bool PumpUntil(const std::function<bool()> &done);

// The permission bits of a path; -1 when it does not exist.
int ModeOf(const std::string &path);
std::string ReadFile(const std::string &path);

// A started process whose standard output and error are read at the end.
struct Process
{
	int pid = -1;
	int output = -1;
};
// Answers the exception dialog with "Continue", keeping its text.
class ExpectExceptionDlg : public wxExpectModalBase<Tessivar::Gui::wxExceptionDlg, ExpectExceptionDlg>
{
public:
	explicit ExpectExceptionDlg(wxString *pText) : pText_(pText) {}

protected:
	int OnInvoked(Tessivar::Gui::wxExceptionDlg *pDialog) const override
	{
		*pText_ = pDialog->GetText();
		EXPECT_EQ(pDialog->GetSize(), wxSize(477, 346));
		EXPECT_EQ(pDialog->GetTitle(), wxTheApp->GetAppDisplayName() + wxS(" Error"));
		return Tessivar::Gui::wxExceptionDlg::ContinueCode;
	}

private:
	wxString *pText_;
};

// Whether a static text of window or its children shows text.
inline bool ShowsText(wxWindow *pWindow, const wxString &text)
{
	if (auto *pStatic = dynamic_cast<wxStaticText *>(pWindow); pStatic && pStatic->GetLabel() == text) return true;
	for (wxWindow *pChild : pWindow->GetChildren())
		if (ShowsText(pChild, text)) return true;
	return false;
}

// Answers the identifier dialog with value.
class ExpectIdentifier : public wxExpectModalBase<wxTextEntryDialog, ExpectIdentifier>
{
public:
	explicit ExpectIdentifier(const wxString &value, int id = wxID_OK) : value_(value), id_(id) {}

protected:
	int OnInvoked(wxTextEntryDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetTitle(), wxS("Enter ID"));
		EXPECT_TRUE(ShowsText(pDialog, wxS("Enter identifier for the model:")));
		EXPECT_EQ(pDialog->GetValue(), wxS("New ID"));
		pDialog->SetValue(value_);
		return id_;
	}

private:
	wxString value_;
	int id_;
};

// Answers a message box, checking its text, caption and buttons; sets
// *pAnswered, when given, once it answered: a state a wait can hold on to.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
	ExpectMessage(const wxString &message, const wxString &caption, long buttons, int id, bool *pAnswered = nullptr)
		: message_(message), caption_(caption), buttons_(buttons), id_(id), pAnswered_(pAnswered)
	{
	}

protected:
	int OnInvoked(wxMessageDialog *pDialog) const override
	{
		EXPECT_EQ(pDialog->GetMessage(), message_);
		EXPECT_EQ(pDialog->GetTitle(), caption_);
		EXPECT_EQ(pDialog->GetMessageDialogStyle() & (wxOK | wxYES_NO | wxCANCEL), buttons_);
		if (pAnswered_) *pAnswered_ = true;
		return id_;
	}

private:
	wxString message_, caption_;
	long buttons_;
	int id_;
	bool *pAnswered_;
};

// Answers a message box of caption "Message", keeping its text.
class ExpectAnyMessage : public wxExpectModalBase<wxMessageDialog, ExpectAnyMessage>
{
public:
	explicit ExpectAnyMessage(wxString *pText) : pText_(pText) {}

protected:
	int OnInvoked(wxMessageDialog *pDialog) const override
	{
		*pText_ = pDialog->GetMessage();
		EXPECT_EQ(pDialog->GetTitle(), wxS("Message"));
		return wxID_OK;
	}

private:
	wxString *pText_;
};

// Answers an information box (caption "Message", OK only) with OK, keeping
// its text; the box belongs to a window, over which it is placed.
class ExpectInformation : public wxExpectModalBase<wxMessageDialog, ExpectInformation>
{
public:
	explicit ExpectInformation(wxString *pText) : pText_(pText) {}

protected:
	int OnInvoked(wxMessageDialog *pDialog) const override
	{
		*pText_ = pDialog->GetMessage();
		EXPECT_EQ(pDialog->GetTitle(), wxS("Message"));
		EXPECT_EQ(pDialog->GetMessageDialogStyle() & (wxOK | wxYES_NO | wxCANCEL), wxOK);
		EXPECT_TRUE(pDialog->GetMessageDialogStyle() & wxICON_INFORMATION);
		EXPECT_NE(pDialog->GetParent(), nullptr);
		return wxID_OK;
	}

private:
	wxString *pText_;
};

// Answers the notice that ends a capture whose camera was unplugged: the
// camera stops capturing at once and leaves the device list a moment later,
// so the capture thread sees either the end (an information box) or the
// device gone (the exception dialog), whichever comes first.
class ExpectUnpluggedNotice : public wxExpectModalBase<wxDialog, ExpectUnpluggedNotice>
{
public:
	explicit ExpectUnpluggedNotice(wxString *pText) : pText_(pText) {}

protected:
	int OnInvoked(wxDialog *pDialog) const override
	{
		if (auto *pException = dynamic_cast<Tessivar::Gui::wxExceptionDlg *>(pDialog))
		{
			*pText_ = pException->GetText();
			return Tessivar::Gui::wxExceptionDlg::ContinueCode;
		}
		if (auto *pMessage = dynamic_cast<wxMessageDialog *>(pDialog))
		{
			*pText_ = pMessage->GetMessage();
			return wxID_OK;
		}
		ADD_FAILURE() << "an unexpected dialog was shown: " << pDialog->GetTitle();
		return wxID_CANCEL;
	}

private:
	wxString *pText_;
};

// What RunGuiTests registers beneath every test's wxTEST_DIALOG
// expectations: a modal dialog that no expectation answered would wait for a
// user who never comes, holding the test program until its time limit.  It
// fails the running test instead, naming the dialog's title and text, and
// ends the dialog at once (wxID_CANCEL) without showing it.
class UnansweredDialogs : public wxModalDialogHook
{
protected:
	int Enter(wxDialog *pDialog) override;
};

// While it lives, a modal dialog that no expectation answers shows on the
// screen, for tests that answer it as a user would: keys sent through the
// X server, or the dialog's own event loop.
class ScopedShownDialogs
{
public:
	ScopedShownDialogs();
	~ScopedShownDialogs();
	ScopedShownDialogs(const ScopedShownDialogs &) = delete;
	ScopedShownDialogs &operator=(const ScopedShownDialogs &) = delete;
};

// Fails the test when any dialog shows.
class ExpectNoDialog : public wxExpectModalBase<wxDialog, ExpectNoDialog>
{
protected:
	int OnInvoked(wxDialog *pDialog) const override
	{
		ADD_FAILURE() << "a dialog was shown: " << pDialog->GetTitle();
		return wxID_CANCEL;
	}
};

// A camera module plugged anew over a configuration file of the test's own
// (iniName, "VgxCisco.ini" say) in folder, and back over the program's own
// at the end.
class PluggedCameras
{
public:
	PluggedCameras(HNModule (*moduleOf)(), const char *iniName, const std::string &folder, const std::string &ini);
	~PluggedCameras();
	PluggedCameras(const PluggedCameras &) = delete;
	PluggedCameras &operator=(const PluggedCameras &) = delete;

private:
	void Replug(const std::u16string &directory);

	HNModule hModule_;
	HNPluginManager hManager_ = nullptr;
	std::u16string previous_;
};

// The media module over a "VgxMedia.ini" of the test's own.
class MediaCameras : public PluggedCameras
{
public:
	MediaCameras(const std::string &folder, const std::string &ini);
};

// Starts argv with the current environment, changed by set (name=value)
// and without the variables named in unset.
Process Start(const std::vector<std::string> &argv, const std::vector<std::string> &set,
	const std::vector<std::string> &unset = {});
// Waits for the process; its exit code (-1 when a signal ended it) and output.
std::pair<int, std::string> Finish(Process &process);
// Runs a command through the shell and returns its output.
std::string Capture(const std::string &command);
// The xdotool command that lists, one id a line, the visible windows of the
// process pid whose names match the regular expression pattern; with wait,
// it waits until there is one.  The test program's own windows share the
// display, and xdotool takes any one of the conditions unless told to take
// them all.
std::string WindowSearch(int pid, const std::string &pattern, bool wait = false);
// Runs sql in the sqlite3 shell on the database file; its output without
// the last line ends.  A failing run fails the test.
std::string Sqlite(const std::string &databasePath, const std::string &sql);


// Ways a model database file can be damaged, and a maker of each.
struct DamagedDatabase
{
	const char *name;
	// Writes the damaged file at path.
	void (*make)(const std::string &path);
};
void PrintTo(const DamagedDatabase &damage, std::ostream *pOut);
// 5000 random bytes; a real database with models, cut to 20,000 bytes.
extern const DamagedDatabase DamagedDatabases[2];

// Models found on a picture, for both programs' labels: how many, the
// point each label wants (all on one object, or a step apart), and the
// picture's size.
struct LabelScene
{
	int models;
	wxPoint centre;
	wxPoint step;
	wxSize picture;
};
void PrintTo(const LabelScene &scene, std::ostream *pOut);
// Each count of models on each picture (2, 3 and 8 unless told): all on
// its middle, all on its far corner, and a diagonal of objects a step
// apart.
std::vector<LabelScene> LabelScenes(const std::vector<wxSize> &pictures, const std::vector<int> &models = {2, 3, 8});
// The name and the score of model i (from 0) as the programs show them:
// "box1", "box2", ... and six-figure scores.
wxString SceneModelName(int i);
int SceneModelScore(int i);
// Each label inside the picture, none over another.
void ExpectInsideAndApart(const std::vector<wxRect> &labels, const wxRect &picture);
// Whether drawn is label or a shorter form of it: the name alone (without
// the last " (...)"), or the start of the name with an ellipsis after it.
bool IsFormOfLabel(const wxString &drawn, const wxString &label);

// A text drawn on a context, with its corner, its extent as the context
// measures it in the font it was drawn in, and its colours.
struct DrawnText
{
	wxString text;
	wxPoint corner;
	wxSize extent;
	wxColour foreground, background;
	wxRect Rect() const { return wxRect(corner, extent); }
};

// A context over a memory context that keeps every text drawn on it (and
// draws no text).
class TextRecordingDCImpl : public wxGCDCImpl
{
public:
	TextRecordingDCImpl(wxDC *owner, const wxMemoryDC &target) : wxGCDCImpl(owner, target) {}
	void DoDrawText(const wxString &text, wxCoord x, wxCoord y) override;

	std::vector<DrawnText> drawn;
};

class TextRecordingDC : public wxDC
{
public:
	explicit TextRecordingDC(const wxMemoryDC &target) : wxDC(new TextRecordingDCImpl(this, target)) {}
	explicit TextRecordingDC(TextRecordingDCImpl *pImpl) : wxDC(pImpl) {}
	const std::vector<DrawnText> &Drawn() { return static_cast<TextRecordingDCImpl &>(*GetImpl()).drawn; }
};

}

#endif
