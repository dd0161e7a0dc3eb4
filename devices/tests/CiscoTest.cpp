// The Cisco module against a scripted camera on a loopback address: the
// configuration file, the exact login and logout requests, the session's
// RTSP address and the frames of its stream, reply parsing and the
// failures, none of which may show the password.

#include "ConfiguredCameraFixture.h"
#include "FakeModules.h"

#include <NDeviceModule.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <VgxCisco.h>

#include "CiscoHttp.h"
#include <CameraWait.h>
#include <configured/CameraNetwork.h>

#include <KitLoopback.h>
#include <KitScratchFolder.h>
#include <KitOwned.h>
#include <KitServer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace CiscoCases
{

using namespace FakeDevices;
using ConfiguredCameras::added;

namespace
{

const std::string CameraScript()
{
	return ConfiguredCameras::Script("cisco_camera.py");
}

// Every message, parameter and call site of the error chain.
std::string ErrorChainText(HNError hError)
{
	std::string text;
	for (; hError;)
	{
		text += KitTest::ErrorMessage(hError) + "|" + KitTest::ErrorParam(hError) + "|" + KitTest::ErrorCallStack(hError) + "\n";
		HNError hInner = nullptr;
		if (NErrorGetInnerError(hError, &hInner) < 0) break;
		hError = hInner;
	}
	return text;
}

int changes = 0;
NResult CountChange(NModuleDeviceHandle, void *)
{
	++changes;
	return N_OK;
}

class CiscoTest : public ConfiguredCameraTest<VgxCiscoModuleOf>
{
protected:
	CiscoTest() : ConfiguredCameraTest("VgxCisco.ini", u"VgxCisco") {}

	void SetUp() override
	{
		ConfiguredCameraTest::SetUp();
		changes = 0;
	}

	void TearDown() override
	{
		ConfiguredCameraTest::TearDown();
		CiscoSetPeerWait(10000);
	}

	static std::string Ini(const std::string &ip, const std::string &password = "p")
	{
		return "[Camera]\nIp=" + ip + "\nUsername=u\nPassword=" + password + "\n";
	}

	// The requests once the camera got count of request, waiting 10 s at
	// most: a logout is sent on a thread of its own.
	std::vector<std::string> RequestsOnceGot(const std::string &request, size_t count)
	{
		std::vector<std::string> requests = Requests();
		for (int i = 0; i < 500 && static_cast<size_t>(std::count(requests.begin(), requests.end(), request)) < count; ++i)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			requests = Requests();
		}
		return requests;
	}

	static std::string Logout() { return "GET /System.xml?version=1.0&action=logout&sessionID=ab12 HTTP/1.1\r\n\r\n"; }

	// This process's own loopback address of that index (KitLoopback.h).
	static std::string Ip(unsigned index = 0) { return KitTest::ProcessLoopbackAddress(index); }

	// The scripted camera on ip, ports 80 and 554; NULL, with the test
	// failed, when it could not listen there (the test stops before it
	// waits on it).
	std::unique_ptr<KitTest::Server> Camera(const std::string &ip, const char *mode)
	{
		auto camera = std::make_unique<KitTest::Server>(CameraScript(), std::vector<std::string>{ip, mode, Log()});
		if (camera->Started()) return camera;
		ADD_FAILURE() << "the camera could not listen on " << ip << ":80 and :554";
		return nullptr;
	}

	// The one device of a module plugged over a camera at ip.
	NModuleDeviceHandle PlugOne(const std::string &ip, const std::string &password = "p")
	{
		EXPECT_GE(Plug(Ini(ip, password)), 0);
		EXPECT_EQ(added.size(), 1u);
		return added.empty() ? nullptr : added[0];
	}
};


TEST_F(CiscoTest, SectionsMakeCamerasWithTheirDefaults)
{
	ASSERT_GE(Plug("[Camera]\nIp=" + Ip(0) + "\nUsername=u\nPassword=p\n[Camera]\nIp=" + Ip(1) + "\nUsername=u\n"
				   "[Lens]\nIp=" + Ip(2) + "\nUsername=u\nPassword=p\n[microphone]\nip=" + Ip(3) +
				   "\nUSERNAME=u\nPassword=p\nPassword=q\nId=Mic\nDisplayName=Desk\n"),
		0);
	ASSERT_EQ(added.size(), 2u);
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(Text(ops.GetDeviceIdA, added[0]), Ip(0));
	EXPECT_EQ(Text(ops.GetDeviceDisplayNameA, added[0]), Ip(0));
	EXPECT_EQ(Text(ops.GetDeviceIdA, added[1]), "Mic");
	EXPECT_EQ(Text(ops.GetDeviceDisplayNameA, added[1]), "Desk");
	NWChar wide[16] = {};
	EXPECT_EQ(ops.GetDeviceIdW(added[1], wide, 16), 3);
	EXPECT_EQ(std::u16string(wide), u"Mic");
	EXPECT_EQ(Text(ops.GetDeviceMakeA, nullptr), "Cisco");
	NDeviceType type = 0;
	EXPECT_GE(ops.GetDeviceType(added[1], &type), 0);
	EXPECT_EQ(type, ndtCamera);
	EXPECT_EQ(ops.GetSupportedDeviceTypes(), ndtCamera);
	HNMediaFormat *arhFormats = nullptr;
	NInt count = -1;
	EXPECT_GE(ops.GetCaptureDeviceFormats(added[0], &arhFormats, &count), 0);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(arhFormats, nullptr);
}

TEST_F(CiscoTest, WithoutItsFileTheModuleDoesNotPlug)
{
	EXPECT_LT(Plug(""), 0);
}

// A module that cannot plug is no quiet matter: the error-report callbacks
// hear why, as they do of a camera a module leaves out, and the plug-in
// keeps the same error.
TEST_F(CiscoTest, AFailedPlugReachesTheErrorReportCallbacks)
{
	// A VgxCisco.ini that is there but cannot be read.
	std::filesystem::create_directory(std::filesystem::path(scratch_.Path()) / iniName_);
	ReportedErrors reported;
	const NResult plugged = Plug("");
	ASSERT_LT(plugged, 0);
	const auto errors = reported.Take();
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].first, plugged);
	HNError hKept = nullptr;
	ASSERT_GE(NPluginGetError(host_.Plugin(), &hKept), 0);
	EXPECT_EQ(KitTest::ErrorMessage(hKept), errors[0].second) << ErrorChainText(hKept);
}

