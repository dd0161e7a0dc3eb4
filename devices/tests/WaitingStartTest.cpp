// Calls on a camera while a call of its own waits for a camera that takes
// the connection and never answers: a start (Cisco's login, the MOBOTIX
// first frame, the media camera's stream over a URL) or the media camera's
// formats, whose reader is made over the network.  Every other call on the
// camera answers while the wait goes on; a stop or an unplug ends the wait
// at once with -7, and the camera never captured.  (The Prosillica
// module's start opens its camera through the vendor library at once: it
// has no network wait to meet.)

#include "ConfiguredCameraFixture.h"

#include <CameraWait.h>
#include <KitLoopback.h>
#include <KitServer.h>
#include <KitScratchFolder.h>
#include <NMediaFormat.h>
#include <NObject.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>

#include "CiscoHttp.h"
#include "MobotixModule.h"
#include "WaitedCameras.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WaitingStartCases
{

using ConfiguredCameras::added;
using ConfiguredCameras::changes;
using ConfiguredCameras::CountChange;
using ConfiguredCameras::Object;
using WaitedCameras::DroppingCamera;
using WaitedCameras::RtspAnswer;

namespace
{

struct Module
{
	HNModule (*moduleOf)();
	const char16_t *fileName;
	const char *iniName;
	// The camera's address goes between the two: a loopback address of the
	// test process's own, since single-test entries run the table at once.
	const char *iniBeforeIp;
	const char *iniAfterIp;
	int port;
};

const Module cisco = {VgxCiscoModuleOf, u"VgxCisco", "VgxCisco.ini", "[Camera]\nIp=", "\nUsername=u\nPassword=p\n", 80};
const Module mobotix = {VgxMobotixModuleOf, u"VgxMobotix", "VgxMobotix.ini", "[Camera]\nIp=", "\n", 80};
const Module mediaUrl = {VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", "[Camera]\nDisplayName=Door\nUrl=rtsp://", "/silent\n", 554};

// What waits for the camera.
enum class Waiter
{
	start,
	formats
};

// What another thread does meanwhile.
enum class Call
{
	isCapturing,
	stop,
	frame,
	formats,
	currentFormat,
	setFormat,
	name,
	unplug
};

struct WaitingCase
{
	const char *name;
	const Module *pModule;
	Waiter waiter;
	Call call;
};

void PrintTo(const WaitingCase &row, std::ostream *pOut)
{
	*pOut << row.name;
}

std::string LastMessage()
{
	return KitTest::ErrorMessage(NErrorGetLast());
}

// Entries in a folder of /proc/self: the process's threads or its open
// descriptors.
size_t Entries(const char *folder)
{
	size_t count = 0;
	for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder)) ++count;
	return count;
}

// A camera module plugged over a camera at the process's loopback address.
class CameraWaitTest : public CameraModuleTest
{
protected:
	CameraWaitTest() : CameraModuleTest(ConfiguredCameras::host) {}

	void SetUp() override
	{
		CameraModuleTest::SetUp();
		added.clear();
		changes = 0;
	}

	void TearDown() override
	{
		host_.Destroy();
		// What the calls gave up on ends once its peer is gone, before the
		// next test (a logout's failure reaches the report callbacks).
		if (pPeer_) pPeer_->Close();
		CameraJob::WaitForAll();
		CameraModuleTest::TearDown();
		CiscoSetPeerWait(10000);
		MobotixSetWaits(10000, 5000);
	}

	NModuleDeviceHandle PlugOne(const Module &module)
	{
		std::ofstream(std::filesystem::path(scratch_.Path()) / module.iniName) << module.iniBeforeIp << KitTest::ProcessLoopbackAddress() << module.iniAfterIp;
		EXPECT_GE(host_.Plug(module.moduleOf(), module.fileName, std::filesystem::path(scratch_.Path()).u16string()), 0)
			<< LastMessage();
		EXPECT_EQ(added.size(), 1u);
		return added.empty() ? nullptr : added[0];
	}

	KitTest::ScratchFolder scratch_;
	std::unique_ptr<KitTest::SilentPeer> pPeer_;
};

class WaitingStartTest : public CameraWaitTest, public ::testing::WithParamInterface<WaitingCase>
{
protected:
	// Makes the call and checks its answer.
	void Make(Call call, NModuleDeviceHandle hDevice)
	{
		const NDeviceModuleOperations &ops = Ops();
		switch (call)
		{
		case Call::isCapturing:
		{
			NBool capturing = NTrue;
			EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, Object()), 0) << LastMessage();
			EXPECT_FALSE(capturing) << "a starting camera is not capturing";
			break;
		}
		case Call::stop: EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0) << LastMessage(); break;
		case Call::frame:
		{
			HNImage hImage = nullptr;
			EXPECT_GE(ops.GetCameraFrame(hDevice, &hImage, Object()), 0) << LastMessage();
			EXPECT_EQ(hImage, nullptr) << "a camera not capturing yet gives no frame";
			NObjectFree(hImage);
			break;
		}
		case Call::formats:
		{
			HNMediaFormat *arhFormats = nullptr;
			NInt count = -1;
			EXPECT_GE(ops.GetCaptureDeviceFormats(hDevice, &arhFormats, &count), 0) << LastMessage();
			EXPECT_EQ(count, 0) << "none known before the stream";
			NObjectFreeArray(arhFormats, count);
			break;
		}
		case Call::currentFormat:
		{
			HNMediaFormat hFormat = nullptr;
			EXPECT_GE(ops.GetCaptureDeviceCurrentFormat(hDevice, &hFormat), 0) << LastMessage();
			EXPECT_EQ(hFormat, nullptr);
			NObjectFree(hFormat);
			break;
		}
		case Call::setFormat:
		{
			HNVideoFormat hFormat = nullptr;
			ASSERT_GE(NVideoFormatCreate(&hFormat), 0);
			EXPECT_GE(ops.SetCaptureDeviceCurrentFormat(hDevice, hFormat, Object()), 0) << LastMessage();
			NObjectFree(hFormat);
			break;
		}
		case Call::name:
			EXPECT_GT(ops.GetDeviceDisplayNameA(hDevice, nullptr, 0), 0) << LastMessage();
			break;
		case Call::unplug: host_.Destroy(); break;
		}
	}
};

