#ifndef RTSP_CAMERA_FIXTURE_H_INCLUDED
#define RTSP_CAMERA_FIXTURE_H_INCLUDED

// The camera modules that read RTSP streams (a media camera over a URL, a
// Cisco camera), plugged on a host of the test's own, with what the
// error-report callbacks hear meanwhile.

#include "ConfiguredCameraFixture.h"

#include <CameraWait.h>
#include <KitLoopback.h>
#include <KitServer.h>
#include <KitTest.h>
#include <NErrors.h>
#include <VgxCisco.h>
#include <VgxMedia.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace RtspCameras
{

// A camera kind: its module and its configuration file.
struct CameraKind
{
	const char *name;
	HNModule (*moduleOf)();
	const char16_t *fileName;
	const char *iniName;
	bool cisco;
};

inline void PrintTo(const CameraKind &kind, std::ostream *os)
{
	*os << kind.name;
}

inline const CameraKind cisco = {"Cisco", VgxCiscoModuleOf, u"VgxCisco", "VgxCisco.ini", true};
inline const CameraKind mediaUrl = {"MediaUrl", VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", false};

// What the error-report callbacks heard: each code with its message.
inline std::mutex reportsLock;
inline std::vector<std::string> reports;

inline void Heard(NResult code, void *)
{
	const std::string heard = std::to_string(code) + " " + KitTest::ErrorMessage(NErrorGetLast());
	std::lock_guard<std::mutex> guard(reportsLock);
	reports.push_back(heard);
}

inline std::vector<std::string> Reports()
{
	std::lock_guard<std::mutex> guard(reportsLock);
	return reports;
}

class RtspCameraFixture : public CameraModuleTest
{
protected:
	RtspCameraFixture() : CameraModuleTest(ConfiguredCameras::host) {}

	void SetUp() override
	{
		CameraModuleTest::SetUp();
		ConfiguredCameras::added.clear();
		ConfiguredCameras::changes = 0;
		reports.clear();
		ASSERT_GE(NErrorAddReportCallback(Heard, nullptr), 0);
	}
	// What the module's jobs say on their way out is heard too.
	void TearDown() override
	{
		host_.Destroy();
		CameraJob::WaitForAll();
		NErrorRemoveReportCallback(Heard, nullptr);
		CameraModuleTest::TearDown();
	}

	// Plugs the kind's module with its .ini holding ini.
	NModuleDeviceHandle Plug(const CameraKind &kind, const std::string &ini)
	{
		std::ofstream(std::filesystem::path(scratch_.Path()) / kind.iniName) << ini;
		EXPECT_GE(host_.Plug(kind.moduleOf(), kind.fileName, std::filesystem::path(scratch_.Path()).u16string()), 0);
		EXPECT_EQ(ConfiguredCameras::added.size(), 1u);
		return ConfiguredCameras::added.empty() ? nullptr : ConfiguredCameras::added[0];
	}

	// Starts the kind's scripted camera, the Cisco peer in ciscoMode or
	// rtsp_camera.py with cameraArguments after its address, and plugs the
	// module over it; url_ is the stream's address.
	NModuleDeviceHandle PlugOver(const CameraKind &kind, const std::string &ciscoMode,
		const std::vector<std::string> &cameraArguments)
	{
		const std::string ip = KitTest::ProcessLoopbackAddress();
		std::string ini;
		if (kind.cisco)
		{
			camera_ = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("cisco_camera.py"),
				std::vector<std::string>{ip, ciscoMode, "/dev/null"});
			ini = "[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\n";
			url_ = "rtsp://" + ip + ":554/camera";
		}
		else
		{
			std::vector<std::string> arguments{ip};
			arguments.insert(arguments.end(), cameraArguments.begin(), cameraArguments.end());
			camera_ = std::make_unique<KitTest::Server>(std::string(KIT_TESTING_DIR) + "/rtsp_camera.py", arguments);
			url_ = "rtsp://" + ip + ":" + camera_->ReadyLine() + "/camera";
			ini = "[Camera]\nDisplayName=Door\nUrl=" + url_ + "\n";
		}
		EXPECT_TRUE(camera_->Started());
		return Plug(kind, ini);
	}

	KitTest::ScratchFolder scratch_;
	std::unique_ptr<KitTest::Server> camera_;
	std::string url_;
};

}

#endif
