// The program's start-up, settings and exit: in process through the
// application's steps, and the built program from outside.
#include "GuiTestSupport.h"
#include "CameraHolder.h"
#include "LVSampleApp.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include <LVEngine.h>
#include <NParameters.h>
#include <wxLVEngine.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace StartupCases
{

using namespace GuiTest;
using namespace Tessivar;
using namespace Tessivar::Samples;

namespace
{

const std::string configPath = "/.Kelvarith/LumivaneSampleLite/LumivaneSampleLiteWX.cfg";

// The built program, first, before the tests' own windows come and go on
// the display.
std::string SourceDir()
{
	const char *dir = getenv("KIT_SOURCE_DIR");
	return dir ? dir : "";
}

// The program's visible windows named name, one id a line.
std::string Windows(int pid, const std::string &name)
{
	return Capture(WindowSearch(pid, "^" + name + "$"));
}

// Polls until done says so; false when it never did within a minute (a
// guard against a hang, not a measure of speed).
template <typename TDone>
bool Eventually(TDone &&done)
{
	for (int i = 0; i < 1200; ++i, usleep(50000))
		if (done()) return true;
	return false;
}

// The question's window, named "Confirm exit".
std::string Question(int pid)
{
	std::istringstream lines(Windows(pid, "Confirm exit"));
	std::string line;
	std::getline(lines, line);
	return line;
}

TEST(ProgramTest, TheWizardOpensAndEndsWithTheSettingsSavedOnceTheUserConfirms)
{
	TempDir home;
	Process program = Start({LUMIVANE_SAMPLE_LITE_WX}, {"HOME=" + home.Path()});
	ASSERT_GT(program.pid, 0);
	std::string frameWindows;
	ASSERT_TRUE(Eventually([&] { return !(frameWindows = Windows(program.pid, "Lumivane Technology Sample Lite")).empty(); }));
	// What a window manager's close button does: the question comes, and
	// Return takes its default answer, Yes.
	std::istringstream lines(frameWindows);
	for (std::string window; std::getline(lines, window);)
		system(("python3 " + SourceDir() + "/testing/x11_close_window.py " + window).c_str());
	std::string question;
	ASSERT_TRUE(Eventually([&] { return !(question = Question(program.pid)).empty(); }));
	EXPECT_EQ(system(("xdotool windowfocus --sync " + question + " key Return").c_str()), 0);
	const auto [code, output] = Finish(program);
	EXPECT_EQ(code, 0) << output;
	EXPECT_EQ(ReadFile(home.Path() + configPath),
		"UseTracking=0\nEnhanceMask=0\nUseAdaptiveSeparationAlgorithm=1\nUseImageCount=0\n"
		"RecognitionSimilarityThreshold=100000\nLearnHandFramesCount=50\nLearnObjectFramesCount=50\n"
		"LearnHandSeconds=10\nLearnObjectSeconds=10\n");
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith/LumivaneSampleLite"), 0700);
}

// A fresh home for each test, started as the program starts after its
// camera modules; Finish ends it as the program's exit does.
class StartupTest : public ::testing::Test
{
protected:
	StartupTest() : home_("HOME", home.Path()) {}

	void TearDown() override
	{
		if (auto *frame = dynamic_cast<MainFrameImpl *>(theWizard))
		{
			frame->Destroy();
			theWizard = nullptr;
		}
		wxTheApp->ProcessIdle();
		if (!finished_) LVSampleApp::Finish();
	}

	static MainFrameImpl *Frame() { return dynamic_cast<MainFrameImpl *>(theWizard); }

	static NBool EngineFlag(NUInt32 id)
	{
		NBool value = NFalse;
		theEngine->GetParameter(id, nptBoolean, &value, sizeof value);
		return value;
	}

	static void ClickCancel()
	{
		auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByLabel(wxS("&Cancel"), Frame()));
		ASSERT_NE(button, nullptr);
		wxCommandEvent click(wxEVT_BUTTON, button->GetId());
		click.SetEventObject(button);
		button->ProcessWindowEvent(click);
	}

	// Closes the frame with Yes and ends the program's objects.
	void Exit()
	{
		MainFrameImpl *frame = Frame();
		wxTEST_DIALOG(ClickCancel(), wxExpectModal<wxMessageDialog>(wxYES));
		theWizard = nullptr;
		EXPECT_TRUE(wxPendingDelete.Member(frame));
		wxTheApp->ProcessIdle();
		LVSampleApp::Finish();
		finished_ = true;
	}

	TempDir home;
	bool finished_ = false;

private:
	ScopedEnv home_;
};

TEST_F(StartupTest, AFirstRunShowsTheWelcomeStepAndSavesTheNineDefaultsAtExit)
{
	LVSampleApp::Start();
	MainFrameImpl *frame = Frame();
	ASSERT_NE(frame, nullptr);
	EXPECT_EQ(frame->GetTitle(), wxS("Lumivane Technology Sample Lite"));
	EXPECT_TRUE(frame->IsShown());
	EXPECT_NE(frame->GetStepsHtml().find(wxS("<li><b>Welcome</b>\n")), wxString::npos);
	EXPECT_EQ(frame->GetTitleLine(), wxS("Introduction"));
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_ADAPTING_SEP), NTrue);
	ASSERT_NE(theCameraHolder, nullptr);

	// "No" keeps the page: nothing is left or entered.
	IWizardPage *page = frame->GetCurrentPage();
	wxTEST_DIALOG(ClickCancel(), wxExpectModal<wxMessageDialog>(wxNO).Describe("Are you sure you want to exit ?"));
	EXPECT_EQ(frame->GetCurrentPage(), page);
	EXPECT_FALSE(wxPendingDelete.Member(frame));
	EXPECT_EQ(ReadFile(home.Path() + configPath), "");

	Exit();
	EXPECT_EQ(ReadFile(home.Path() + configPath),
		"UseTracking=0\nEnhanceMask=0\nUseAdaptiveSeparationAlgorithm=1\nUseImageCount=0\n"
		"RecognitionSimilarityThreshold=100000\nLearnHandFramesCount=50\nLearnObjectFramesCount=50\n"
		"LearnHandSeconds=10\nLearnObjectSeconds=10\n");
}