TEST_P(WaitingStartTest, TheCallAnswersWhileTheCameraIsAwaitedAndAStopEndsTheWait)
{
	const WaitingCase &row = GetParam();
	const std::string ip = KitTest::ProcessLoopbackAddress();
	pPeer_ = std::make_unique<KitTest::SilentPeer>(ip, row.pModule->port);
	ASSERT_TRUE(pPeer_->Listening()) << ip << ":" << row.pModule->port;
	const NModuleDeviceHandle hDevice = PlugOne(*row.pModule);
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations ops = Ops();

	std::atomic<bool> waitEnded{false};
	NResult waitResult = N_OK;
	std::string waitMessage;
	std::thread waiting([&] {
		if (row.waiter == Waiter::start)
			waitResult = ops.StartCameraCapturing(hDevice, CountChange, Object());
		else
		{
			HNMediaFormat *arhFormats = nullptr;
			NInt count = 0;
			waitResult = ops.GetCaptureDeviceFormats(hDevice, &arhFormats, &count);
			NObjectFreeArray(arhFormats, count);
		}
		waitMessage = LastMessage();
		waitEnded = true;
	});
	// The waiting call reached the camera, which will never answer.
	pPeer_->WaitForConnection();
	Make(row.call, hDevice);
	const bool endedBeforeTheCall = waitEnded.load();
	if (row.call != Call::stop && row.call != Call::unplug)
	{
		EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	}
	waiting.join();

	// A stop or an unplug ends the wait itself, as soon as it can.
	if (row.call != Call::stop && row.call != Call::unplug)
	{
		EXPECT_FALSE(endedBeforeTheCall) << "the call waited for the camera's wait to end (" << waitResult << " "
										 << waitMessage << ")";
	}
	EXPECT_EQ(waitResult, N_E_INVALID_OPERATION);
	EXPECT_EQ(waitMessage, "The device was stopped while it waited for its camera");
	EXPECT_EQ(changes, 0) << "the camera never captured";
	if (row.call != Call::unplug)
	{
		NBool capturing = NTrue;
		EXPECT_GE(Ops().IsCameraCapturing(hDevice, &capturing, Object()), 0);
		EXPECT_FALSE(capturing);
	}
}

