// A program may end while its threads are inside any call of the device
// library: every camera module, linked in or (Prosillica) taken from its
// plug-in library, x what runs when the program ends (threads reading
// frames, a rescan, a report callback making and freeing managers, cameras
// coming and going, all of them at once) x where it ends (the main thread,
// as a return from main does, or a report callback).  The Prosillica module
// in each of its forms (linked into NDevices, its plug-in library loaded by
// name, linked at start-up, preloaded, or loaded before main by another
// library's constructor; linked at start-up or preloaded with the core
// started before main by a preloaded library's constructor) also ends from
// every place a
// program ends while two threads read frames and one rescans.  Each run is
// a child program (ExitChild.h) whose status must be 0: no crash, no abort,
// no hang (the child's own watchdog ends a hang with status 1).  The moment
// of the end moves from run to run, so a table entry meets its threads at
// several points.

#include "CameraClips.h"
#include "DevicesTestFixture.h"
#include "ExitChild.h"
#include "ProsillicaFixture.h"

#include <KitLoopback.h>
#include <KitServer.h>
#include <KitTest.h>

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

extern char **environ;

namespace ModuleExitCases
{

namespace
{

using ExitChild::Activity;
using ExitChild::Ending;

// How the program holds the module.
enum class Form
{
	media,
	prosillica, // linked into NDevices
	prosillicaPlugin, // the plug-in library loaded by name after main started
	mobotix,
	cisco,
	prosillicaLinked, // the plug-in library a NEEDED entry of the program (the exit host)
	prosillicaPreloaded, // the plug-in library preloaded (LD_PRELOAD), then taken by name
	prosillicaFromAConstructor, // the plug-in library loaded by a preloaded library's constructor, then taken by name
	prosillicaLinkedCoreEarly, // as prosillicaLinked, the core started by a preloaded library's constructor
	prosillicaPreloadedCoreEarly // as prosillicaPreloaded, the core started by a preloaded library's constructor
};

void PrintTo(Form value, std::ostream *os)
{
	const char *const names[] = {"media", "prosillica", "prosillicaPlugin", "mobotix", "cisco", "prosillicaLinked", "prosillicaPreloaded", "prosillicaFromAConstructor", "prosillicaLinkedCoreEarly", "prosillicaPreloadedCoreEarly"};
	*os << names[static_cast<int>(value)];
}

bool LinksThePlugin(Form form)
{
	return form == Form::prosillicaLinked || form == Form::prosillicaLinkedCoreEarly;
}

bool PreloadsThePlugin(Form form)
{
	return form == Form::prosillicaPreloaded || form == Form::prosillicaPreloadedCoreEarly;
}

bool StartsTheCoreEarly(Form form)
{
	return form == Form::prosillicaLinkedCoreEarly || form == Form::prosillicaPreloadedCoreEarly;
}

using ExitCase = std::tuple<Form, Activity, Ending>;

bool InChild()
{
	return std::getenv(ExitChild::folderVariable) != nullptr;
}

// The folder the test program fills for its children, which find it in
// their environment (a child runs the test program again).
std::filesystem::path Folder()
{
	if (const char *szFolder = std::getenv(ExitChild::folderVariable)) return szFolder;
	return std::filesystem::temp_directory_path() / ("vgx-exits-" + std::to_string(getpid()));
}

// The scripted MOBOTIX camera listens on port 80 of a loopback address of
// this test process's own: shards and single-test entries run the table at
// once.
std::string MobotixIp()
{
	return KitTest::ProcessLoopbackAddress();
}
// A Cisco camera nobody answers on: this process's second address, where
// nothing listens.
std::string CiscoIp()
{
	return KitTest::ProcessLoopbackAddress(1);
}

ExitChild::Module ChildModule(Form form)
{
	switch (form)
	{
	case Form::media: return ExitChild::Module::media;
	case Form::prosillica: return ExitChild::Module::prosillica;
	case Form::mobotix: return ExitChild::Module::mobotix;
	case Form::cisco: return ExitChild::Module::cisco;
	default: return ExitChild::Module::prosillicaPlugin;
	}
}

// The sanitizer runtime must come first among the libraries of a process;
// a preloaded library would otherwise come before it.
std::string SanitizerRuntime()
{
	std::string runtime;
	dl_iterate_phdr(
		[](dl_phdr_info *pInfo, size_t, void *pRuntime) {
			const std::string name = pInfo->dlpi_name ? pInfo->dlpi_name : "";
			const std::string file = name.substr(name.rfind('/') + 1);
			if (file.rfind("libasan.so", 0) == 0 || file.rfind("libtsan.so", 0) == 0)
				*static_cast<std::string *>(pRuntime) = name;
			return 0;
		},
		&runtime);
	return runtime;
}

// The environment variable's value for the children while in scope.
class ChildEnvironment
{
public:
	ChildEnvironment(const char *szName, const std::string &value) : name_(szName)
	{
		if (const char *szOld = std::getenv(szName)) old_ = szOld, hadOld_ = true;
		setenv(szName, value.c_str(), 1);
	}
	~ChildEnvironment()
	{
		if (hadOld_) setenv(name_, old_.c_str(), 1);
		else unsetenv(name_);
	}
	ChildEnvironment(const ChildEnvironment &) = delete;
	ChildEnvironment &operator=(const ChildEnvironment &) = delete;

private:
	const char *name_;
	std::string old_;
	bool hadOld_ = false;
};

// Runs the exit host (a program that links the plug-in library at
// start-up) with the case; its exit status, or -1 when it did not exit.
int RunExitHost(Activity activity, Ending ending, std::chrono::milliseconds delay)
{
	std::vector<std::string> args = {PROSILLICA_EXIT_HOST, std::to_string(static_cast<int>(activity)),
		std::to_string(static_cast<int>(ending)), std::to_string(delay.count())};
	std::vector<char *> argv;
	for (std::string &arg : args) argv.push_back(arg.data());
	argv.push_back(nullptr);
	pid_t pid = 0;
	if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid) return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ModuleExitTest : public ::testing::TestWithParam<ExitCase>
{
protected:
	static void SetUpTestSuite()
	{
		if (InChild()) return;
		const std::filesystem::path folder = Folder();
		// The media module's file camera and the MOBOTIX camera's stream.
		ASSERT_EQ(CameraClips::Make(folder), "");
		std::ofstream(folder / "VgxMedia.ini") << "[Camera]\nFilename=" << (folder / "clip.avi").string() << "\nId=Clip\n";
		const std::string mobotixIp = MobotixIp();
		std::ofstream(folder / "VgxMobotix.ini") << "[Camera]\nIp=" << mobotixIp << "\n";
		std::ofstream(folder / "VgxCisco.ini") << "[Camera]\nIp=" << CiscoIp() << "\nUsername=u\nPassword=p\n";
		mobotixCamera_ = new KitTest::Server(std::string(DEVICES_TEST_DIR) + "/mobotix_camera.py",
			{mobotixIp, "close", (folder / "requests.log").string(), (folder / "clip.mpjpeg").string()});
		ASSERT_TRUE(mobotixCamera_->Started());
		setenv(ExitChild::folderVariable, folder.c_str(), 1);
	}

	static void TearDownTestSuite()
	{
		if (!mobotixCamera_) return;
		delete mobotixCamera_;
		mobotixCamera_ = nullptr;
		std::error_code ignored;
		std::filesystem::remove_all(Folder(), ignored);
		unsetenv(ExitChild::folderVariable);
	}

	// Runs in the child: what a return from main does once the child's
	// program returns from main.
	[[noreturn]] static void EndFrom(Form form, Activity activity, Ending ending, std::chrono::milliseconds delay)
	{
		// Loaded at start-up: the library was there before main, and the load
		// by name only finds it.
		if ((PreloadsThePlugin(form) || form == Form::prosillicaFromAConstructor) &&
			!dlopen(PROSILLICA_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD))
			std::_Exit(17);
		if (StartsTheCoreEarly(form) && !dlopen(PROSILLICA_CORE_STARTER, RTLD_NOW | RTLD_NOLOAD)) std::_Exit(17);
		ProsillicaSetFrameWait(20);
		ExitChild::Run(ChildModule(form), activity, ending, delay, Folder(), PROSILLICA_PLUGIN_FILE);
		std::exit(0);
	}

	static KitTest::Server *mobotixCamera_;
};

KitTest::Server *ModuleExitTest::mobotixCamera_ = nullptr;

TEST_P(ModuleExitTest, TheProgramEndsNormally)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const auto [form, activity, ending] = GetParam();
	const int runs = RoundsForBuild(3, 8);
	for (int run = 0; run < runs; ++run)
	{
		// From 20 ms to 200 ms after the threads started.
		const auto delay = std::chrono::milliseconds(20 + 180 * run / (runs - 1));
		SCOPED_TRACE("the end " + std::to_string(delay.count()) + " ms after the start");
		std::vector<std::string> preloads;
		if (PreloadsThePlugin(form)) preloads.push_back(PROSILLICA_PLUGIN_FILE);
		if (form == Form::prosillicaFromAConstructor) preloads.push_back(PROSILLICA_CONSTRUCTOR_LOADER);
		if (StartsTheCoreEarly(form)) preloads.push_back(PROSILLICA_CORE_STARTER);
		std::unique_ptr<ChildEnvironment> preloaded;
		if (!preloads.empty())
		{
			std::string value = SanitizerRuntime();
			for (const std::string &preload : preloads) value += (value.empty() ? "" : " ") + preload;
			preloaded = std::make_unique<ChildEnvironment>("LD_PRELOAD", value);
		}
		if (LinksThePlugin(form))
		{
			EXPECT_EQ(RunExitHost(activity, ending, delay), 0);
			continue;
		}
		EXPECT_EXIT(EndFrom(form, activity, ending, delay), ::testing::ExitedWithCode(0), "");
	}
}

std::string CaseName(const ::testing::TestParamInfo<ExitCase> &info)
{
	static const char *const forms[] = {"Media", "Prosillica", "ProsillicaPlugin", "Mobotix", "Cisco",
		"ProsillicaPluginLinkedAtStartUp", "ProsillicaPluginPreloaded", "ProsillicaPluginLoadedByAConstructor",
		"ProsillicaPluginLinkedAtStartUpCoreStartedBeforeMain", "ProsillicaPluginPreloadedCoreStartedBeforeMain"};
	static const char *const activities[] = {"FrameReaders", "Rescan", "ReportCallback", "CamerasComeAndGo",
		"Everything", "FrameReadersAndRescan"};
	static const char *const endings[] = {"FromMain", "FromACallback", "ByAReturnFromMain", "FromAnotherThread",
		"FromAListener"};
	const auto [form, activity, ending] = info.param;
	return std::string(forms[static_cast<int>(form)]) + "With" + activities[static_cast<int>(activity)] + "Ending" +
		endings[static_cast<int>(ending)];
}

const auto anyModule = ::testing::Values(Form::media, Form::prosillica, Form::prosillicaPlugin, Form::mobotix,
	Form::cisco);
const auto bothEndings = ::testing::Values(Ending::exitFromMain, Ending::reportCallback);

INSTANTIATE_TEST_SUITE_P(Exits, ModuleExitTest,
	::testing::Combine(anyModule,
		::testing::Values(Activity::frameReaders, Activity::rescan, Activity::reportCallback, Activity::everything),
		bothEndings),
	CaseName);

// Only the vendor's cameras come and go while the program runs; and the
// vendor's module in every form a program can hold it ends from everywhere
// a program ends.
std::vector<ExitCase> VendorCases()
{
	std::vector<ExitCase> cases;
	for (Form form : {Form::prosillica, Form::prosillicaPlugin})
		for (Ending ending : {Ending::exitFromMain, Ending::reportCallback})
			cases.emplace_back(form, Activity::camerasComeAndGo, ending);
	for (Form form : {Form::prosillica, Form::prosillicaPlugin, Form::prosillicaLinked, Form::prosillicaPreloaded,
			 Form::prosillicaFromAConstructor, Form::prosillicaLinkedCoreEarly, Form::prosillicaPreloadedCoreEarly})
		for (Ending ending : {Ending::exitFromMain, Ending::returnFromMain, Ending::otherThread, Ending::reportCallback,
				 Ending::listener})
			cases.emplace_back(form, Activity::readersAndRescan, ending);
	return cases;
}

INSTANTIATE_TEST_SUITE_P(VendorExits, ModuleExitTest, ::testing::ValuesIn(VendorCases()), CaseName);

}

} // namespace ModuleExitCases