// Without a VgxCisco.ini no Cisco camera was set up: the plug fails, as the
// module has nothing to look for, but that is no mistake worth a report.
TEST_F(CiscoTest, AMissingConfigurationFailsThePlugUnreported)
{
	ReportedErrors reported;
	const NResult plugged = Plug("");
	ASSERT_LT(plugged, 0);
	EXPECT_TRUE(reported.Take().empty());
	HNError hKept = nullptr;
	ASSERT_GE(NPluginGetError(host_.Plugin(), &hKept), 0);
	EXPECT_NE(KitTest::ErrorParam(hKept).find("VgxCisco.ini"), std::string::npos) << ErrorChainText(hKept);
}

TEST_F(CiscoTest, LoginStreamAndLogoutCarryTheSessionAndEncodedValues)
{
	const auto camera = Camera(Ip(), "ok");
	ASSERT_TRUE(camera);
	NModuleDeviceHandle hDevice = PlugOne(Ip(), "p&q r");
	const NDeviceModuleOperations &ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
	EXPECT_EQ(changes, 1);
	for (int i = 0; i < 3; ++i)
	{
		HNImage hImage = nullptr;
		ASSERT_GE(ops.GetCameraFrame(hDevice, &hImage, hObject), 0) << LastErrorMessage();
		KitTest::Owned image(hImage);
		ASSERT_NE(hImage, nullptr);
		NUInt32 width = 0, height = 0;
		NImageGetWidth(hImage, &width);
		NImageGetHeight(hImage, &height);
		EXPECT_EQ(width, 320u);
		EXPECT_EQ(height, 240u);
	}
	HNImage hOther = reinterpret_cast<HNImage>(&changes);
	EXPECT_GE(ops.GetCameraFrame(hDevice, &hOther, nullptr), 0);
	EXPECT_EQ(hOther, nullptr) << "another object reads nothing";
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	ASSERT_GE(ops.GetCaptureDeviceFormats(hDevice, &arhFormats, &count), 0) << LastErrorMessage();
	EXPECT_GE(count, 1);
	NObjectFreeArray(reinterpret_cast<HNObject *>(arhFormats), count);
	NBool capturing = NFalse;
	EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0);
	EXPECT_TRUE(capturing);
	EXPECT_EQ(ops.StartCameraCapturing(hDevice, CountChange, hObject), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "Capture device is already capturing");
	EXPECT_GE(ops.StopCameraCapturing(hDevice, nullptr), 0);
	EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0);
	EXPECT_TRUE(capturing) << "another object cannot stop it";
	EXPECT_GE(ops.StopCameraCapturing(hDevice, hObject), 0);
	EXPECT_EQ(changes, 2);
	const std::vector<std::string> requests = RequestsOnceGot(Logout(), 1);
	ASSERT_GE(requests.size(), 3u);
	EXPECT_EQ(requests[0], "GET /System.xml?version=1.0&action=login&userName=u&password=p%26q%20r HTTP/1.1\r\n\r\n");
	EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")),
		"OPTIONS rtsp://" + Ip() +
			"/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=ab12&ChannelID=1&ChannelName=Channel1 RTSP/1.0");
	EXPECT_EQ(requests.back(), "GET /System.xml?version=1.0&action=logout&sessionID=ab12 HTTP/1.1\r\n\r\n");
}