INSTANTIATE_TEST_SUITE_P(Calls, WaitingStartTest,
	::testing::Values(WaitingCase{"CiscoStartIsCapturing", &cisco, Waiter::start, Call::isCapturing},
		WaitingCase{"CiscoStartStop", &cisco, Waiter::start, Call::stop},
		WaitingCase{"CiscoStartFrame", &cisco, Waiter::start, Call::frame},
		WaitingCase{"CiscoStartFormats", &cisco, Waiter::start, Call::formats},
		WaitingCase{"CiscoStartCurrentFormat", &cisco, Waiter::start, Call::currentFormat},
		WaitingCase{"CiscoStartSetFormat", &cisco, Waiter::start, Call::setFormat},
		WaitingCase{"CiscoStartName", &cisco, Waiter::start, Call::name},
		WaitingCase{"CiscoStartUnplug", &cisco, Waiter::start, Call::unplug},
		WaitingCase{"MobotixStartIsCapturing", &mobotix, Waiter::start, Call::isCapturing},
		WaitingCase{"MobotixStartStop", &mobotix, Waiter::start, Call::stop},
		WaitingCase{"MobotixStartFrame", &mobotix, Waiter::start, Call::frame},
		WaitingCase{"MobotixStartFormats", &mobotix, Waiter::start, Call::formats},
		WaitingCase{"MobotixStartCurrentFormat", &mobotix, Waiter::start, Call::currentFormat},
		WaitingCase{"MobotixStartSetFormat", &mobotix, Waiter::start, Call::setFormat},
		WaitingCase{"MobotixStartName", &mobotix, Waiter::start, Call::name},
		WaitingCase{"MobotixStartUnplug", &mobotix, Waiter::start, Call::unplug},
		WaitingCase{"MediaUrlStartIsCapturing", &mediaUrl, Waiter::start, Call::isCapturing},
		WaitingCase{"MediaUrlStartStop", &mediaUrl, Waiter::start, Call::stop},
		WaitingCase{"MediaUrlStartFrame", &mediaUrl, Waiter::start, Call::frame},
		WaitingCase{"MediaUrlStartFormats", &mediaUrl, Waiter::start, Call::formats},
		WaitingCase{"MediaUrlStartCurrentFormat", &mediaUrl, Waiter::start, Call::currentFormat},
		WaitingCase{"MediaUrlStartSetFormat", &mediaUrl, Waiter::start, Call::setFormat},
		WaitingCase{"MediaUrlStartName", &mediaUrl, Waiter::start, Call::name},
		WaitingCase{"MediaUrlStartUnplug", &mediaUrl, Waiter::start, Call::unplug},
		WaitingCase{"MediaUrlFormatsIsCapturing", &mediaUrl, Waiter::formats, Call::isCapturing},
		WaitingCase{"MediaUrlFormatsStop", &mediaUrl, Waiter::formats, Call::stop},
		WaitingCase{"MediaUrlFormatsName", &mediaUrl, Waiter::formats, Call::name},
		WaitingCase{"MediaUrlFormatsUnplug", &mediaUrl, Waiter::formats, Call::unplug}),
	[](const ::testing::TestParamInfo<WaitingCase> &info) { return std::string(info.param.name); });

// A start that a stop ended while it waited for a silent camera: the
// caller's wait ends at once, and so does the start's own wait for the
// camera, so that its thread and socket end soon after, not when the
// camera's wait runs out, and nothing is left for the clean-up to wait for.
// The media camera's stream may fall silent at any of its steps: at the
// connect (a camera that drops it), after the description (its SETUP then
// waits) or after the SETUP (its PLAY then waits).  A description that
// gives the picture size has the SETUP and PLAY sent when the reader
// starts, one without it when the reader is made (to read the size).
enum class Peer
{
	silent,
	silentAtSetup,
	silentAtPlay,
	dropsConnects
};

struct AbandonCase
{
	const char *name;
	const Module *pModule;
	Peer peer;
	bool sized = true;
};

void PrintTo(const AbandonCase &row, std::ostream *pOut)
{
	*pOut << row.name;
}

class AbandonedStartTest : public CameraWaitTest, public ::testing::WithParamInterface<AbandonCase>
{
};