// The data folder belongs to another user: the exit names the file that
// keeps the settings, why it cannot be written and what to do, once; the
// toolkit's own words, which name no file, are not shown.
TEST_F(StartupTest, SettingsThisUserCannotWriteAreNamedAtExit)
{
	LVSampleApp::Start();
	ASSERT_NE(Frame(), nullptr);
	const std::string directory = home.Path() + "/.Kelvarith/LumivaneSampleLite";
	ASSERT_EQ(chmod(directory.c_str(), 0500), 0);
	LogCapture log;
	{
		ScopedPermissionChecks permissions;
		Exit();
	}
	chmod(directory.c_str(), 0700);
	ASSERT_EQ(log.records.size(), 1u);
	EXPECT_EQ(log.records[0].first, wxLOG_Error);
	EXPECT_EQ(log.records[0].second, wxString("Failed to save settings to " + home.Path() + configPath + ": its "
		"folder " + directory + " cannot be written: Permission denied. The settings of this session are not kept. "
		"Give this user permission to write the file and its folder, or run the program as the user who owns them."));
	EXPECT_EQ(ModeOf(home.Path() + configPath), -1);
}

TEST_F(StartupTest, StoredValuesReachTheEngineAndAreWrittenBackInTheirForm)
{
	ASSERT_TRUE(wxFileName::Mkdir(home.Path() + "/.Kelvarith/LumivaneSampleLite", 0700, wxPATH_MKDIR_FULL));
	std::ofstream(home.Path() + configPath) << "UseTracking=5\nRecognitionSimilarityThreshold=0\n"
											   "LearnHandSeconds=soon\nLearnObjectSeconds=99999999999\n"
											   "LearnHandFramesCount=-3\nUseAdaptiveSeparationAlgorithm=0\n";
	LVSampleApp::Start();
	ASSERT_NE(Frame(), nullptr);
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_USE_TRACKING), NTrue);
	EXPECT_EQ(EngineFlag(LV_ENGINE_PARAMETER_ADAPTING_SEP), NFalse);
	double threshold = -1;
	theEngine->GetParameter(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, &threshold, sizeof threshold);
	EXPECT_EQ(threshold, 0.0);
	// Not an integer, or not one that fits: the default.
	EXPECT_EQ(CurrentSettings.LearnHandSeconds, 10);
	EXPECT_EQ(CurrentSettings.LearnObjectSeconds, 10);
	EXPECT_EQ(CurrentSettings.LearnHandFramesCount, -3);
	Exit();
	EXPECT_EQ(ReadFile(home.Path() + configPath),
		"UseTracking=1\nRecognitionSimilarityThreshold=0\nLearnHandSeconds=10\nLearnObjectSeconds=10\n"
		"LearnHandFramesCount=-3\nUseAdaptiveSeparationAlgorithm=0\nEnhanceMask=0\nUseImageCount=0\n"
		"LearnObjectFramesCount=50\n");
}

TEST_F(StartupTest, TheEngineWritesFollowTheSettingsAndAFailingWriteThrows)
{
	finished_ = true;
	Lumivane::wxLVEngine engine;
	SampleSettings settings = ReadEngineDefaults(engine);
	EXPECT_FALSE(settings.UseTracking);
	EXPECT_FALSE(settings.EnhanceMask);
	EXPECT_EQ(settings.RecognitionSimilarityThreshold, 100000);
	settings.EnhanceMask = true;
	settings.UseAdaptiveSeparationAlgorithm = false;
	settings.RecognitionSimilarityThreshold = 1234;
	ApplyEngineSettings(engine, settings);
	const SampleSettings read = ReadEngineDefaults(engine);
	EXPECT_TRUE(read.EnhanceMask);
	EXPECT_EQ(read.RecognitionSimilarityThreshold, 1234);
	// An object without the engine's parameters: the first write throws.
	wxNType notAnEngine(NTypeTypeOf());
	const WxTest::ExceptionPtr thrown = WxTest::Catch([&] { ApplyEngineSettings(notAnEngine, settings); });
	ASSERT_TRUE(thrown);
	EXPECT_LT(thrown->GetCode(), 0);
}


}

} // namespace StartupCases