// A camera that sets the stream up but never sends it: the start gives up
// after the reader's wait for the first picture and logs out again.
TEST_F(CiscoTest, MuteStreamFailsTheStartAndLogsOut)
{
	const auto camera = Camera(Ip(), "mute");
	ASSERT_TRUE(camera);
	NModuleDeviceHandle hDevice = PlugOne(Ip());
	const NDeviceModuleOperations &ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	EXPECT_LT(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0);
	NBool capturing = NTrue;
	EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0);
	EXPECT_FALSE(capturing);
	EXPECT_EQ(changes, 0);
	const std::vector<std::string> requests = RequestsOnceGot(Logout(), 1);
	ASSERT_FALSE(requests.empty());
	EXPECT_EQ(requests.back(), "GET /System.xml?version=1.0&action=logout&sessionID=ab12 HTTP/1.1\r\n\r\n");
}

// A stream that ended leaves its session for the stop; a start instead
// ends it (its logout on a thread of its own) before it logs in again.
TEST_F(CiscoTest, AStartAfterTheStreamEndedLogsOutTheFirstSession)
{
	const auto camera = Camera(Ip(), "brief");
	ASSERT_TRUE(camera);
	NModuleDeviceHandle hDevice = PlugOne(Ip());
	const NDeviceModuleOperations &ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE("start " + std::to_string(round));
		ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
		NBool capturing = NTrue;
		for (int i = 0; i < 100 && capturing; ++i)
		{
			HNImage hImage = nullptr;
			ops.GetCameraFrame(hDevice, &hImage, hObject);
			NObjectFree(hImage);
			EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0);
		}
		ASSERT_FALSE(capturing) << "the stream did not end";
	}
	EXPECT_GE(ops.StopCameraCapturing(hDevice, hObject), 0);
	const std::string login = "GET /System.xml?version=1.0&action=login&userName=u&password=p HTTP/1.1\r\n\r\n";
	const std::string logout = Logout();
	std::vector<std::string> sessions;
	for (const std::string &request : RequestsOnceGot(logout, 2))
		if (request == login || request == logout) sessions.push_back(request);
	// The first logout and the second login may cross.
	std::sort(sessions.begin(), sessions.end());
	EXPECT_EQ(sessions, (std::vector<std::string>{login, login, logout, logout}));
}