TEST_P(AbandonedStartTest, ItsThreadAndSocketEndSoonAfterTheStop)
{
	const AbandonCase &row = GetParam();
	const Module &module = *row.pModule;
	// The camera's own waits are far longer than the bounds below (the
	// stream's, which the media library keeps, are 10 s).
	CiscoSetPeerWait(120000);
	MobotixSetWaits(120000, 5000);
	const std::string ip = KitTest::ProcessLoopbackAddress();
	std::unique_ptr<WaitedCameras::DroppingCamera> pDropping;
	if (row.peer == Peer::dropsConnects)
	{
		pDropping = std::make_unique<WaitedCameras::DroppingCamera>(ip, module.port);
		ASSERT_TRUE(pDropping->Dropping()) << ip << ":" << module.port;
	}
	else
	{
		const std::string silentAt = row.peer == Peer::silentAtSetup ? "SETUP" : "PLAY";
		pPeer_ = row.peer == Peer::silent ?
			std::make_unique<KitTest::SilentPeer>(ip, module.port) :
			std::make_unique<KitTest::SilentPeer>(ip, module.port,
				[silentAt, sized = row.sized](const std::string &request) { return WaitedCameras::RtspAnswer(request, silentAt, sized); });
		ASSERT_TRUE(pPeer_->Listening()) << ip << ":" << module.port;
	}
	const NModuleDeviceHandle hDevice = PlugOne(module);
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations ops = Ops();
	KitTest::StderrCapture printed;
	const size_t threads = Entries("/proc/self/task"), descriptors = Entries("/proc/self/fd");
	constexpr size_t rounds = 10;
	for (size_t round = 1; round <= rounds; ++round)
	{
		NResult started = N_OK;
		std::thread starting([&] { started = ops.StartCameraCapturing(hDevice, CountChange, Object()); });
		// The start waits for the camera where the camera falls silent.
		if (pDropping)
			pDropping->WaitForConnect();
		else
			pPeer_->WaitForConnections(round);
		EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0) << LastMessage();
		starting.join();
		EXPECT_EQ(started, N_E_INVALID_OPERATION);
	}
	size_t threadsNow = 0, descriptorsNow = 0;
	bool settled = false;
	// 5 s: the last start's own wait for the camera would end 10 s after
	// it began.
	for (int i = 0; i < 250 && !settled; ++i)
	{
		if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
		threadsNow = Entries("/proc/self/task");
		// The peer's own ends of the connections are this process's too.
		descriptorsNow = Entries("/proc/self/fd") - (pPeer_ ? pPeer_->Taken() : 0);
		settled = threadsNow <= threads && descriptorsNow <= descriptors;
	}
	EXPECT_TRUE(settled) << "5 s after " << rounds << " stopped starts: " << threadsNow << " threads (" << threads
						 << " before), " << descriptorsNow << " descriptors (" << descriptors << " before)";
	host_.Destroy();
	const auto start = std::chrono::steady_clock::now();
	CameraJob::WaitForAll();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the clean-up waited for the camera";
	// Each caller heard -7; the starts it ended have nothing more to say.
	EXPECT_EQ(printed.Text(), "");
	EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, AbandonedStartTest,
	::testing::Values(AbandonCase{"Cisco", &cisco, Peer::silent}, AbandonCase{"Mobotix", &mobotix, Peer::silent},
		AbandonCase{"MediaUrl", &mediaUrl, Peer::silent},
		AbandonCase{"MediaUrlSilentAfterDescribe", &mediaUrl, Peer::silentAtSetup},
		AbandonCase{"MediaUrlSilentAfterSetup", &mediaUrl, Peer::silentAtPlay},
		AbandonCase{"MediaUrlUnsizedSilentAfterDescribe", &mediaUrl, Peer::silentAtSetup, false},
		AbandonCase{"MediaUrlUnsizedSilentAfterSetup", &mediaUrl, Peer::silentAtPlay, false},
		AbandonCase{"MediaUrlConnectUnanswered", &mediaUrl, Peer::dropsConnects},
		AbandonCase{"CiscoConnectUnanswered", &cisco, Peer::dropsConnects},
		AbandonCase{"MobotixConnectUnanswered", &mobotix, Peer::dropsConnects}),
	[](const ::testing::TestParamInfo<AbandonCase> &info) { return std::string(info.param.name); });

// A MOBOTIX start that waits for a camera that took the connection and
// then fell silent (before any answer, or after the answer's header): the
// receive thread waits on its socket for the whole silence, and the stop,
// which joins that thread, ends that wait at once by shutting the socket.
// The camera's silence would last 30 s; the stop returns within 10 s.
struct InterruptCase
{
	const char *name;
	bool header; // the camera answers the request's header first
};

void PrintTo(const InterruptCase &row, std::ostream *pOut)
{
	*pOut << row.name;
}

class StopInterruptTest : public CameraWaitTest, public ::testing::WithParamInterface<InterruptCase>
{
};

