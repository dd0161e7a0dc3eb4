// An RTSP camera that drops its stream: its server closes the session's
// connection after 75 pictures and refuses connections for 4 s before it
// serves again.  The capture ends when the connection closes, having given
// the pictures ffmpeg reads from the same server before it ends there; a
// start while the camera refuses fails with a reason, and one after it
// serves again captures: a start never succeeds on a session that is gone.

#include "ConfiguredCameraFixture.h"

#include <CameraWait.h>
#include <KitLoopback.h>
#include <KitOwned.h>
#include <KitServer.h>
#include <KitTest.h>
#include <NErrors.h>
#include <VgxCisco.h>
#include <VgxMedia.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace RtspCameraDropCases
{

namespace
{

using ConfiguredCameras::added;
using Clock = std::chrono::steady_clock;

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

// What the error-report callbacks heard: each code with its message.
std::mutex reportsLock;
std::vector<std::string> reports;

void Heard(NResult code, void *)
{
	const std::string heard = std::to_string(code) + " " + KitTest::ErrorMessage(NErrorGetLast());
	std::lock_guard<std::mutex> guard(reportsLock);
	reports.push_back(heard);
}

std::vector<std::string> Reports()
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

HNDevice Object()
{
	return reinterpret_cast<HNDevice>(&changes);
}

// The pictures ffmpeg decodes from url until its stream ends.
int FfmpegPictures(const std::string &url)
{
	const std::string command =
		"timeout 30 ffmpeg -nostdin -v error -rtsp_transport udp -i '" + url + "' -f framecrc - 2>/dev/null";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return -1;
	int pictures = 0;
	char line[512];
	while (fgets(line, sizeof line, pipe))
		if (line[0] != '#') ++pictures;
	pclose(pipe);
	return pictures;
}

// How a capture went: its pictures and how it ended.
struct Capture
{
	int pictures = 0;
	NResult end = N_OK;
	std::string endMessage;
	Clock::time_point endedAt;
};

class RtspCameraDropTest : public CameraModuleTest, public ::testing::WithParamInterface<CameraKind>
{
protected:
	RtspCameraDropTest() : CameraModuleTest(ConfiguredCameras::host) {}

	void SetUp() override
	{
		CameraModuleTest::SetUp();
		added.clear();
		reports.clear();
		ASSERT_GE(NErrorAddReportCallback(Heard, nullptr), 0);
	}
	void TearDown() override
	{
		host_.Destroy();
		CameraJob::WaitForAll();
		NErrorRemoveReportCallback(Heard, nullptr);
		CameraModuleTest::TearDown();
	}

	// Starts the kind's dropping camera and plugs the module over it.
	NModuleDeviceHandle PlugOver(const CameraKind &kind)
	{
		const std::string ip = KitTest::ProcessLoopbackAddress();
		std::string ini;
		if (kind.cisco)
		{
			camera_ = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("cisco_camera.py"),
				std::vector<std::string>{ip, "drop", "/dev/null"});
			ini = "[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\n";
			url_ = "rtsp://" + ip + ":554/camera";
		}
		else
		{
			camera_ = std::make_unique<KitTest::Server>(std::string(KIT_TESTING_DIR) + "/rtsp_camera.py",
				std::vector<std::string>{ip, "40", "40", "75", "4"});
			url_ = "rtsp://" + ip + ":" + camera_->ReadyLine() + "/camera";
			ini = "[Camera]\nDisplayName=Door\nUrl=" + url_ + "\n";
		}
		EXPECT_TRUE(camera_->Started());
		std::ofstream(std::filesystem::path(scratch_.Path()) / kind.iniName) << ini;
		EXPECT_GE(host_.Plug(kind.moduleOf(), kind.fileName, std::filesystem::path(scratch_.Path()).u16string()), 0);
		EXPECT_EQ(added.size(), 1u);
		return added.empty() ? nullptr : added[0];
	}

	// Takes pictures until the capture ends, or until `most` came.
	Capture TakeUntilEnd(NModuleDeviceHandle hDevice, int most)
	{
		const NDeviceModuleOperations &ops = Ops();
		Capture capture;
		while (capture.pictures < most)
		{
			HNImage hImage = nullptr;
			const NResult result = ops.GetCameraFrame(hDevice, &hImage, Object());
			KitTest::Owned image(hImage);
			NBool capturing = NFalse;
			ops.IsCameraCapturing(hDevice, &capturing, Object());
			if (hImage) ++capture.pictures;
			if (result < 0 || !capturing)
			{
				capture.end = result;
				capture.endMessage = result < 0 ? KitTest::ErrorMessage(NErrorGetLast()) : "";
				break;
			}
			if (!hImage) ADD_FAILURE() << "a capturing camera's take gave no picture";
		}
		capture.endedAt = Clock::now();
		return capture;
	}

	KitTest::ScratchFolder scratch_;
	std::unique_ptr<KitTest::Server> camera_;
	std::string url_;
};

TEST_P(RtspCameraDropTest, TheCaptureEndsWhenTheStreamIsDroppedAndAStartCapturesOrSaysWhyNot)
{
	const CameraKind &kind = GetParam();
	const NModuleDeviceHandle hDevice = PlugOver(kind);
	ASSERT_NE(hDevice, nullptr);
	// The oracle: ffmpeg's pictures before the same server drops it.
	const int expected = FfmpegPictures(url_);
	ASSERT_EQ(camera_->NextLine(), "dropped");
	ASSERT_EQ(camera_->NextLine(), "serving");
	ASSERT_GT(expected, 0);
	const NDeviceModuleOperations &ops = Ops();

	// When the camera closes the stream, and when it serves again.
	Clock::time_point closed{}, serving{};
	std::thread watching([&] {
		if (camera_->NextLine() == "dropped") closed = Clock::now();
		if (camera_->NextLine() == "serving") serving = Clock::now();
	});
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Capture dropped = TakeUntilEnd(hDevice, 10000);
	// The kit's reader reads two pictures to learn the stream's size before
	// it hands any out.
	EXPECT_LE(dropped.pictures, expected);
	EXPECT_GE(dropped.pictures, expected - 3);
	// Bounds a hang: the packet wait, which a closed connection must not
	// need to run out, is 10 s.
	EXPECT_NE(closed, Clock::time_point{}) << "the capture ended before the camera closed its stream";
	EXPECT_LT(dropped.endedAt - closed, std::chrono::seconds(5)) << "the capture outlived its connection";
	EXPECT_EQ(Reports(), std::vector<std::string>{"-1 The camera closed its RTSP stream"});
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);

	// The camera refuses for 4 s from the close: each start says why it
	// could not capture.
	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round);
		const NResult started = ops.StartCameraCapturing(hDevice, CountChange, Object());
		const std::string message = KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_LT(started, 0) << "a start on a camera that refuses";
		if (started >= 0)
		{
			const Capture capture = TakeUntilEnd(hDevice, 1);
			EXPECT_GT(capture.pictures, 0) << "a start that succeeded gave no picture";
		}
		else if (kind.cisco)
			EXPECT_EQ(message, "No connection could be made because the target machine actively refused it.") << started;
		else
			EXPECT_EQ(message, "The camera Door at " + url_ + " could not be reached: check that the camera is on and "
					"that the address and port of its Url in VgxMedia.ini are right") << started;
		EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	}
	watching.join();
	ASSERT_NE(serving, Clock::time_point{});
	// Served again: a start captures.
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Capture served = TakeUntilEnd(hDevice, 10);
	EXPECT_EQ(served.pictures, 10) << served.end << " " << served.endMessage;
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraDropTest, ::testing::ValuesIn(kinds),
	[](const auto &info) { return std::string(info.param.name); });

}

}
