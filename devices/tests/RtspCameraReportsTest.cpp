// What the error-report callbacks hear while RTSP cameras capture: a start,
// takes and an ordinary stop fail nowhere, so nothing is reported.

#include "ConfiguredCameraFixture.h"

#include <CameraWait.h>
#include <KitLoopback.h>
#include <KitOwned.h>
#include <KitServer.h>
#include <KitTest.h>
#include <NErrors.h>
#include <VgxCisco.h>
#include <VgxMedia.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace RtspCameraReportsCases
{

namespace
{

using ConfiguredCameras::added;

// A camera kind: its module and the scripted camera it is plugged over.
struct CameraKind
{
	const char *name;
	HNModule (*moduleOf)();
	const char16_t *fileName;
	const char *iniName;
	bool cisco;
};

void PrintTo(const CameraKind &kind, std::ostream *os)
{
	*os << kind.name;
}

const CameraKind kinds[] = {
	{"Cisco", VgxCiscoModuleOf, u"VgxCisco", "VgxCisco.ini", true},
	{"MediaUrl", VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", false},
};

std::mutex reportsLock;
std::vector<NResult> reports;

void Heard(NResult code, void *)
{
	std::lock_guard<std::mutex> guard(reportsLock);
	reports.push_back(code);
}

std::vector<NResult> Reports()
{
	std::lock_guard<std::mutex> guard(reportsLock);
	return reports;
}

int changes = 0;
NResult CountChange(NModuleDeviceHandle, void *)
{
	++changes;
	return N_OK;
}

class RtspCameraReportsTest : public CameraModuleTest, public ::testing::WithParamInterface<CameraKind>
{
protected:
	RtspCameraReportsTest() : CameraModuleTest(ConfiguredCameras::host) {}

	void SetUp() override
	{
		CameraModuleTest::SetUp();
		added.clear();
		reports.clear();
		ASSERT_GE(NErrorAddReportCallback(Heard, nullptr), 0);
	}
	void TearDown() override
	{
		NErrorRemoveReportCallback(Heard, nullptr);
		CameraModuleTest::TearDown();
	}

	// Starts the kind's scripted camera and plugs the module over it.
	NModuleDeviceHandle PlugOver(const CameraKind &kind)
	{
		const std::string ip = KitTest::ProcessLoopbackAddress();
		std::string ini;
		if (kind.cisco)
		{
			camera_ = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("cisco_camera.py"),
				std::vector<std::string>{ip, "ok", "/dev/null"});
			ini = "[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\n";
		}
		else
		{
			camera_ = std::make_unique<KitTest::Server>(std::string(KIT_TESTING_DIR) + "/rtsp_camera.py",
				std::vector<std::string>{ip, "40", "40"});
			ini = "[Camera]\nDisplayName=Door\nUrl=rtsp://" + ip + ":" + camera_->ReadyLine() + "/camera\n";
		}
		EXPECT_TRUE(camera_->Started());
		std::ofstream(std::filesystem::path(scratch_.Path()) / kind.iniName) << ini;
		EXPECT_GE(host_.Plug(kind.moduleOf(), kind.fileName, std::filesystem::path(scratch_.Path()).u16string()), 0);
		EXPECT_EQ(added.size(), 1u);
		return added.empty() ? nullptr : added[0];
	}

	KitTest::ScratchFolder scratch_;
	std::unique_ptr<KitTest::Server> camera_;
};

TEST_P(RtspCameraReportsTest, StartTakesAndStopReportNothing)
{
	const NModuleDeviceHandle hDevice = PlugOver(GetParam());
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations &ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0) << KitTest::ErrorMessage(NErrorGetLast());
		for (int take = 0; take < 5; ++take)
		{
			HNImage hImage = nullptr;
			ASSERT_GE(ops.GetCameraFrame(hDevice, &hImage, hObject), 0) << KitTest::ErrorMessage(NErrorGetLast());
			KitTest::Owned image(hImage);
			EXPECT_NE(hImage, nullptr);
		}
		EXPECT_GE(ops.StopCameraCapturing(hDevice, hObject), 0);
	}
	host_.Destroy();
	// A logout goes on a thread of its own: it is heard before the camera goes.
	CameraJob::WaitForAll();
	EXPECT_EQ(Reports(), std::vector<NResult>{}) << "nothing failed";
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraReportsTest, ::testing::ValuesIn(kinds),
	[](const auto &info) { return std::string(info.param.name); });

}

}
