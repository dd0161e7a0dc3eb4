// How a program that used a camera ends: the core's clean-up
// (NCoreUninit(0)), or the process's end without it, after each camera
// kind's ordinary capture (a file and a URL media camera, Cisco, MOBOTIX,
// the simulated Prosillica), after a start stopped while it waited for its
// camera (the connect, the stream's DESCRIBE, SETUP or PLAY, the Cisco
// login), and with a manager or CameraMan left alive while a camera captures
// or is configured.  Camera jobs (a stopped start's stream set-up, a stop's
// logout) hold media readers that the media library's clean-up frees; the
// core's clean-up must end every camera module, and wait for its jobs,
// before that, whichever library the program used first (the device
// library, the camera module, the media library).  Each row runs in a child
// program of its own, so that the libraries are first used in the row's
// order; its status must be 0 (no
// crash, no sanitizer report, no hang: the child's watchdog ends one with
// status 1).

#include <KitLoopback.h>
#include <KitServer.h>
#include <KitWatchdog.h>
#include <NCameraMan.h>
#include <NCore.h>
#include <NDevice.h>
#include <NDeviceManager.h>
#include <NDevices.h>
#include <NErrors.h>
#include <NImage.h>
#include <NObject.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>
#include <gtest/gtest.h>

#include "CameraClips.h"
#include "ProsillicaCameras.h"
#include "WaitedCameras.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace CameraEndingsCases
{

namespace
{

// A child that ends without the clean-up leaves the kit's objects alive on
// purpose: the leak check has nothing to say about those.
std::atomic<bool> leavesTheKitAlive{false};

}

}

extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
	return CameraEndingsCases::leavesTheKitAlive ? 1 : 0;
}