// A camera that never answers its logout: the stop does not wait for it,
// nor does any other call meanwhile (the same device's, another device's,
// the module's refresh, a second start, the unplug), and the logout was
// sent all the same.
TEST_F(CiscoTest, AStopWaitsForNoLogoutAnswer)
{
	const auto camera = Camera(Ip(0), "silentlogout");
	ASSERT_TRUE(camera);
	// The logout's wait is far longer than the bounds below.
	CiscoSetPeerWait(120000);
	ASSERT_GE(Plug(Ini(Ip(0)) + Ini(Ip(1))), 0);
	ASSERT_EQ(added.size(), 2u);
	const NDeviceModuleOperations ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	const auto took = [](const std::function<void()> &call) {
		const auto start = std::chrono::steady_clock::now();
		call();
		return std::chrono::steady_clock::now() - start;
	};
	for (size_t round = 1; round <= 2; ++round)
	{
		SCOPED_TRACE("round " + std::to_string(round));
		ASSERT_GE(ops.StartCameraCapturing(added[0], CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
		NResult stopped = N_E_FAILED;
		std::chrono::steady_clock::duration stopTook{};
		std::thread stopping([&] { stopTook = took([&] { stopped = ops.StopCameraCapturing(added[0], hObject); }); });
		// The logout reached the camera, which will not answer it.
		const std::vector<std::string> requests = RequestsOnceGot(Logout(), round);
		EXPECT_EQ(static_cast<size_t>(std::count(requests.begin(), requests.end(), Logout())), round);
		NBool capturing = NTrue;
		EXPECT_LT(took([&] { ops.IsCameraCapturing(added[1], &capturing, hObject); }), std::chrono::seconds(10));
		EXPECT_LT(took([&] { ops.RefreshDevices(); }), std::chrono::seconds(10));
		EXPECT_LT(took([&] { ops.IsCameraCapturing(added[0], &capturing, hObject); }), std::chrono::seconds(10));
		stopping.join();
		EXPECT_GE(stopped, 0) << LastErrorMessage();
		EXPECT_LT(stopTook, std::chrono::seconds(10));
	}
	EXPECT_EQ(changes, 4);
	// The unplug, with a last session to end.
	ASSERT_GE(ops.StartCameraCapturing(added[0], CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
	EXPECT_LT(took([&] { host_.Destroy(); }), std::chrono::seconds(10));
	// The library's clean-up ends the logouts' waits at once.
	EXPECT_LT(took([] { CameraJob::WaitForAll(); }), std::chrono::seconds(10));
}

// The reader tells when the stream ends: the device no longer captures as
// soon as it has, not only once a frame take has found the end, and a start
// then is a new capture, not a second one.
TEST_F(CiscoTest, AnEndedStreamIsNotCapturingBeforeATakeFindsTheEnd)
{
	const auto camera = Camera(Ip(), "short");
	ASSERT_TRUE(camera);
	NModuleDeviceHandle hDevice = PlugOne(Ip());
	const NDeviceModuleOperations &ops = Ops();
	HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
	NBool capturing = NTrue;
	// The stream's pictures are taken only while the device still says it
	// captures; none of those takes may come back empty.
	for (int take = 0; take < 10 && capturing; ++take)
	{
		for (int i = 0; i < 300 && capturing; ++i)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			ASSERT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0) << LastErrorMessage();
		}
		if (!capturing) break;
		HNImage hImage = nullptr;
		ASSERT_GE(ops.GetCameraFrame(hDevice, &hImage, hObject), 0) << LastErrorMessage();
		KitTest::Owned image(hImage);
		ASSERT_NE(hImage, nullptr) << "a take found the end before the device said so";
	}
	ASSERT_FALSE(capturing) << "the stream did not end";
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, hObject), 0) << ErrorChainText(NErrorGetLast());
	EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, hObject), 0);
	EXPECT_TRUE(capturing);
	EXPECT_GE(ops.StopCameraCapturing(hDevice, hObject), 0);
	const std::vector<std::string> requests = RequestsOnceGot(Logout(), 2);
	EXPECT_EQ(std::count(requests.begin(), requests.end(), Logout()), 2) << "each session logs out once";
}

TEST_F(CiscoTest, ACapitalLengthHeaderIsReadUpToTheStatedBody)
{
	const auto camera = Camera(Ip(), "upper");
	ASSERT_TRUE(camera);
	CiscoSecret reply;
	const NResult length = CiscoHttpGet(Ip().c_str(), "/System.xml?version=1.0&action=login", &reply);
	ASSERT_GE(length, 0) << LastErrorMessage();
	EXPECT_EQ(static_cast<size_t>(length), reply.text.size());
	EXPECT_EQ(reply.text.substr(reply.text.find("\r\n\r\n") + 4), "<Result>Success</Result>\r\nsessionID:   ab12\r\n");
	std::string session;
	EXPECT_GE(CiscoParseLoginReply(reply.text, &session), 0);
	EXPECT_EQ(session, "ab12");
}

