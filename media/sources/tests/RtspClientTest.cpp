// The RTSP client against a scripted python3 server on the loopback: the
// exact requests, the session description, and servers that misbehave.

#include "ScriptedRtspServer.h"
#include "rtsp/NetworkTimeouts.h"

#include <KitLoopback.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NRtsp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RtspClientCases
{

namespace
{

// The peer wait stays at its 10 s where a call must succeed: a loaded
// machine may take a while to run the scripted server.  Calls that must run
// out of time get a short wait of their own.
class RtspClient : public ::testing::Test
{
protected:
	void TearDown() override
	{
		RtspTimeouts::SetPeerMillisecondsForTest(10000);
		RtspTimeouts::SetCallMillisecondsForTest(10000);
	}
};

const char *agent = "User-Agent: Kelvarith RTSP/RTP (v 1.0)\r\n";

// A session with the server, set up and playing.
KitTest::OwnedHandle Playing(const ScriptedRtspServer &server)
{
	HRtsp hRtsp = nullptr;
	EXPECT_EQ(RtspCreate(server.Url().c_str(), &hRtsp), N_OK);
	KitTest::OwnedHandle session(hRtsp);
	if (hRtsp)
	{
		EXPECT_EQ(RtspSetup(hRtsp, nullptr), N_OK);
		EXPECT_EQ(RtspPlay(hRtsp, nullptr), N_OK);
	}
	return session;
}

TEST_F(RtspClient, SessionRequestsAndPackets)
{
	ScriptedRtspServer server("normal");
	HRtsp hRtsp = nullptr;
	ASSERT_EQ(RtspCreate(server.Url().c_str(), &hRtsp), N_OK);
	MediaSession *pSession = nullptr;
	ASSERT_EQ(RtspGetMediaSession(hRtsp, &pSession), N_OK);
	ASSERT_EQ(pSession->mediaCount, 1);
	EXPECT_STREQ(pSession->szSessionName, "Scripted");
	EXPECT_STREQ(pSession->arMedia[0]->szCodecName, "JPEG");
	EXPECT_EQ(pSession->arMedia[0]->clockRate, 90000u);
	EXPECT_EQ(pSession->arMedia[0]->mediaKind, 1);
	ASSERT_EQ(RtspSetMediaIndex(hRtsp, 0), N_OK);
	EXPECT_EQ(RtspSetMediaIndex(hRtsp, 1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(RtspGetPacket(hRtsp, nullptr, nullptr), N_E_INVALID_OPERATION);
	ASSERT_EQ(RtspSetup(hRtsp, nullptr), N_OK);
	EXPECT_EQ(RtspSetup(hRtsp, nullptr), N_E_INVALID_OPERATION);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_INVALID_OPERATION, "Rtsp connection is already setuped", nullptr));
	char *response = nullptr;
	ASSERT_EQ(RtspPlay(hRtsp, &response), N_OK);
	ASSERT_NE(response, nullptr);
	EXPECT_EQ(std::string(response).rfind("RTSP/1.0 200 OK\r\n", 0), 0u);
	NFree(response);
	// The datagram from 127.0.0.2 came first and was dropped.
	NByte *packet = nullptr;
	NInt size = 0;
	ASSERT_EQ(RtspGetPacket(hRtsp, &packet, &size), N_OK);
	ASSERT_EQ(size, 13);
	EXPECT_EQ(packet[12], 1);
	NFree(packet);
	RtspTimeouts::SetPeerMillisecondsForTest(500);
	EXPECT_EQ(RtspGetPacket(hRtsp, &packet, &size), N_E_TIMEOUT);
	RtspTimeouts::SetPeerMillisecondsForTest(10000);
	EXPECT_EQ(RtspKeepAlive(hRtsp, nullptr), N_OK);
	NObjectFree(hRtsp);

	const std::string base = "rtsp://127.0.0.1/live";
	const std::vector<std::string> expected = {
		"OPTIONS " + base + " RTSP/1.0\r\nCSeq: 1\r\n" + agent + "\r\n",
		"DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 2\r\n" + agent + "Accept: application/sdp\r\n\r\n",
		"SETUP " + base + "/trackID=0 RTSP/1.0\r\nCSeq: 3\r\n" + agent + "Transport: RTP/AVP;unicast;client_port=",
		"PLAY " + base + " RTSP/1.0\r\nCSeq: 4\r\n" + agent + "Session: abc123\r\nRange: npt=0.000-\r\n\r\n",
		"OPTIONS " + base + " RTSP/1.0\r\nCSeq: 5\r\n" + agent + "Session: abc123\r\n\r\n",
	};
	const std::vector<std::string> requests = server.Requests();
	ASSERT_EQ(requests.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i)
		EXPECT_EQ(requests[i].substr(0, expected[i].size()), expected[i]) << "request " << i;
}

TEST_F(RtspClient, AbsoluteControlIsSentAlone)
{
	ScriptedRtspServer server("absolute");
	HRtsp hRtsp = nullptr;
	ASSERT_EQ(RtspCreate(server.Url("/cam").c_str(), &hRtsp), N_OK);
	ASSERT_EQ(RtspSetup(hRtsp, nullptr), N_OK);
	NObjectFree(hRtsp);
	const std::vector<std::string> requests = server.Requests();
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_EQ(requests[2].rfind("SETUP rtsp://127.0.0.1/other/track RTSP/1.0\r\n", 0), 0u);
}

TEST_F(RtspClient, RefusedUrls)
{
	const struct
	{
		const char *url;
		NResult code;
		const char *message;
	} cases[] = {
		{"rtsp://user:secret@127.0.0.1:1/x", N_E_NOT_SUPPORTED, "Authentication is not supported yet"},
		{"rtsp://user@127.0.0.1/x", N_E_NOT_SUPPORTED, "Authentication is not supported yet"},
		{"RTSP://127.0.0.1/x", N_E_NOT_SUPPORTED, "Currently only Rtsp protocol supported"},
		{"rtsp://127.0.0.1:/x", N_E_FORMAT, "No port number follows ':'"},
		{"rtsp://[::1]:8554/x", N_E_NOT_SUPPORTED, "IPv6 addresses are not supported"},
		{"rtsp://[fe80::1%25eth0]/x", N_E_NOT_SUPPORTED, "IPv6 addresses are not supported"},
	};
	for (const auto &c : cases)
	{
		HRtsp hRtsp = reinterpret_cast<HRtsp>(1);
		KitTest::StderrCapture capture;
		EXPECT_EQ(RtspCreate(c.url, &hRtsp), c.code) << c.url;
		EXPECT_TRUE(KitTest::LastErrorIs(c.code, c.message, nullptr)) << c.url;
		EXPECT_EQ(capture.Text().find("secret"), std::string::npos);
		EXPECT_EQ(hRtsp, nullptr);
	}
}

TEST_F(RtspClient, DynamicPayloadTypeNeedsRtpmap)
{
	ScriptedRtspServer server("dynamic");
	HRtsp hRtsp = nullptr;
	KitTest::StderrCapture capture;
	EXPECT_EQ(RtspCreate(server.Url().c_str(), &hRtsp), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_OUT_OF_RANGE,
		"Actual Rtp payload type does not match any of the known types", nullptr));
	EXPECT_EQ(hRtsp, nullptr);
}

TEST_F(RtspClient, HostileServersEndWithinTheBound)
{
	const struct
	{
		const char *mode;
		NResult code;
	} cases[] = {
		{"endless", N_E_FAILED},
		{"length=4294967296", N_E_FAILED},
		{"length=2000000", N_E_FAILED},
	};
	for (const auto &c : cases)
	{
		ScriptedRtspServer server(c.mode);
		HRtsp hRtsp = nullptr;
		KitTest::StderrCapture capture;
		EXPECT_EQ(RtspCreate(server.Url().c_str(), &hRtsp), c.code) << c.mode;
		EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Could not perform RTSP query", nullptr)) << c.mode;
	}
	ScriptedRtspServer silent("silence");
	HRtsp hRtsp = nullptr;
	KitTest::StderrCapture capture;
	RtspTimeouts::SetPeerMillisecondsForTest(500);
	EXPECT_LT(RtspCreate(silent.Url().c_str(), &hRtsp), 0);
	HNError hInner = nullptr;
	ASSERT_EQ(NErrorGetInnerError(NErrorGetLast(), &hInner), N_OK);
	NInt external = 0;
	ASSERT_NE(hInner, nullptr);
	EXPECT_EQ(NErrorGetExternalError(hInner, &external), N_OK);
	EXPECT_EQ(external, 10060);
}

// A server that takes the connection and says nothing, or one whose
// connects are dropped: a listener whose queue one connection, never
// taken, fills, so that the next SYN finds no room.
enum class Silence
{
	afterConnect,
	atConnect
};

class SilentServer
{
public:
	explicit SilentServer(Silence silence)
	{
		if (silence == Silence::afterConnect)
		{
			pScripted_ = std::make_unique<ScriptedRtspServer>("silence");
			url_ = pScripted_->Url();
			return;
		}
		pDropping_ = std::make_unique<KitTest::DroppingListener>("127.0.0.1", 0);
		if (pDropping_->Dropping()) url_ = "rtsp://127.0.0.1:" + std::to_string(pDropping_->Port()) + "/live";
	}
	// Empty when the server could not be made.
	const std::string &Url() const { return url_; }

private:
	std::unique_ptr<ScriptedRtspServer> pScripted_;
	std::unique_ptr<KitTest::DroppingListener> pDropping_;
	std::string url_;
};

struct SilenceCase
{
	const char *name;
	Silence silence;
};

void PrintTo(const SilenceCase &row, std::ostream *pOut)
{
	*pOut << row.name;
}

class RtspSilentServer : public RtspClient, public ::testing::WithParamInterface<SilenceCase>
{
};

NBool GaveUp(void *pGaveUp)
{
	return static_cast<std::atomic<bool> *>(pGaveUp)->load() ? NTrue : NFalse;
}

// A caller that gives up while the server is silent: the create's wait
// ends with it, long before the server's 10 s, and nothing is reported.
TEST_P(RtspSilentServer, ACallerThatGivesUpEndsTheWait)
{
	SilentServer silent(GetParam().silence);
	ASSERT_FALSE(silent.Url().empty());
	std::atomic<bool> gaveUp{false};
	KitTest::StderrCapture capture;
	ASSERT_EQ(RtspSetThreadInterrupt(GaveUp, &gaveUp), N_OK);
	std::thread givingUp([&gaveUp] {
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		gaveUp = true;
	});
	const auto start = std::chrono::steady_clock::now();
	HRtsp hRtsp = nullptr;
	const NResult created = RtspCreate(silent.Url().c_str(), &hRtsp);
	const auto took = std::chrono::steady_clock::now() - start;
	givingUp.join();
	RtspSetThreadInterrupt(nullptr, nullptr);
	EXPECT_EQ(created, N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "The wait for the RTSP server was given up", nullptr);
	EXPECT_EQ(hRtsp, nullptr);
	EXPECT_LT(took, std::chrono::seconds(5)) << "the wait went on after its caller gave up";
	EXPECT_EQ(capture.Text(), "");
}

// A caller that may give up but does not keeps the peer wait: the create
// fails when it runs out, as a socket wait that ran out.
TEST_P(RtspSilentServer, ACallerThatStaysWaitsThePeerWait)
{
	SilentServer silent(GetParam().silence);
	ASSERT_FALSE(silent.Url().empty());
	std::atomic<bool> gaveUp{false};
	KitTest::StderrCapture capture;
	RtspTimeouts::SetPeerMillisecondsForTest(500);
	ASSERT_EQ(RtspSetThreadInterrupt(GaveUp, &gaveUp), N_OK);
	HRtsp hRtsp = nullptr;
	const NResult created = RtspCreate(silent.Url().c_str(), &hRtsp);
	RtspSetThreadInterrupt(nullptr, nullptr);
	EXPECT_LT(created, 0);
	EXPECT_NE(created, N_E_INVALID_OPERATION);
	EXPECT_EQ(hRtsp, nullptr);
	HNError hInner = nullptr;
	ASSERT_EQ(NErrorGetInnerError(NErrorGetLast(), &hInner), N_OK);
	ASSERT_NE(hInner, nullptr);
	NInt external = 0;
	EXPECT_EQ(NErrorGetExternalError(hInner, &external), N_OK);
	EXPECT_EQ(external, 10060);
}

INSTANTIATE_TEST_SUITE_P(Servers, RtspSilentServer,
	::testing::Values(SilenceCase{"AfterConnect", Silence::afterConnect}, SilenceCase{"AtConnect", Silence::atConnect}),
	[](const ::testing::TestParamInfo<SilenceCase> &info) { return std::string(info.param.name); });

TEST_F(RtspClient, SilenceAfterPlayEndsTheTake)
{
	ScriptedRtspServer server("silentplay");
	KitTest::OwnedHandle session = Playing(server);
	ASSERT_TRUE(session);
	NByte *packet = nullptr;
	NInt size = 0;
	RtspTimeouts::SetPeerMillisecondsForTest(500);
	EXPECT_EQ(RtspGetPacket(session.get(), &packet, &size), N_E_TIMEOUT);
	EXPECT_EQ(packet, nullptr);
}

// Servers that answer a byte every half second, within every socket wait:
// the create, the SETUP or the PLAY fails once its call has taken its
// bound (here 2 s; the answers would take over 20 s), and the calls before
// it succeed.
TEST_F(RtspClient, SlowAnswersFailTheCallAtItsBound)
{
	const struct
	{
		const char *mode;
		int failing; // 0 create, 1 SETUP, 2 PLAY
	} cases[] = {{"trickle", 0}, {"trickle=SETUP", 1}, {"trickle=PLAY", 2}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.mode);
		ScriptedRtspServer server(c.mode);
		RtspTimeouts::SetCallMillisecondsForTest(2000);
		HRtsp hRtsp = nullptr;
		NResult results[3] = {N_OK, N_OK, N_OK};
		std::chrono::steady_clock::duration took{};
		for (int call = 0; call <= c.failing; ++call)
		{
			const auto start = std::chrono::steady_clock::now();
			KitTest::StderrCapture capture;
			results[call] = call == 0 ? RtspCreate(server.Url().c_str(), &hRtsp) :
				call == 1			  ? RtspSetup(hRtsp, nullptr) :
										RtspPlay(hRtsp, nullptr);
			took = std::chrono::steady_clock::now() - start;
		}
		for (int call = 0; call < c.failing; ++call) EXPECT_EQ(results[call], N_OK) << "call " << call;
		EXPECT_EQ(results[c.failing], N_E_TIMEOUT);
		EXPECT_TRUE(KitTest::LastErrorIs(N_E_TIMEOUT, "The RTSP server did not answer in time", nullptr));
		EXPECT_LT(took, std::chrono::seconds(10));
		NObjectFree(hRtsp);
	}
}

// A SETUP answer without "server_port": the socket hears the server's
// address only, so 2,100 broken datagrams from 127.0.0.2, enough to end a
// stream that took them, never arrive, and the server's packet does.
TEST_F(RtspClient, WithoutAServerPortOnlyTheServersAddressIsHeard)
{
	ScriptedRtspServer server("noserverport");
	KitTest::OwnedHandle session = Playing(server);
	ASSERT_TRUE(session);
	NByte *packet = nullptr;
	NInt size = 0;
	ASSERT_EQ(RtspGetPacket(session.get(), &packet, &size), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(size, 13);
	EXPECT_EQ(packet[12], 1);
	NFree(packet);
}

} // namespace

} // namespace RtspClientCases
