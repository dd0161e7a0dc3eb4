// What the error-report callbacks hear while RTSP cameras capture: a start,
// takes and an ordinary stop fail nowhere, so nothing is reported; nor does
// a start that a stop ended while it waited for the camera (at the connect,
// the DESCRIBE, the SETUP or the PLAY), and nothing is printed.

#include "RtspCameraFixture.h"
#include "WaitedCameras.h"

#include <KitLoopback.h>
#include <KitOwned.h>
#include <KitServer.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RtspCameraReportsCases
{

namespace
{

using ConfiguredCameras::CountChange;
using RtspCameras::CameraKind;
using RtspCameras::Reports;

const CameraKind kinds[] = {RtspCameras::cisco, RtspCameras::mediaUrl};

class RtspCameraReportsTest : public RtspCameras::RtspCameraFixture, public ::testing::WithParamInterface<CameraKind>
{
};

TEST_P(RtspCameraReportsTest, StartTakesAndStopReportNothing)
{
	const NModuleDeviceHandle hDevice = PlugOver(GetParam(), "ok", {"40", "40"});
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations &ops = Ops();
	const HNDevice hObject = ConfiguredCameras::Object();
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
	EXPECT_EQ(Reports(), std::vector<std::string>{}) << "nothing failed";
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraReportsTest, ::testing::ValuesIn(kinds),
	[](const auto &info) { return std::string(info.param.name); });

// Where the camera falls silent: its RTSP port drops every connect, or its
// RTSP server answers up to the request of that method.
struct StoppedStart
{
	const char *name;
	const CameraKind *pKind;
	const char *silentAt; // nullptr: the connect is never answered
};

void PrintTo(const StoppedStart &row, std::ostream *os)
{
	*os << row.name;
}

// A Cisco camera's web server that accepts the login (and the logout).
std::string CiscoLogin(const std::string &)
{
	const std::string body = "<Result>Success</Result>\r\nsessionID: ab12\r\n";
	return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RtspStoppedStartTest : public RtspCameras::RtspCameraFixture, public ::testing::WithParamInterface<StoppedStart>
{
};

TEST_P(RtspStoppedStartTest, AStartStoppedWhileItWaitsReportsAndPrintsNothing)
{
	const StoppedStart &row = GetParam();
	const CameraKind &kind = *row.pKind;
	const std::string ip = KitTest::ProcessLoopbackAddress();
	std::unique_ptr<KitTest::SilentPeer> web, rtsp;
	std::unique_ptr<WaitedCameras::DroppingCamera> dropping;
	if (kind.cisco)
	{
		web = std::make_unique<KitTest::SilentPeer>(ip, 80, CiscoLogin);
		ASSERT_TRUE(web->Listening()) << ip << ":80";
	}
	if (!row.silentAt)
	{
		dropping = std::make_unique<WaitedCameras::DroppingCamera>(ip, 554);
		ASSERT_TRUE(dropping->Dropping()) << ip << ":554";
	}
	else
	{
		rtsp = std::make_unique<KitTest::SilentPeer>(ip, 554, [silentAt = std::string(row.silentAt)](
			const std::string &request) { return WaitedCameras::RtspAnswer(request, silentAt, true); });
		ASSERT_TRUE(rtsp->Listening()) << ip << ":554";
	}
	const NModuleDeviceHandle hDevice = Plug(kind, kind.cisco ? "[Camera]\nIp=" + ip + "\nUsername=u\nPassword=p\n" :
		"[Camera]\nDisplayName=Door\nUrl=rtsp://" + ip + ":554/silent\n");
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations &ops = Ops();
	const HNDevice hObject = ConfiguredCameras::Object();
	KitTest::StderrCapture printed;
	for (size_t round = 1; round <= 3; ++round)
	{
		SCOPED_TRACE(round);
		NResult started = N_OK;
		std::thread starting([&] { started = ops.StartCameraCapturing(hDevice, CountChange, hObject); });
		if (dropping)
			dropping->WaitForConnect();
		else
			rtsp->WaitForConnections(round);
		EXPECT_GE(ops.StopCameraCapturing(hDevice, hObject), 0);
		starting.join();
		EXPECT_EQ(started, N_E_INVALID_OPERATION) << "the caller hears that the stop ended the start";
	}
	host_.Destroy();
	if (rtsp) rtsp->Close();
	CameraJob::WaitForAll();
	EXPECT_EQ(Reports(), std::vector<std::string>{}) << "nothing failed";
	EXPECT_EQ(printed.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspStoppedStartTest,
	::testing::Values(StoppedStart{"MediaUrlAtConnect", &RtspCameras::mediaUrl, nullptr},
		StoppedStart{"MediaUrlAtDescribe", &RtspCameras::mediaUrl, "DESCRIBE"}, StoppedStart{"MediaUrlAtSetup", &RtspCameras::mediaUrl, "SETUP"},
		StoppedStart{"MediaUrlAtPlay", &RtspCameras::mediaUrl, "PLAY"}, StoppedStart{"CiscoAtConnect", &RtspCameras::cisco, nullptr},
		StoppedStart{"CiscoAtDescribe", &RtspCameras::cisco, "DESCRIBE"}, StoppedStart{"CiscoAtSetup", &RtspCameras::cisco, "SETUP"},
		StoppedStart{"CiscoAtPlay", &RtspCameras::cisco, "PLAY"}),
	[](const auto &info) { return std::string(info.param.name); });

// A media camera's start whose stream cannot be reached: the caller hears
// the failure's code with a message that names the camera by its Url and
// says what to check; the kit prints nothing and reports nothing more.
struct Unreached
{
	const char *name;
	bool listening; // a peer that takes the connection and never answers
	NResult code;
	const char *what;
};

void PrintTo(const Unreached &row, std::ostream *os)
{
	*os << row.name;
}

class RtspStartFailureTest : public RtspCameras::RtspCameraFixture, public ::testing::WithParamInterface<Unreached>
{
};

// A port of ip that nothing listens on: one that was free a moment ago.
int ClosedPort(const std::string &ip)
{
	const int listener = KitTest::LoopbackListener(ip, 0);
	sockaddr_in bound{};
	socklen_t size = sizeof bound;
	getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &size);
	close(listener);
	return ntohs(bound.sin_port);
}

TEST_P(RtspStartFailureTest, TheFailureNamesTheCameraAndWhatToCheck)
{
	const Unreached &row = GetParam();
	const std::string ip = KitTest::ProcessLoopbackAddress();
	std::unique_ptr<KitTest::SilentPeer> silent;
	int port = 554;
	if (row.listening)
	{
		silent = std::make_unique<KitTest::SilentPeer>(ip, port);
		ASSERT_TRUE(silent->Listening()) << ip << ":" << port;
	}
	else
		port = ClosedPort(ip);
	const std::string url = "rtsp://" + ip + ":" + std::to_string(port) + "/camera";
	const NModuleDeviceHandle hDevice = Plug(RtspCameras::mediaUrl, "[Camera]\nDisplayName=Door\nUrl=" + url + "\n");
	ASSERT_NE(hDevice, nullptr);
	const HNDevice hObject = ConfiguredCameras::Object();
	KitTest::StderrCapture printed;
	EXPECT_EQ(Ops().StartCameraCapturing(hDevice, CountChange, hObject), row.code);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "The camera Door at " + url + " " + row.what +
			": check that the camera is on and that the address and port of its Url in VgxMedia.ini are right");
	host_.Destroy();
	if (silent) silent->Close();
	CameraJob::WaitForAll();
	EXPECT_EQ(printed.Text(), "") << "the caller reports the failure";
	EXPECT_EQ(Reports(), std::vector<std::string>{}) << "the caller reports the failure";
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspStartFailureTest,
	::testing::Values(Unreached{"Silent", true, N_E_TIMEOUT, "did not answer in time"},
		Unreached{"Refused", false, N_E_SOCKET, "could not be reached"}),
	[](const auto &info) { return std::string(info.param.name); });

}

}