namespace CameraEndingsCases
{

namespace
{

enum class Camera
{
	mediaFile,
	mediaUrl,
	cisco,
	mobotix,
	prosillica
};

enum class Before
{
	capture,         // a manager, a start, frames for 0.3 s, a stop, the manager freed
	stoppedAtConnect, // a start stopped while its connect goes unanswered, the manager freed
	stoppedAtDescribe,
	stoppedAtSetup,
	stoppedAtPlay,
	stoppedAtLogin,
	managerKept,     // a manager left alive, its camera capturing
	cameraManKept    // CameraMan left initialised, its camera capturing
};

// The library the program uses first: the device library (its plug-in
// manager), the camera module, or the media library (its image type).
enum class First
{
	devices,
	cameraModule,
	media
};

struct EndingCase
{
	const char *name;
	Camera camera;
	Before before;
	bool uninit; // NCoreUninit(0) before the end
	First first = First::devices;
};

void PrintTo(const EndingCase &row, std::ostream *pOut)
{
	*pOut << row.name << (row.uninit ? ", the core's clean-up" : ", the process's end");
}

// The test program's folder (clips) and its peers' address, which the
// children find in their environment.
constexpr const char *folderVariable = "VGX_ENDINGS_FOLDER";
constexpr const char *peerVariable = "VGX_ENDINGS_PEER";

bool InChild()
{
	return std::getenv(folderVariable) != nullptr;
}

std::filesystem::path Folder()
{
	if (const char *szFolder = std::getenv(folderVariable)) return szFolder;
	return std::filesystem::temp_directory_path() / ("vgx-endings-" + std::to_string(getpid()));
}

// The module, its file name and its .ini (the camera's address goes where
// %s is).
struct Module
{
	HNModule (*moduleOf)();
	const char16_t *fileName;
	const char *iniName;
	const char *ini;
};

Module ModuleOf(Camera camera)
{
	switch (camera)
	{
	case Camera::mediaFile: return {VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", "[Camera]\nFilename=%s\nId=Clip\n"};
	case Camera::mediaUrl: return {VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", "[Camera]\nUrl=rtsp://%s/stream\nId=Door\n"};
	case Camera::cisco:
		return {VgxCiscoModuleOf, u"VgxCisco", "VgxCisco.ini", "[Camera]\nIp=%s\nUsername=u\nPassword=p\n"};
	case Camera::mobotix: return {VgxMobotixModuleOf, u"VgxMobotix", "VgxMobotix.ini", "[Camera]\nIp=%s\n"};
	default: return {VgxProsillicaModuleOf, u"Cameras/VgxProsillica", nullptr, nullptr};
	}
}

bool Stopped(Before before)
{
	return before != Before::capture && before != Before::managerKept && before != Before::cameraManKept;
}

// The peer a stopped start waits for, on the child's own address: a
// listener whose connects go unanswered, one that takes the connection and
// says nothing, or an RTSP camera silent from one request on.
struct WaitedPeer
{
	std::unique_ptr<WaitedCameras::DroppingCamera> dropping;
	std::unique_ptr<KitTest::SilentPeer> silent;
};

WaitedPeer StartWaitedPeer(Camera camera, Before before, const std::string &ip)
{
	const int port = camera == Camera::mediaUrl ? 554 : 80;
	WaitedPeer peer;
	if (before == Before::stoppedAtConnect)
		peer.dropping = std::make_unique<WaitedCameras::DroppingCamera>(ip, port);
	else if (before == Before::stoppedAtSetup || before == Before::stoppedAtPlay)
	{
		const std::string silentAt = before == Before::stoppedAtSetup ? "SETUP" : "PLAY";
		peer.silent = std::make_unique<KitTest::SilentPeer>(ip, port,
			[silentAt](const std::string &request) { return WaitedCameras::RtspAnswer(request, silentAt, true); });
	}
	else
		peer.silent = std::make_unique<KitTest::SilentPeer>(ip, port);
	return peer;
}

// Runs in the child.  Status 0 once the end came; 10 and up: a step that
// failed.
[[noreturn]] void EndAfter(const EndingCase &row, std::chrono::milliseconds stopAfter)
{
	leavesTheKitAlive = !row.uninit;
	{
		KitTest::Watchdog watchdog(std::string("a program ending after ") + row.name, std::chrono::seconds(60));
		if (NCoreInit() < 0) std::_Exit(10);
		const std::filesystem::path folder = Folder() / ("child-" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		const Module module = ModuleOf(row.camera);
		const std::string ownIp = KitTest::ProcessLoopbackAddress();
		WaitedPeer waited;
		if (Stopped(row.before)) waited = StartWaitedPeer(row.camera, row.before, ownIp);
		std::unique_ptr<KitTest::Server> mobotix;
		if (row.camera == Camera::mobotix && !Stopped(row.before))
		{
			mobotix = std::make_unique<KitTest::Server>(std::string(DEVICES_TEST_DIR) + "/mobotix_camera.py",
				std::vector<std::string>{ownIp, "close", "/dev/null", (Folder() / "clip.mpjpeg").string()});
			if (!mobotix->Started()) std::_Exit(25);
		}
		if (module.iniName)
		{
			std::string ini = module.ini;
			// The Cisco camera's stream serves the URL camera too; the
			// MOBOTIX camera serves its clip once a connection, so each
			// child has its own.
			const bool own = Stopped(row.before) || row.camera == Camera::mobotix;
			const std::string where =
				row.camera == Camera::mediaFile ? (Folder() / "clip.avi").string() : own ? ownIp : std::getenv(peerVariable);
			ini.replace(ini.find("%s"), 2, where);
			std::ofstream(folder / module.iniName) << ini;
		}
		else
		{
			tPvTestCamera camera = ProsillicaTesting::CameraDescription(7000, "Mono8");
			camera.Rate = 30;
			if (PvTestAddCamera(&camera) != ePvErrSuccess) std::_Exit(11);
		}
		if (row.first == First::cameraModule && !module.moduleOf()) std::_Exit(26);
		if (row.first == First::media && !NImageTypeOf()) std::_Exit(27);
		HNPluginManager hPluginManager = nullptr;
		HNPlugin hPlugin = nullptr;
		if (NDeviceManagerGetPluginManager(&hPluginManager) < 0) std::_Exit(12);
		// The configured modules read their files beside the plug path; the
		// Prosillica module binds the vendor library found there.
		if (module.iniName && NPluginManagerSetPluginSearchDirectoryW(hPluginManager, folder.u16string().c_str()) < 0)
			std::_Exit(13);
		if (NPluginManagerAddModuleW(hPluginManager, module.moduleOf(), module.fileName, &hPlugin) < 0) std::_Exit(14);

		HNDeviceManager hManager = nullptr;
		HCamera hLegacy = nullptr;
		HNDevice hCamera = nullptr;
		if (row.before == Before::cameraManKept)
		{
			if (CameraManInitialize() < 0 || CameraManGetCamera(0, &hLegacy) < 0) std::_Exit(15);
		}
		else
		{
			if (NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager) < 0) std::_Exit(16);
			if (NDeviceManagerGetDevice(hManager, 0, &hCamera) < 0) std::_Exit(17);
		}

		if (Stopped(row.before))
		{
			NResult started = N_OK;
			std::thread starting([&] { started = NCaptureDeviceStartCapturing(hCamera); });
			if (waited.silent) waited.silent->WaitForConnection();
			if (waited.dropping) waited.dropping->WaitForConnect();
			std::this_thread::sleep_for(stopAfter);
			if (NCaptureDeviceStopCapturing(hCamera) < 0) std::_Exit(18);
			starting.join();
			if (started != N_E_INVALID_OPERATION) std::_Exit(19);
		}
		else
		{
			if ((hLegacy ? CameraStartCapturing(hLegacy) : NCaptureDeviceStartCapturing(hCamera)) < 0) std::_Exit(20);
			int frames = 0;
			for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
				 std::chrono::steady_clock::now() < end;)
			{
				HNImage hImage = nullptr;
				const NResult taken = hLegacy ? CameraGetFrame(hLegacy, &hImage) : NCameraGetFrame(hCamera, &hImage);
				if (taken < 0 && row.camera != Camera::mobotix) std::_Exit(21);
				frames += hImage != nullptr;
				NObjectFree(hImage);
			}
			if (frames == 0) std::_Exit(22);
			if (row.before == Before::capture && NCaptureDeviceStopCapturing(hCamera) < 0) std::_Exit(23);
		}
		if (row.before != Before::managerKept && row.before != Before::cameraManKept) NObjectFree(hManager);
		if (row.uninit)
		{
			if (NCoreUninit(NFalse) != N_OK) std::_Exit(24);
			waited = WaitedPeer();
			mobotix.reset();
			std::error_code ignored;
			std::filesystem::remove_all(folder, ignored);
		}
	}
	std::exit(0);
}

class CameraEndingsTest : public ::testing::TestWithParam<EndingCase>
{
protected:
	static void SetUpTestSuite()
	{
		if (InChild()) return;
		const std::filesystem::path folder = Folder();
		ASSERT_EQ(CameraClips::Make(folder), "");
		// The Cisco camera's RTSP stream serves the URL camera too.
		const std::string ip = KitTest::ProcessLoopbackAddress();
		cisco_ = new KitTest::Server(std::string(DEVICES_TEST_DIR) + "/cisco_camera.py", {ip, "normal", "/dev/null"});
		ASSERT_TRUE(cisco_->Started());
		setenv(folderVariable, folder.c_str(), 1);
		setenv(peerVariable, ip.c_str(), 1);
	}

	static void TearDownTestSuite()
	{
		if (!cisco_) return;
		delete cisco_;
		cisco_ = nullptr;
		std::error_code ignored;
		std::filesystem::remove_all(Folder(), ignored);
		unsetenv(folderVariable);
		unsetenv(peerVariable);
	}

	static KitTest::Server *cisco_;
};

KitTest::Server *CameraEndingsTest::cisco_ = nullptr;

TEST_P(CameraEndingsTest, EndsWithStatusZero)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const EndingCase &row = GetParam();
	// Stopped 5 ms to 400 ms after the start reached its wait.
	const auto stopAfter = std::chrono::milliseconds(5 + (static_cast<int>(row.before) * 57) % 395);
	EXPECT_EXIT(EndAfter(row, stopAfter), ::testing::ExitedWithCode(0), "");
}


// Each row twice: with the core's clean-up, and without it.
std::vector<EndingCase> Rows()
{
	const EndingCase rows[] = {
		{"FileCameraAfterACapture", Camera::mediaFile, Before::capture, true},
		{"UrlCameraAfterACapture", Camera::mediaUrl, Before::capture, true},
		{"CiscoAfterACapture", Camera::cisco, Before::capture, true},
		{"MobotixAfterACapture", Camera::mobotix, Before::capture, true},
		{"ProsillicaAfterACapture", Camera::prosillica, Before::capture, true},
		{"UrlCameraStoppedAtTheConnect", Camera::mediaUrl, Before::stoppedAtConnect, true},
		{"UrlCameraStoppedAtDescribe", Camera::mediaUrl, Before::stoppedAtDescribe, true},
		{"UrlCameraStoppedAtSetup", Camera::mediaUrl, Before::stoppedAtSetup, true},
		{"UrlCameraStoppedAtPlay", Camera::mediaUrl, Before::stoppedAtPlay, true},
		{"CiscoStoppedAtTheConnect", Camera::cisco, Before::stoppedAtConnect, true},
		{"CiscoStoppedAtTheLogin", Camera::cisco, Before::stoppedAtLogin, true},
		{"MobotixStoppedAtTheConnect", Camera::mobotix, Before::stoppedAtConnect, true},
		{"MobotixStoppedAtItsRequest", Camera::mobotix, Before::stoppedAtLogin, true},
		{"FileCameraCapturingWithAManager", Camera::mediaFile, Before::managerKept, true},
		{"UrlCameraCapturingWithAManager", Camera::mediaUrl, Before::managerKept, true},
		{"CiscoCapturingWithAManager", Camera::cisco, Before::managerKept, true},
		{"ProsillicaCapturingWithAManager", Camera::prosillica, Before::managerKept, true},
		{"FileCameraCapturingWithCameraMan", Camera::mediaFile, Before::cameraManKept, true},
		{"UrlCameraCapturingWithCameraMan", Camera::mediaUrl, Before::cameraManKept, true},
		{"CiscoCapturingWithCameraMan", Camera::cisco, Before::cameraManKept, true},
		{"CiscoAfterACaptureItsModuleUsedFirst", Camera::cisco, Before::capture, true, First::cameraModule},
		{"CiscoCapturingWithAManagerItsModuleUsedFirst", Camera::cisco, Before::managerKept, true, First::cameraModule},
		{"UrlCameraStoppedAtSetupItsModuleUsedFirst", Camera::mediaUrl, Before::stoppedAtSetup, true, First::cameraModule},
		{"CiscoCapturingWithAManagerImagesUsedFirst", Camera::cisco, Before::managerKept, true, First::media},
		{"UrlCameraStoppedAtPlayImagesUsedFirst", Camera::mediaUrl, Before::stoppedAtPlay, true, First::media},
	};
	std::vector<EndingCase> all;
	for (const EndingCase &row : rows)
	{
		all.push_back(row);
		all.push_back(row);
		all.back().uninit = false;
	}
	return all;
}

INSTANTIATE_TEST_SUITE_P(Endings, CameraEndingsTest, ::testing::ValuesIn(Rows()),
	[](const ::testing::TestParamInfo<EndingCase> &info) {
		return std::string(info.param.name) + (info.param.uninit ? "ThenTheCoresCleanUp" : "ThenTheProcessEnd");
	});

}

}
