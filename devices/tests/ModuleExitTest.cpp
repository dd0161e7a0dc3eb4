// A program may end while its threads are inside any call of the device
// library: every camera module, linked in or (Prosillica) loaded from its
// plug-in library, x what runs when the program ends (threads reading
// frames, a rescan, a report callback making and freeing managers, cameras
// coming and going, all of them at once) x where it ends (the main thread,
// as a return from main does, or a report callback).  Each run is a child
// program whose status must be 0: no crash, no abort, no hang (the child's
// own watchdog ends a hang with status 1).  The moment of the end moves
// from run to run, so a table entry meets its threads at several points.

#include "DevicesTestFixture.h"
#include "LoopbackAddress.h"
#include "ProsillicaFixture.h"

#include <KitServer.h>
#include <KitTest.h>
#include <KitWatchdog.h>
#include <NCheck.h>
#include <NDevice.h>
#include <NDeviceManager.h>
#include <NErrors.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

namespace ModuleExitCases
{

namespace
{

enum class Module
{
	media,
	prosillica,
	prosillicaPlugin,
	mobotix,
	cisco
};

enum class Activity
{
	frameReaders, // two threads start capturing and read frames
	rescan, // a thread unplugs and plugs the module
	reportCallback, // a report callback makes and frees a manager
	camerasComeAndGo, // the vendor adds and removes cameras
	everything // all of the above the module has
};

enum class Ending
{
	main, // the main thread, as a return from main
	reportCallback // an error-report callback calls exit
};

using ExitCase = std::tuple<Module, Activity, Ending>;

// What the child's threads and callbacks share; never destroyed, as exit
// leaves them running.
struct Child
{
	HNPlugin hPlugin = nullptr;
	HNDeviceManager hManager = nullptr;
	std::atomic<bool> ending{false};
	std::atomic<bool> exited{false}; // exit is called once, by one thread
};

Child &TheChild()
{
	static Child *pChild = new Child;
	return *pChild;
}

// A child ends with its threads inside the library: nothing is freed, and
// the leak check's tracer stopping them mid-load of the vendor library can
// itself fail.  What the child tests is how it ends, so it skips the check.
std::atomic<bool> endingChild{false};

}

}

extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
	return ModuleExitCases::endingChild ? 1 : 0;
}

