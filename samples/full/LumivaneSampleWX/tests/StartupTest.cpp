#include "DataDirectory.h"
#include "GuiTestSupport.h"
#include "LVSampleApp.h"
#include "LVSampleFrm.h"
#include "OptionSettings.h"
#include "SampleGlobals.h"
#include <wxLVEngine.h>
#include <wxNImages.h>
#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wxExceptionDlg.h>
#include <wxSampleException.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/testing.h>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace StartupCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;

namespace
{

class StartupTest : public ::testing::Test
{
protected:
	void TearDown() override { delete wxConfigBase::Set(nullptr); }

	TempDir home_;
	ScopedEnv homeVariable_{"HOME", home_.Path()};
};

TEST_F(StartupTest, DataDirectoryIsMadePrivateUnderHome)
{
	InitDataDirectory();
	const std::string company = home_.Path() + "/.Kelvarith", directory = company + "/LumivaneSample";
	EXPECT_EQ(GetDataDirectory(), wxString(directory));
	EXPECT_EQ(ModeOf(company), 0700);
	EXPECT_EQ(ModeOf(directory), 0700);

	// The settings live there, in a file named after the whole program name.
	wxConfigBase::Get()->Write(wxS("ShowHowToHelp"), false);
	delete wxConfigBase::Set(nullptr);
	EXPECT_EQ(ReadFile(directory + "/LumivaneSampleWX.cfg"), "ShowHowToHelp=0\n");
}

TEST_F(StartupTest, ExistingDataDirectoryIsUsedUnchanged)
{
	const std::string directory = home_.Path() + "/.Kelvarith/LumivaneSample";
	ASSERT_EQ(mkdir((home_.Path() + "/.Kelvarith").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(directory.c_str(), 0750), 0);
	chmod(directory.c_str(), 0750);
	InitDataDirectory();
	EXPECT_EQ(GetDataDirectory(), wxString(directory));
	EXPECT_EQ(ModeOf(directory), 0750);
}

TEST_F(StartupTest, ReadOnlyHomeFallsBackToTheWorkingDirectoryWithOneWarning)
{
	TempDir working;
	ScopedWorkingDirectory cwd(working.Path());
	ASSERT_EQ(chmod(home_.Path().c_str(), 0500), 0);
	LogCapture log;
	{
		ScopedPermissionChecks permissions;
		InitDataDirectory();
	}
	ASSERT_EQ(log.records.size(), 1u);
	EXPECT_EQ(log.records[0].first, wxLOG_Warning);
	EXPECT_EQ(log.records[0].second, wxString("Failed to create data directory: " + home_.Path() +
		"/.Kelvarith. Configuration and database will be saved to working directory."));
	EXPECT_EQ(GetDataDirectory(), wxString(working.Path()));
	EXPECT_EQ(ModeOf(home_.Path() + "/.Kelvarith"), -1);

	wxConfigBase::Get()->Write(wxS("MatchingThreshold"), 30);
	delete wxConfigBase::Set(nullptr);
	EXPECT_EQ(ReadFile(working.Path() + "/LumivaneSampleWX.cfg"), "MatchingThreshold=30\n");
}

TEST_F(StartupTest, GuardShowsFailuresAndGoesOn)
{
	wxString shown;
	bool after = false;
	wxTEST_DIALOG(
		{
			LVSampleApp::RunGuarded([] { throw new wxSampleException(wxS("Failed to load video")); });
			after = true;
		},
		ExpectExceptionDlg(&shown));
	EXPECT_TRUE(after);
	EXPECT_EQ(shown, wxS("wxNException: Failed to load video"));

	wxTEST_DIALOG(LVSampleApp::RunGuarded([] { throw std::runtime_error("disk full"); }),
		ExpectExceptionDlg(&shown));
	EXPECT_EQ(shown, wxS("disk full"));
}

// How the start-up's message about a database file at path that could not
// be used begins: what it means to the user and the file, then SQLite's
// reason.
wxString StartupDatabaseMessage(const std::string &path)
{
	return wxS("The model database could not be opened, so models cannot be saved, removed or cleared.\n\nFile: ") +
		wxString(path) + wxS("\nReason: failed to load database: ");
}

// The main frame made as the start-up makes it, over the data directory
// of the moment, and its message about the database.
void OpenFrame(wxString *pShown)
{
	Images::wxNImagesInit();
	theEngine = new Lumivane::wxLVEngine();
	ReadOptionDefaults();
	LVSampleFrm *pFrame = nullptr;
	wxTEST_DIALOG(pFrame = new LVSampleFrm(wxString()), ExpectAnyMessage(pShown));
	ASSERT_NE(pFrame, nullptr);
	pFrame->Show();
	EXPECT_TRUE(pFrame->IsShown());
	EXPECT_EQ(pFrame->GetModelList()->GetCount(), 0u);
	// Saving a model later fails without touching the file, and the
	// failure is shown like any other.
	wxString saving;
	bool saved = true;
	wxTEST_DIALOG(saved = LVSampleApp::RunGuarded([&] { pFrame->GetDatabase().Insert(wxS("cup"), "model", 5); }),
		ExpectExceptionDlg(&saving));
	EXPECT_FALSE(saved);
	EXPECT_FALSE(saving.empty());
	EXPECT_EQ(pFrame->GetDatabase().GetCount(), 0);
	pFrame->Destroy();
	wxTheApp->ProcessIdle();
	delete theEngine;
	theEngine = nullptr;
	Images::wxNImagesExit();
}

TEST_F(StartupTest, DamagedDatabaseIsReportedAndLeftAsItIs)
{
	for (const DamagedDatabase &damage : DamagedDatabases)
	{
		SCOPED_TRACE(damage.name);
		InitDataDirectory();
		const std::string path = std::string(GetDataDirectory().utf8_str()) + "/Lumivane.db";
		damage.make(path);
		const std::string copy = home_.Path() + "/before.db";
		std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
		wxString shown;
		OpenFrame(&shown);
		// The plain words first, SQLite's own as the reason, then what to do.
		EXPECT_TRUE(shown.StartsWith(StartupDatabaseMessage(path))) << shown;
		EXPECT_GT(shown.find(wxS("\n"), StartupDatabaseMessage(path).length()),
			StartupDatabaseMessage(path).length()) << shown;
		EXPECT_TRUE(shown.EndsWith(wxS("start the program again: it will create a new, empty database."))) << shown;
		// SQLite's reason once, as SQLite itself gives it to Python.
		const wxString reason = shown.Mid(StartupDatabaseMessage(path).length()).BeforeFirst(wxS('\n'));
		EXPECT_EQ(reason, wxString::FromUTF8(Capture("python3 -c \"import sqlite3, sys\ntry:\n sqlite3.connect(sys.argv[1])"
			".execute('SELECT * FROM Templates').fetchall()\nexcept sqlite3.DatabaseError as e:\n print(e)\" " + copy)));
		// Not a byte changed, and no journal left beside it.
		EXPECT_EQ(Capture("cmp " + copy + " " + path + " && echo same"), "same");
		EXPECT_EQ(Capture("ls -d " + path + "*"), path);
		std::remove(path.c_str());
		delete wxConfigBase::Set(nullptr);
	}
}

TEST_F(StartupTest, UnwritableHomeAndWorkingDirectoryStillOpenTheFrame)
{
	TempDir working;
	ScopedWorkingDirectory cwd(working.Path());
	ASSERT_EQ(chmod(home_.Path().c_str(), 0500), 0);
	ASSERT_EQ(chmod(working.Path().c_str(), 0500), 0);
	LogCapture log;
	wxString shown;
	{
		ScopedPermissionChecks permissions;
		InitDataDirectory();
		OpenFrame(&shown);
	}
	EXPECT_TRUE(shown.StartsWith(StartupDatabaseMessage(working.Path() + "/Lumivane.db"))) << shown;
	// There is no file to move: the folder is what this user cannot write.
	EXPECT_TRUE(shown.EndsWith(wxS("\nReason: its folder ") + wxString(working.Path()) + wxS(" cannot be written: "
		"Permission denied\n\nGive this user permission to write the file and its folder, or run the program as the "
		"user who owns them. Then start the program again: it will create a new, empty database."))) << shown;
	EXPECT_EQ(ModeOf(working.Path() + "/Lumivane.db"), -1);
	// The settings cannot be saved either; the toolkit's complaint goes to
	// the log captured here.
	delete wxConfigBase::Set(nullptr);
	chmod(working.Path().c_str(), 0700);
}

TEST_F(StartupTest, StartShowsTheMainFrameAndExitSavesTheSettings)
{
	LVSampleApp &app = static_cast<LVSampleApp &>(*wxTheApp);
	ASSERT_TRUE(app.OnInit());
	auto *pFrame = wxDynamicCast(app.GetTopWindow(), wxFrame);
	ASSERT_TRUE(pFrame);
	EXPECT_EQ(pFrame->GetTitle(), wxS("Lumivane 3.0 Technology Algorithm Demo"));
	EXPECT_TRUE(pFrame->IsShown());
	EXPECT_EQ(pFrame->GetSize(), wxSize(900, 800));
	const std::string directory = home_.Path() + "/.Kelvarith/LumivaneSample";
	EXPECT_EQ(GetDataDirectory(), wxString(directory));

	wxConfigBase::Get()->Write(wxS("ShowHowToHelp"), true);
	EXPECT_TRUE(pFrame->Close());
	app.ProcessIdle(); // destroys the closed frame
	EXPECT_EQ(app.GetTopWindow(), nullptr);
	app.OnExit();
	// The frame saved the options after the key written before it closed.
	const std::string saved = ReadFile(directory + "/LumivaneSampleWX.cfg");
	EXPECT_EQ(saved.rfind("ShowHowToHelp=1\nActiveShapeColor=green\nInactiveShapeColor=yellow\n", 0), 0u) << saved;
	EXPECT_NE(saved.find("\nRecSpeed=256\n"), std::string::npos) << saved;
}


// The data folder belongs to another user: the exit names the file that
// keeps the settings, why it cannot be written and what to do, once; the
// toolkit's own words, which name no file, are not shown.
TEST_F(StartupTest, SettingsThisUserCannotWriteAreNamedAtExit)
{
	LVSampleApp &app = static_cast<LVSampleApp &>(*wxTheApp);
	ASSERT_TRUE(app.OnInit());
	auto *pFrame = wxDynamicCast(app.GetTopWindow(), wxFrame);
	ASSERT_TRUE(pFrame);
	EXPECT_TRUE(pFrame->Close());
	app.ProcessIdle();
	const std::string directory = home_.Path() + "/.Kelvarith/LumivaneSample";
	ASSERT_EQ(chmod(directory.c_str(), 0500), 0);
	LogCapture log;
	{
		ScopedPermissionChecks permissions;
		app.OnExit();
	}
	chmod(directory.c_str(), 0700);
	ASSERT_EQ(log.records.size(), 1u);
	EXPECT_EQ(log.records[0].first, wxLOG_Error);
	EXPECT_EQ(log.records[0].second, wxString("Failed to save settings to " + directory + "/LumivaneSampleWX.cfg: its "
		"folder " + directory + " cannot be written: Permission denied. The settings of this session are not kept. "
		"Give this user permission to write the file and its folder, or run the program as the user who owns them."));
	EXPECT_EQ(ModeOf(directory + "/LumivaneSampleWX.cfg"), -1);
}
}

} // namespace StartupCases