TEST_P(StopInterruptTest, TheStopEndsTheReceiveWaitWithoutWaitingOutTheSilence)
{
	MobotixSetWaits(30000, 5000);
	const std::string ip = KitTest::ProcessLoopbackAddress();
	// The scripted camera "holds" after the header when its clip is empty;
	// it logs the request before it answers.
	const std::string log = scratch_.Path() + "/requests.log", clip = scratch_.Path() + "/empty.mpjpeg";
	std::unique_ptr<KitTest::Server> answering;
	if (GetParam().header)
	{
		std::ofstream{clip};
		answering = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("mobotix_camera.py"),
			std::vector<std::string>{ip, "hold", log, clip});
		ASSERT_TRUE(answering->Started()) << "the camera could not listen on " << ip << ":" << mobotix.port;
	}
	else
	{
		pPeer_ = std::make_unique<KitTest::SilentPeer>(ip, mobotix.port);
		ASSERT_TRUE(pPeer_->Listening()) << ip << ":" << mobotix.port;
	}
	const NModuleDeviceHandle hDevice = PlugOne(mobotix);
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations ops = Ops();
	NResult started = N_OK;
	std::thread starting([&] { started = ops.StartCameraCapturing(hDevice, CountChange, Object()); });
	std::error_code ignored;
	if (pPeer_)
		pPeer_->WaitForConnection();
	else
		while (std::filesystem::file_size(log, ignored) == 0 || ignored)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	// The receive thread is at its wait once the camera has the request.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::promise<NResult> stopped;
	std::future<NResult> stop = stopped.get_future();
	std::thread stopping([&] { stopped.set_value(ops.StopCameraCapturing(hDevice, Object())); });
	const bool returned = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	stopping.join();
	starting.join();
	EXPECT_TRUE(returned) << "the stop waited for the camera's silence to run out";
	EXPECT_GE(stop.get(), 0) << LastMessage();
	EXPECT_EQ(started, N_E_INVALID_OPERATION);
	EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Silences, StopInterruptTest,
	::testing::Values(InterruptCase{"BeforeTheAnswer", false}, InterruptCase{"AfterTheHeader", true}),
	[](const ::testing::TestParamInfo<InterruptCase> &info) { return std::string(info.param.name); });

// In a child process of its own, whose user may start no thread (root
// becomes nobody first, as the limit does not bind root): a job whose
// thread cannot be started says so, over the system's reason, runs
// nothing and leaves no job.  Ends with status 0, or prints why.
void StartJobsWithoutThreads()
{
	if (geteuid() == 0 && setuid(65534) != 0)
	{
		std::fprintf(stderr, "root cannot become nobody: %s\n", std::strerror(errno));
		std::_Exit(20);
	}
	rlimit before{};
	getrlimit(RLIMIT_NPROC, &before);
	// The hard limit stays, so that the end can lift the soft one again
	// (the leak check at the end starts a thread).
	const rlimit none{0, before.rlim_max};
	if (setrlimit(RLIMIT_NPROC, &none) != 0)
	{
		std::fprintf(stderr, "no process limit: %s\n", std::strerror(errno));
		std::_Exit(21);
	}
	const std::string reason = std::strerror(EAGAIN);
	bool ran = false;
	std::shared_ptr<CameraJob> job;
	const NResult started = CameraJob::Start(
		[&ran] {
			ran = true;
			return N_OK;
		},
		[&ran] { ran = true; }, &job);
	const std::string message = LastMessage();
	const std::string inner = KitTest::ErrorMessage(NErrorInnerError(NErrorGetLast()));
	NErrorClear();
	const NResult detached = CameraJob::Detach([&ran] { ran = true; });
	const std::string detachedMessage = LastMessage();
	NErrorClear();
	setrlimit(RLIMIT_NPROC, &before);
	const bool saysSo = message == "A thread to wait for the camera cannot be started" &&
		detachedMessage == message && inner.find(reason) != std::string::npos;
	if (started != N_E_FAILED || detached != N_E_FAILED || !saysSo || job || ran)
	{
		std::fprintf(stderr, "start %d \"%s\" over \"%s\", detach %d \"%s\"; a job left: %d, work ran: %d\n", started,
			message.c_str(), inner.c_str(), detached, detachedMessage.c_str(), job != nullptr, ran);
		std::_Exit(22);
	}
	// Nothing is left running for the clean-up to wait for.
	CameraJob::WaitForAll();
	std::exit(0);
}

TEST(CameraJobTest, AThreadThatCannotBeStartedIsReportedAsSuch)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(StartJobsWithoutThreads(), ::testing::ExitedWithCode(0), "^$");
}