namespace ModuleExitCases
{

namespace
{

// The folder the test program fills for its children, which find it in
// their environment (a child runs the test program again).
constexpr const char *folderVariable = "VGX_EXIT_TEST_FOLDER";

bool InChild()
{
	return std::getenv(folderVariable) != nullptr;
}

std::filesystem::path Folder()
{
	if (const char *szFolder = std::getenv(folderVariable)) return szFolder;
	return std::filesystem::temp_directory_path() / ("vgx-exits-" + std::to_string(getpid()));
}

// The scripted MOBOTIX camera listens on port 80 of a loopback address of
// this test process's own: shards and single-test entries run the table at
// once.
std::string MobotixIp()
{
	return ProcessLoopbackAddress();
}
// A Cisco camera nobody answers on.
constexpr const char *ciscoIp = "127.0.0.92";

[[noreturn]] void Forever()
{
	for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

template <typename TWork>
void Repeat(TWork work)
{
	std::thread([work] {
		for (;;) work();
	}).detach();
}

// The manager's first camera of the moment: a handle stays valid while
// fewer than 64 devices went after it, which the paces below keep to.
void ReadFrames()
{
	Child &child = TheChild();
	HNDevice hCamera = nullptr;
	NBool capturing = NFalse;
	if (NDeviceManagerGetDevice(child.hManager, 0, &hCamera) >= 0 &&
		NCaptureDeviceIsCapturing(hCamera, &capturing) >= 0 && !capturing)
		NCaptureDeviceStartCapturing(hCamera);
	HNImage hImage = nullptr;
	if (hCamera && NCameraGetFrame(hCamera, &hImage) >= 0) NObjectFree(hImage);
}

// Report callbacks run on several threads; one of them ends the program.
void EndOnReport(NResult, void *)
{
	Child &child = TheChild();
	if (child.ending && !child.exited.exchange(true)) std::exit(0);
}

void MakeAndFreeManager(NResult code, void *pParam)
{
	EndOnReport(code, pParam);
	HNDeviceManager hManager = nullptr;
	if (NDeviceManagerCreate(ndtCamera, NFalse, NFalse, &hManager) >= 0) NObjectFree(hManager);
}

// Adds the module to the library's plug-in manager as programs do: NULL
// when it cannot.
HNPlugin AddModule(Module module, const std::filesystem::path &folder)
{
	HNPluginManager hPluginManager = nullptr;
	if (NDeviceManagerGetPluginManager(&hPluginManager) < 0) return nullptr;
	HNModule hModule = nullptr;
	const char16_t *szFileName = u"Cameras/VgxProsillica";
	switch (module)
	{
	case Module::media:
		hModule = VgxMediaModuleOf();
		szFileName = u"VgxMedia";
		break;
	case Module::mobotix:
		hModule = VgxMobotixModuleOf();
		szFileName = u"VgxMobotix";
		break;
	case Module::cisco:
		hModule = VgxCiscoModuleOf();
		szFileName = u"VgxCisco";
		break;
	case Module::prosillica: hModule = VgxProsillicaModuleOf(); break;
	case Module::prosillicaPlugin:
	{
		// Loaded as a program loads a plug-in library, and never let go.
		void *pLibrary = dlopen(PROSILLICA_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
		auto moduleOf = pLibrary ? reinterpret_cast<NModuleOfProc>(dlsym(pLibrary, "VgxProsillicaModuleOf")) : nullptr;
		hModule = moduleOf ? moduleOf() : nullptr;
		break;
	}
	}
	if (!hModule) return nullptr;
	// The configured modules read their files beside the plug path.
	if (module == Module::media || module == Module::mobotix || module == Module::cisco)
		if (NPluginManagerSetPluginSearchDirectoryW(hPluginManager, folder.u16string().c_str()) < 0) return nullptr;
	HNPlugin hPlugin = nullptr;
	return NPluginManagerAddModuleW(hPluginManager, hModule, szFileName, &hPlugin) >= 0 ? hPlugin : nullptr;
}

bool Has(Activity activity, Activity part)
{
	return activity == part || activity == Activity::everything;
}

bool Vendor(Module module)
{
	return module == Module::prosillica || module == Module::prosillicaPlugin;
}

class ModuleExitTest : public ::testing::TestWithParam<ExitCase>
{
protected:
	static void SetUpTestSuite()
	{
		if (InChild()) return;
		const std::filesystem::path folder = Folder();
		std::filesystem::create_directories(folder);
		// The media module's file camera and the MOBOTIX camera's stream.
		const std::string commands[] = {
			"ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v rawvideo -pix_fmt bgr24 " +
				(folder / "clip.avi").string(),
			"ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 24 -pix_fmt yuvj420p -f mpjpeg " +
				(folder / "clip.mpjpeg").string()};
		for (const std::string &command : commands) ASSERT_EQ(std::system(command.c_str()), 0) << command;
		std::ofstream(folder / "VgxMedia.ini") << "[Camera]\nFilename=" << (folder / "clip.avi").string() << "\nId=Clip\n";
		const std::string mobotixIp = MobotixIp();
		std::ofstream(folder / "VgxMobotix.ini") << "[Camera]\nIp=" << mobotixIp << "\n";
		std::ofstream(folder / "VgxCisco.ini") << "[Camera]\nIp=" << ciscoIp << "\nUsername=u\nPassword=p\n";
		mobotixCamera_ = new KitTest::Server(std::string(DEVICES_TEST_DIR) + "/mobotix_camera.py",
			{mobotixIp, "close", (folder / "requests.log").string(), (folder / "clip.mpjpeg").string()});
		ASSERT_TRUE(mobotixCamera_->Started());
		setenv(folderVariable, folder.c_str(), 1);
	}

	static void TearDownTestSuite()
	{
		if (!mobotixCamera_) return;
		delete mobotixCamera_;
		mobotixCamera_ = nullptr;
		std::error_code ignored;
		std::filesystem::remove_all(Folder(), ignored);
		unsetenv(folderVariable);
	}

	// Runs in the child: sets the module and its activity going, then ends
	// the program after delay from where the case says.
	[[noreturn]] static void EndFrom(Module module, Activity activity, Ending ending, std::chrono::milliseconds delay)
	{
		// A hang at the end fails the run with status 1 (exit leaves the
		// watchdog running).
		new KitTest::Watchdog("a program ending while its threads are inside the device library",
			std::chrono::seconds(20));
		endingChild = true;
		Child &child = TheChild();
		// The media library's types come before any manager (see
		// ProsillicaCaptureFixture).
		NVideoFormatTypeOf();
		NImageTypeOf();
		PvTestReset();
		ProsillicaSetFrameWait(20);
		for (tPvUint32 id : {7000u, 7001u})
			if (PvTestAddCamera(&(const tPvTestCamera &)ProsillicaTesting::CameraDescription(id, "Mono8")) != ePvErrSuccess)
				std::_Exit(10);
		child.hPlugin = AddModule(module, Folder());
		if (!child.hPlugin) std::_Exit(11);
		if (NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &child.hManager) < 0) std::_Exit(12);
		NInt count = 0;
		if (NDeviceManagerGetDeviceCount(child.hManager, &count) < 0 || count < 1) std::_Exit(13);

		if (Has(activity, Activity::frameReaders))
			for (int i = 0; i < 2; ++i) Repeat(ReadFrames);
		if (Has(activity, Activity::rescan))
			Repeat([] {
				NPluginUnplug(TheChild().hPlugin);
				NPluginPlug(TheChild().hPlugin);
				std::this_thread::sleep_for(std::chrono::milliseconds(30));
			});
		if (Has(activity, Activity::camerasComeAndGo) && Vendor(module))
			Repeat([] {
				static tPvUint32 id = 8000;
				const tPvTestCamera camera = ProsillicaTesting::CameraDescription(++id, "Mono8");
				PvTestAddCamera(&camera);
				PvTestRemoveCamera(id);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			});
		if (NErrorAddReportCallback(Has(activity, Activity::reportCallback) ? MakeAndFreeManager : EndOnReport, nullptr) < 0)
			std::_Exit(15);
		if (Has(activity, Activity::reportCallback))
			Repeat([] {
				NErrorSuppress(NSetError(N_E_FAILED, "A report for the program's callbacks"));
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			});
		std::this_thread::sleep_for(delay);
		if (ending == Ending::main && !child.exited.exchange(true)) std::exit(0);
		// The callbacks end the program from here on, the first one raised on
		// any thread; this thread raises one too, since the activity's threads
		// may all be waiting inside the library.
		child.ending = true;
		NErrorSuppress(NSetError(N_E_FAILED, "A report for the program's callbacks"));
		Forever();
	}

	static KitTest::Server *mobotixCamera_;
};

KitTest::Server *ModuleExitTest::mobotixCamera_ = nullptr;

TEST_P(ModuleExitTest, TheProgramEndsNormally)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const auto [module, activity, ending] = GetParam();
	const int runs = RoundsForBuild(3, 8);
	for (int run = 0; run < runs; ++run)
	{
		// From 20 ms to 200 ms after the threads started.
		const auto delay = std::chrono::milliseconds(20 + 180 * run / (runs - 1));
		SCOPED_TRACE("the end " + std::to_string(delay.count()) + " ms after the start");
		EXPECT_EXIT(EndFrom(module, activity, ending, delay), ::testing::ExitedWithCode(0), "");
	}
}

std::string CaseName(const ::testing::TestParamInfo<ExitCase> &info)
{
	static const char *const modules[] = {"Media", "Prosillica", "ProsillicaPlugin", "Mobotix", "Cisco"};
	static const char *const activities[] = {"FrameReaders", "Rescan", "ReportCallback", "CamerasComeAndGo", "Everything"};
	static const char *const endings[] = {"FromMain", "FromACallback"};
	const auto [module, activity, ending] = info.param;
	return std::string(modules[static_cast<int>(module)]) + "With" + activities[static_cast<int>(activity)] +
		"Ending" + endings[static_cast<int>(ending)];
}

const auto anyModule = ::testing::Values(Module::media, Module::prosillica, Module::prosillicaPlugin, Module::mobotix,
	Module::cisco);
const auto bothEndings = ::testing::Values(Ending::main, Ending::reportCallback);

INSTANTIATE_TEST_SUITE_P(Exits, ModuleExitTest,
	::testing::Combine(anyModule,
		::testing::Values(Activity::frameReaders, Activity::rescan, Activity::reportCallback, Activity::everything),
		bothEndings),
	CaseName);

// Only the vendor's cameras come and go while the program runs.
INSTANTIATE_TEST_SUITE_P(VendorExits, ModuleExitTest,
	::testing::Combine(::testing::Values(Module::prosillica, Module::prosillicaPlugin),
		::testing::Values(Activity::camerasComeAndGo), bothEndings),
	CaseName);

}

} // namespace ModuleExitCases
