// The built program and the run script, driven from outside.
#include "GuiTestSupport.h"
#include <stdlib.h>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <unistd.h>

namespace ProgramCases
{

using namespace GuiTest;

namespace
{

// The main window's name, as xdotool matches it.
const std::string MainWindowName = "^Lumivane 3\\.0 Technology Algorithm Demo$";

std::string SourceDir()
{
	const char *dir = getenv("KIT_SOURCE_DIR");
	return dir ? dir : "";
}

// Starts the program with home as HOME and waits for its window.
std::string StartProgram(const TempDir &home, Process *pProgram)
{
	*pProgram = Start({LUMIVANE_SAMPLE_WX}, {"HOME=" + home.Path()});
	if (pProgram->pid <= 0) return std::string();
	return Capture(WindowSearch(pProgram->pid, MainWindowName, true));
}

// The text of a message box as a user copies it: the message's label takes
// the focus (Tab), is selected whole and copied, and keeps the focus; then
// the clipboard is read as a program pasting it would.  Empty when nothing
// was copied.
std::string CopiedText(const std::string &box)
{
	if (system(("xdotool windowfocus --sync " + box + " key Tab key ctrl+a key ctrl+c").c_str()) != 0) return "";
	// Copied once the program owns the clipboard and hands the text out.
	std::string text;
	for (int attempt = 0; attempt < 100 && text.empty(); ++attempt)
	{
		text = Capture("python3 " + SourceDir() + "/testing/x11_clipboard.py 2>/dev/null");
		if (text.empty()) Capture("sleep 0.1");
	}
	return text;
}

// The mean grey level (0 black to 1 white) of a rectangle of the window.
double MeanGrey(const std::string &shot, const std::string &geometry)
{
	return std::stod(Capture("convert " + shot + " -crop " + geometry + " -colorspace gray -format '%[fx:mean]' info:"));
}

TEST(ProgramTest, WindowAppearsAndClosingItEndsTheProgram)
{
	TempDir home;
	Process program;
	const std::string window = StartProgram(home, &program);
	ASSERT_FALSE(window.empty());
	EXPECT_EQ(Capture("xdotool getwindowname " + window), "Lumivane 3.0 Technology Algorithm Demo");
	// What is on the screen: ImageMagick's grab of the window.
	const std::string shot = home.Path() + "/window.png";
	EXPECT_EQ(system(("import -window " + window + " " + shot).c_str()), 0);
	EXPECT_EQ(Capture("identify -format %wx%h " + shot), "900x800");

	// What a window manager's close button does.
	EXPECT_EQ(system(("python3 " + SourceDir() + "/testing/x11_close_window.py " + window).c_str()), 0);
	const auto [code, output] = Finish(program);
	EXPECT_EQ(code, 0) << output;
	// No toolkit warning: none updates a window before it exists.
	for (const char *warning : {"Gdk-CRITICAL", "CRITICAL **", "WARNING **"})
		EXPECT_EQ(output.find(warning), std::string::npos) << output;
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith"), 0700);
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith/LumivaneSample"), 0700);
}

// The help pane sits below the view, whose background is black: the same
// strip of the window is the white help page or the black view.
TEST(ProgramTest, HelpPaneFollowsTheSettingAndAltFXCloses)
{
	for (const bool showHelp : {true, false})
	{
		TempDir home;
		const std::string directory = home.Path() + "/.Kelvarith/LumivaneSample";
		ASSERT_EQ(system(("mkdir -p -m 700 " + directory).c_str()), 0);
		if (!showHelp) std::ofstream(directory + "/LumivaneSampleWX.cfg") << "ShowHowToHelp=0\n";
		Process program;
		const std::string window = StartProgram(home, &program);
		ASSERT_FALSE(window.empty());
		// Grabs until the toolkit has painted the window (its toolbars are
		// light) and the strip: the help page, or the black view.  On a busy
		// machine the toolbars come well before the view's first paint.
		const std::string shot = home.Path() + "/window.png";
		double grey = 0;
		for (int attempt = 0; attempt < 100; ++attempt)
		{
			ASSERT_EQ(system(("import -window " + window + " " + shot).c_str()), 0);
			grey = MeanGrey(shot, "400x100+250+620");
			if (MeanGrey(shot, "200x20+20+35") > 0.5 && (showHelp ? grey > 0.7 : grey < 0.1)) break;
			Capture("sleep 0.2");
		}
		if (showHelp)
			EXPECT_GT(grey, 0.7) << "no help page";
		else
			EXPECT_LT(grey, 0.1) << "help pane shown";

		// The keyboard's way out: the File menu, then its Exit item.
		EXPECT_EQ(system(("xdotool windowfocus --sync " + window + " key alt+f").c_str()), 0);
		Capture("sleep 0.5");
		EXPECT_EQ(system("xdotool key x"), 0);
		const auto [code, output] = Finish(program);
		EXPECT_EQ(code, 0) << output;
		// Closing keeps the pane's state for the next start.
		EXPECT_NE(ReadFile(directory + "/LumivaneSampleWX.cfg").find(showHelp ? "ShowHowToHelp=1" : "ShowHowToHelp=0"),
			std::string::npos);
	}
}

// The toolkit titles its own message boxes with the program's name: here
// the warning about a data directory that cannot be made, shown at start.
TEST(ProgramTest, ToolkitMessagesAreTitledWithTheProgramName)
{
	TempDir working;
	// A home that is a file: nothing can be made in it, not even by root.
	const std::string home = working.Path() + "/home";
	std::ofstream(home) << "";
	// The settings and the database fall back to the working directory.
	Process program = Start({"/bin/sh", "-c", "cd '" + working.Path() + "' && exec '" LUMIVANE_SAMPLE_WX "'"},
		{"HOME=" + home});
	ASSERT_GT(program.pid, 0);
	const std::string box = Capture("timeout 120 " + WindowSearch(program.pid, " Warning$", true));
	ASSERT_FALSE(box.empty());
	EXPECT_EQ(Capture("xdotool getwindowname " + box), "LumivaneSampleWX Warning");

	const std::string close = "python3 " + SourceDir() + "/testing/x11_close_window.py ";
	EXPECT_EQ(system((close + box).c_str()), 0);
	for (int i = 0; i < 600 && !Capture(WindowSearch(program.pid, " Warning$")).empty(); ++i) Capture("sleep 0.1");
	const std::string window = Capture("timeout 120 " + WindowSearch(program.pid, MainWindowName, true));
	ASSERT_FALSE(window.empty());
	EXPECT_EQ(system((close + window).c_str()), 0);
	const auto [code, output] = Finish(program);
	EXPECT_EQ(code, 0) << output;
	EXPECT_NE(ReadFile(working.Path() + "/LumivaneSampleWX.cfg").find("ShowHowToHelp"), std::string::npos);
}

// A file that is no database or a damaged one: the program tells which
// and opens its window, and the file stays as it was.
// One row per damage: each starts the program and answers its boxes.
class DamagedDatabaseProgramTest : public ::testing::TestWithParam<DamagedDatabase>
{
};

TEST_P(DamagedDatabaseProgramTest, IsReportedAndTheWindowStillOpens)
{
	const DamagedDatabase &damage = GetParam();
	TempDir home;
	const std::string directory = home.Path() + "/.Kelvarith/LumivaneSample";
	ASSERT_EQ(system(("mkdir -p -m 700 " + directory).c_str()), 0);
	const std::string database = directory + "/Lumivane.db", copy = home.Path() + "/before.db";
	damage.make(database);
	ASSERT_EQ(system(("cp " + database + " " + copy).c_str()), 0);
	Process program = Start({LUMIVANE_SAMPLE_WX}, {"HOME=" + home.Path()});
	ASSERT_GT(program.pid, 0);
	const std::string box = Capture("timeout 120 " + WindowSearch(program.pid, "^Message$", true));
	EXPECT_FALSE(box.empty());
	if (!box.empty())
	{
		// OK, then until the box is gone: its window may still answer
		// a search for a while.
		EXPECT_EQ(system(("xdotool windowfocus --sync " + box + " key Return").c_str()), 0);
		EXPECT_EQ(system(("for i in $(seq 600); do xdotool getwindowname " + box +
			" >/dev/null 2>&1 || exit 0; sleep 0.1; done; exit 1").c_str()), 0);
	}
	const std::string window = Capture("timeout 120 " + WindowSearch(program.pid, MainWindowName, true));
	EXPECT_FALSE(window.empty());
	// A box over the shown window carries its caption as well: Database,
	// then Clear database or Remove from database, each of which says
	// the database could not be opened.
	for (const char *item : {"c", "r"})
	{
		if (window.empty()) break;
		SCOPED_TRACE(item);
		EXPECT_EQ(system(("xdotool windowfocus --sync " + window + " key alt+d sleep 0.5 key " + item).c_str()), 0);
		const std::string shown = Capture("timeout 120 " + WindowSearch(program.pid, "^Message$", true));
		EXPECT_FALSE(shown.empty());
		if (shown.empty()) continue;
		const std::string text = CopiedText(shown);
		EXPECT_EQ(text.rfind("The model database could not be opened, so models cannot be saved, removed or "
							 "cleared.\n\nFile: " + database + "\nReason: ", 0),
			0u)
			<< text;
		EXPECT_NE(text.find("move this file to another folder"), std::string::npos) << text;
		// The label has the focus: Escape answers the box.
		EXPECT_EQ(system(("xdotool windowfocus --sync " + shown + " key Escape").c_str()), 0);
		EXPECT_EQ(system(("for i in $(seq 600); do xdotool getwindowname " + shown +
							 " >/dev/null 2>&1 || exit 0; sleep 0.1; done; exit 1").c_str()),
			0);
	}
	if (window.empty() ||
		system(("python3 " + SourceDir() + "/testing/x11_close_window.py " + window).c_str()) != 0)
	{
		ADD_FAILURE() << "the window did not close";
		kill(program.pid, SIGTERM);
	}
	const auto [code, output] = Finish(program);
	EXPECT_EQ(code, 0) << output;
	EXPECT_EQ(Capture("cmp " + copy + " " + database + " && echo same"), "same");
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDatabaseProgramTest, ::testing::ValuesIn(DamagedDatabases),
	[](const ::testing::TestParamInfo<DamagedDatabase> &info) {
		std::string name;
		for (const char *p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
		return name;
	});

// The default outline colour and one the user chose come back exactly on
// every later start: each run saves again what it read.
TEST(ProgramTest, OutlineColoursSurviveRestarts)
{
	TempDir home;
	const std::string directory = home.Path() + "/.Kelvarith/LumivaneSample";
	ASSERT_EQ(system(("mkdir -p -m 700 " + directory).c_str()), 0);
	std::ofstream(directory + "/LumivaneSampleWX.cfg") << "InactiveShapeColor=light grey\n";
	for (int run = 0; run < 3; ++run)
	{
		Process program;
		const std::string window = StartProgram(home, &program);
		ASSERT_FALSE(window.empty());
		EXPECT_EQ(system(("python3 " + SourceDir() + "/testing/x11_close_window.py " + window).c_str()), 0);
		const auto [code, output] = Finish(program);
		EXPECT_EQ(code, 0) << output;
		const std::string saved = ReadFile(directory + "/LumivaneSampleWX.cfg");
		EXPECT_NE(saved.find("ActiveShapeColor=green\n"), std::string::npos) << run << ": " << saved;
		EXPECT_NE(saved.find("InactiveShapeColor=light grey\n"), std::string::npos) << run << ": " << saved;
	}
}

// An X server of the test's own with a real window manager on it, which
// places, sizes and decorates the windows as a desktop does.  Both end with
// the object.
class ManagedDisplay
{
public:
	ManagedDisplay()
	{
		// Xvfb picks a free display and writes its number when it is ready.
		server_ = Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
		if (server_.pid <= 0) return;
		std::string line;
		for (char c; read(server_.output, &c, 1) == 1;)
		{
			if (c != '\n')
			{
				line += c;
				continue;
			}
			if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
			{
				display_ = ":" + line;
				break;
			}
			line.clear();
		}
		if (display_.empty()) return;
		manager_ = Start({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + display_, "HOME=" + home_.Path()});
		// The manager has taken the display once it publishes its desktops.
		for (int i = 0; i < 600 && !Managed(); ++i) Capture("sleep 0.1");
	}

	~ManagedDisplay()
	{
		for (Process *pProcess : {&manager_, &server_})
			if (pProcess->pid > 0)
			{
				kill(pProcess->pid, SIGTERM);
				Finish(*pProcess);
			}
	}

	// The display's name, as DISPLAY takes it; empty when it did not start.
	const std::string &Name() const { return display_; }
	bool Managed() const
	{
		return !display_.empty() && !Capture("DISPLAY=" + display_ + " xdotool get_num_desktops 2>/dev/null").empty();
	}
	// A command run through the shell on this display.
	std::string On(const std::string &command) const { return Capture("DISPLAY=" + display_ + " " + command); }

private:
	TempDir home_;
	Process server_, manager_;
	std::string display_;
};

// Under a window manager the frame is shown only once the manager has
// told the toolkit the size of its decorations: the first layout is the
// real one, and the toolkit has nothing to complain about.
TEST(ProgramTest, StartUnderAWindowManagerPrintsNoToolkitWarning)
{
	const ManagedDisplay display;
	ASSERT_FALSE(display.Name().empty());
	ASSERT_TRUE(display.Managed());
	TempDir home;
	Process program = Start({LUMIVANE_SAMPLE_WX}, {"HOME=" + home.Path(), "DISPLAY=" + display.Name()});
	ASSERT_GT(program.pid, 0);
	const std::string window = display.On("timeout 120 " + WindowSearch(program.pid, MainWindowName, true));
	if (window.empty())
	{
		ADD_FAILURE() << "no window";
		kill(program.pid, SIGTERM);
		Finish(program);
		return;
	}
	// Painted: the toolbars are light (the view is black), so every layout
	// of the start has run.
	const std::string shot = home.Path() + "/window.png";
	double grey = 0;
	for (int attempt = 0; attempt < 100 && grey <= 0.5; ++attempt)
	{
		EXPECT_EQ(display.On("import -window " + window + " " + shot), "");
		grey = MeanGrey(shot, "200x20+20+35");
		if (grey <= 0.5) Capture("sleep 0.2");
	}
	EXPECT_GT(grey, 0.5);
	// Centred on the 1280 pixels wide screen, as the frame asks, which
	// needs its real size when it is first shown.
	std::istringstream geometry(display.On("xdotool getwindowgeometry --shell " + window));
	int x = -1, width = -1;
	for (std::string line; std::getline(geometry, line);)
	{
		if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
		if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
	}
	EXPECT_GT(width, 800);
	EXPECT_LE(std::abs(x + width / 2 - 640), 10) << x << " " << width;

	if (system(("DISPLAY=" + display.Name() + " python3 " + SourceDir() + "/testing/x11_close_window.py " + window)
				   .c_str()) != 0)
	{
		ADD_FAILURE() << "the window did not close";
		kill(program.pid, SIGTERM);
	}
	const auto [code, output] = Finish(program);
	EXPECT_EQ(code, 0) << output;
	for (const char *warning : {"Gtk-CRITICAL", "Gdk-CRITICAL", "CRITICAL **", "WARNING **"})
		EXPECT_EQ(output.find(warning), std::string::npos) << output;
}

TEST(ProgramTest, HelpBookLiesBesideTheProgram)
{
	std::string book = LUMIVANE_SAMPLE_WX;
	book = book.substr(0, book.rfind('/')) + "/LumivaneSampleHelp.zip";
	const std::string listing = Capture("unzip -Z1 " + book + " | sort");
	EXPECT_EQ(listing, "LumivaneSampleHelp.hhp\ncontents.hhc\nindex.hhk\nindex.html\nlearn.html\nliverec.html\nrecognize.html");
}

TEST(ProgramTest, RunScriptWithoutDisplayPointsToXvfbRun)
{
	Process script = Start({"/bin/bash", SourceDir() + "/scripts/run.sh"}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
	ASSERT_GT(script.pid, 0);
	const auto [code, output] = Finish(script);
	EXPECT_EQ(code, 1);
	EXPECT_NE(output.find("needs a display"), std::string::npos) << output;
	EXPECT_NE(output.find("\n    xvfb-run -a ./scripts/run.sh\n"), std::string::npos) << output;
}

}

} // namespace ProgramCases
