// The built program and the run script, driven from outside.
#include "GuiTestSupport.h"
#include <stdlib.h>
#include <signal.h>

namespace ProgramCases
{

using namespace GuiTest;

namespace
{

std::string SourceDir()
{
	const char *dir = getenv("KIT_SOURCE_DIR");
	return dir ? dir : "";
}

TEST(ProgramTest, WindowAppearsAndClosingItEndsTheProgram)
{
	TempDir home;
	Process program = Start({LUMIVANE_SAMPLE_WX}, {"HOME=" + home.Path()});
	ASSERT_GT(program.pid, 0);
	// Waits until the program maps its window.
	const std::string window = Capture("xdotool search --sync --onlyvisible --pid " + std::to_string(program.pid) +
		" --name '^Lumivane 3\\.0 Technology Algorithm Demo$'");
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
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith"), 0700);
	EXPECT_EQ(ModeOf(home.Path() + "/.Kelvarith/LumivaneSample"), 0700);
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