// A peer on ip:port that reads one request and answers it with a line
// that no server of the camera's kind would send.
class GarbagePeer
{
public:
	GarbagePeer(const std::string &ip, int port)
	{
		listener_ = KitTest::LoopbackListener(ip, port);
		listening_ = listener_ >= 0;
		if (listening_)
			thread_ = std::thread([this] {
				const int fd = accept(listener_, nullptr, nullptr);
				if (fd < 0) return;
				char request[4096];
				std::string got;
				for (ssize_t n; got.find("\r\n\r\n") == std::string::npos && (n = recv(fd, request, sizeof request, 0)) > 0;)
					got.append(request, static_cast<size_t>(n));
				const char answer[] = "HTTP/1.0 200 OK\r\n\r\n";
				send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
				shutdown(fd, SHUT_WR);
				while (recv(fd, request, sizeof request, 0) > 0)
				{
				}
				close(fd);
			});
	}
	GarbagePeer(const GarbagePeer &) = delete;
	GarbagePeer &operator=(const GarbagePeer &) = delete;
	~GarbagePeer()
	{
		if (!listening_) return;
		shutdown(listener_, SHUT_RDWR);
		thread_.join();
		close(listener_);
	}
	bool Listening() const { return listening_; }

private:
	int listener_ = -1;
	bool listening_ = false;
	std::thread thread_;
};

// A media camera whose stream could not be opened: the calls that would
// open it answer at once as the first did, without reaching the network
// again, until a start tries again; a frame take before a start never
// reaches it.
TEST_F(CameraWaitTest, AStreamThatCouldNotBeOpenedIsNotReachedAgainBeforeAStart)
{
	const std::string ip = KitTest::ProcessLoopbackAddress();
	NModuleDeviceHandle hDevice = nullptr;
	NResult first = N_OK;
	std::string firstMessage;
	{
		// A server that answers what is no RTSP answer.
		GarbagePeer garbage(ip, mediaUrl.port);
		ASSERT_TRUE(garbage.Listening()) << ip << ":" << mediaUrl.port;
		hDevice = PlugOne(mediaUrl);
		ASSERT_NE(hDevice, nullptr);
		HNMediaFormat *arhFormats = nullptr;
		NInt count = 0;
		first = Ops().GetCaptureDeviceFormats(hDevice, &arhFormats, &count);
		NObjectFreeArray(arhFormats, count);
		firstMessage = LastMessage();
		// The message names the camera and what to check, over the
		// stream's own fault.
		EXPECT_EQ(first, N_E_FAILED);
		EXPECT_EQ(firstMessage, "The camera Door gave no stream at its Url: check that Url in VgxMedia.ini names a "
								"stream that the camera serves");
		EXPECT_EQ(KitTest::ErrorMessage(NErrorInnerError(NErrorGetLast())), "Could not perform RTSP query");
	}
	ASSERT_LT(first, 0);
	pPeer_ = std::make_unique<KitTest::SilentPeer>(ip, mediaUrl.port);
	ASSERT_TRUE(pPeer_->Listening());
	const NDeviceModuleOperations ops = Ops();
	for (int round = 0; round < 2; ++round)
	{
		HNMediaFormat *arhFormats = nullptr;
		NInt count = 0;
		EXPECT_EQ(ops.GetCaptureDeviceFormats(hDevice, &arhFormats, &count), first);
		EXPECT_EQ(LastMessage(), firstMessage);
		NObjectFreeArray(arhFormats, count);
		HNMediaFormat hFormat = nullptr;
		EXPECT_EQ(ops.GetCaptureDeviceCurrentFormat(hDevice, &hFormat), first);
		EXPECT_EQ(LastMessage(), firstMessage);
		NObjectFree(hFormat);
		// A camera that does not capture has no frame, whatever its stream.
		HNImage hImage = nullptr;
		EXPECT_GE(ops.GetCameraFrame(hDevice, &hImage, Object()), 0) << LastMessage();
		EXPECT_EQ(hImage, nullptr);
		NObjectFree(hImage);
	}
	EXPECT_EQ(pPeer_->Taken(), 0u) << "a call reached the stream again";
	// A start tries again; its stop ends it.
	NResult started = N_OK;
	std::thread starting([&] { started = ops.StartCameraCapturing(hDevice, CountChange, Object()); });
	pPeer_->WaitForConnection();
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	starting.join();
	EXPECT_EQ(started, N_E_INVALID_OPERATION);
}

}

}