// Failing cameras: the start fails with the code and message, the device
// stays idle, and neither the error chain nor the standard error holds the
// password.
TEST_F(CiscoTest, FailuresNameNoCredential)
{
	const struct
	{
		const char *mode; // none: nobody listens
		NResult code;
		const char *message;
	} cases[] = {
		{"fail", N_E_FAILED, "Login failed"},
		{"badid", N_E_FAILED, "Failed to parse session id"},
		{"nolength", N_E_FAILED, "Content-length not found"},
		{"long", N_E_FAILED, "Response too long"},
		{"silent", N_E_TIMEOUT, nullptr},
		{nullptr, N_E_SOCKET, nullptr},
	};
	static_assert(std::size(cases) <= KitTest::processLoopbackAddresses);
	std::string ini;
	for (size_t i = 0; i < std::size(cases); ++i) ini += Ini(Ip(static_cast<unsigned>(i)), "S3cr&t");
	ASSERT_GE(Plug(ini), 0);
	ASSERT_EQ(added.size(), std::size(cases));
	const NDeviceModuleOperations &ops = Ops();
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		const auto &row = cases[i];
		const std::string ip = Ip(static_cast<unsigned>(i));
		SCOPED_TRACE(row.mode ? row.mode : "nobody listens");
		std::unique_ptr<KitTest::Server> camera;
		if (row.mode)
		{
			camera = Camera(ip, row.mode);
			ASSERT_TRUE(camera);
		}
		// Only the silent camera needs its wait to run out; the others
		// answer, however loaded the machine.
		CiscoSetPeerWait(row.code == N_E_TIMEOUT ? 500 : 10000);
		::testing::internal::CaptureStderr();
		const NResult result = ops.StartCameraCapturing(added[i], CountChange, nullptr);
		const std::string chain = ErrorChainText(NErrorGetLast());
		const std::string errors = ::testing::internal::GetCapturedStderr();
		EXPECT_EQ(result, row.code) << chain;
		if (row.message)
		{
			// The reply's fault, under what names the camera and what to check.
			EXPECT_EQ(LastErrorMessage(), "The Cisco camera " + ip +
					" did not accept the login: check that Ip in VgxCisco.ini names a Cisco camera and that "
					"Username and Password are its own");
			EXPECT_EQ(KitTest::ErrorMessage(NErrorInnerError(NErrorGetLast())), row.message);
		}
		for (const std::string &text : {chain, errors})
		{
			EXPECT_EQ(text.find("S3cr"), std::string::npos) << text;
			EXPECT_EQ(text.find("password"), std::string::npos) << text;
		}
		NBool capturing = NTrue;
		EXPECT_GE(ops.IsCameraCapturing(added[i], &capturing, nullptr), 0);
		EXPECT_FALSE(capturing);
	}
	EXPECT_EQ(changes, 0);
}

TEST(CiscoReplyTest, PercentEncodingKeepsOnlyTheUnreservedSet)
{
	std::string out;
	CameraAppendPercentEncoded(out, "aZ09-._~ &=?#%/\r\n\xC3\xA9");
	EXPECT_EQ(out, "aZ09-._~%20%26%3D%3F%23%25%2F%0D%0A%C3%A9");
}

TEST(CiscoReplyTest, LoginRepliesTable)
{
	const struct
	{
		const char *reply;
		NResult code;
		const char *session;
	} cases[] = {
		{"<a>Success</a>sessionID: Ab12", N_OK, "Ab12"},
		{"<a>Success</a>sessionID:    x9 rest", N_OK, "x9"},
		{"<a>success</a>sessionID: x9", N_E_FAILED, nullptr},
		{"<a>Success</a>sessionid: x9", N_E_FAILED, nullptr},
		{"<a>Success</a>sessionID: ", N_E_FAILED, nullptr},
		{"<a>Success</a>sessionID: -x", N_E_FAILED, nullptr},
	};
	for (const auto &row : cases)
	{
		std::string session;
		EXPECT_EQ(CiscoParseLoginReply(row.reply, &session), row.code) << row.reply;
		if (row.session) { EXPECT_EQ(session, row.session); }
	}
}

TEST(CiscoReplyTest, RepliesEndAtTheirLengthAndNoLater)
{
	const struct
	{
		std::vector<std::string> pieces;
		NResult code;
		bool complete;
	} cases[] = {
		{{"HTTP/1.1 200 OK\r\nContent-length: 2\r\n\r", "\nab"}, N_OK, true},
		{{"HTTP/1.1 200 OK\r\ncontent-LENGTH: 3\r\n\r\nab"}, N_OK, false},
		{{"HTTP/1.1 200 OK\r\nContent-length: 1\r\n\r\nab"}, N_E_FAILED, false},
		{{"HTTP/1.1 200 OK\r\nContent-length: x\r\n\r\n"}, N_E_FAILED, false},
		{{"HTTP/1.1 200 OK\r\nContent-length: 99999999999\r\n\r\n"}, N_E_FAILED, false},
		{{"HTTP/1.1 200 OK\r\nX: 1\r\n\r\nContent-length: 1\r\n"}, N_E_FAILED, false},
	};
	for (const auto &row : cases)
	{
		CiscoReply reply;
		NResult result = N_OK;
		bool complete = false;
		for (const std::string &piece : row.pieces)
			if ((result = reply.Add(piece.data(), piece.size(), &complete)) < 0) break;
		EXPECT_EQ(result, row.code) << row.pieces[0];
		EXPECT_EQ(complete, row.complete) << row.pieces[0];
	}
}

}

} // namespace CiscoCases
