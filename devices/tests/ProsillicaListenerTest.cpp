// A program's capturing-changed listener that calls back into the device
// library, as a user of the handle API would write it: on the start's event,
// the stop's event or the link thread's event of a camera that goes, with
// or without another thread freeing the camera's manager meanwhile.  Every
// call either works or fails at once with a message; a round that hangs ends
// the program through the watchdog.  Beside it: a Prosillica plug that fails
// after it listens for link events while cameras come and go, and a late
// callback of a freed object meeting a new object at its address.

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ProsillicaListenerCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraDescription;

namespace
{

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int rounds = 3;
#else
constexpr int rounds = 10;
#endif

enum class Action
{
	refreshManager,
	makeAndFreeManager,
	freeOwnManager,
	unplugAndPlug,
	freeLastManager
};

enum class Event
{
	start,
	stop,
	cameraRemoved
};

// What one round shares between the listener, the thread that frees the
// camera's manager meanwhile and the test.
struct Round
{
	Action action = Action::refreshManager;
	bool freedMeanwhile = false;
	HNPlugin hPlugin = nullptr;
	// Refreshed by the listener and keeping the module plugged; none when
	// the listener frees the last manager.
	HNDeviceManager hOther = nullptr;
	// The camera's manager, freed by whoever takes it first.
	std::atomic<HNDeviceManager> own{nullptr};
	std::atomic<bool> armed{false};
	std::atomic<bool> listening{false};
	std::atomic<bool> freeing{false};
	std::atomic<bool> triggered{false};
	std::mutex mutex;
	std::vector<std::string> failures; // calls that failed, with their messages
	std::vector<std::string> silent;   // calls that failed without one

	void Record(const char *call, NResult result)
	{
		if (result >= 0) return;
		const std::string message = LastErrorMessage();
		std::lock_guard<std::mutex> held(mutex);
		(message.empty() ? silent : failures).push_back(std::string(call) + ": " + message);
	}

	// A plug that fails is no failure of NPluginPlug: the plug-in keeps it.
	void RecordPlugFailure()
	{
		NPluginState state = 0;
		Record("NPluginGetState", NPluginGetState(hPlugin, &state));
		if (state != npsPlugFailed) return;
		const std::string message = FakeDevices::PluginErrorMessage(hPlugin);
		std::lock_guard<std::mutex> held(mutex);
		(message.empty() ? silent : failures).push_back("plugging: " + message);
	}

	void FreeOwn()
	{
		if (HNDeviceManager hManager = own.exchange(nullptr)) NObjectFree(hManager);
	}
};

void Listener(HNDevice, void *pParam)
{
	Round &round = *static_cast<Round *>(pParam);
	if (!round.armed.exchange(false)) return;
	round.listening = true;
	if (round.freedMeanwhile)
	{
		// The other thread is freeing the manager while this listener acts.
		while (!round.freeing) std::this_thread::yield();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	switch (round.action)
	{
	case Action::refreshManager:
		round.Record("NDeviceManagerRefresh", NDeviceManagerRefresh(round.hOther));
		break;
	case Action::makeAndFreeManager:
	{
		HNDeviceManager hManager = nullptr;
		round.Record("NDeviceManagerCreate", NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager));
		NObjectFree(hManager);
		break;
	}
	case Action::unplugAndPlug:
		round.Record("NPluginUnplug", NPluginUnplug(round.hPlugin));
		round.Record("NPluginPlug", NPluginPlug(round.hPlugin));
		round.RecordPlugFailure();
		break;
	default:
		round.FreeOwn();
		break;
	}
}

using Case = std::tuple<Action, Event, bool>;

class ProsillicaListenerTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ProsillicaListenerTest, CallsIntoTheLibraryWorkOrFailAtOnce)
{
	const auto &[action, event, freedMeanwhile] = GetParam();
	KitTest::Watchdog watchdog("a capturing-changed listener calling into the device library", std::chrono::seconds(60));
	for (int r = 0; r < rounds; ++r)
	{
		SCOPED_TRACE(r);
		const tPvUint32 uniqueId = 7000 + static_cast<tPvUint32>(r);
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
		Round round;
		round.action = action;
		round.freedMeanwhile = freedMeanwhile;
		round.hPlugin = hPlugin_;
		HNDeviceManager hOwn = nullptr;
		ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hOwn), 0) << LastErrorMessage();
		round.own = hOwn;
		if (action != Action::freeLastManager)
		{
			ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &round.hOther), 0) << LastErrorMessage();
		}
		NInt count = 0;
		ASSERT_GE(NDeviceManagerGetDeviceCount(hOwn, &count), 0);
		ASSERT_EQ(count, 1) << "only this round's camera is there";
		const HNDevice hDevice = DeviceAt(hOwn, 0);
		ASSERT_GE(NCaptureDeviceAddCapturingChangedCallback(hDevice, Listener, &round), 0);
		if (event != Event::start)
		{
			ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
		}
		std::thread freer;
		if (freedMeanwhile)
			freer = std::thread([&round] {
				while (!round.listening && !round.triggered) std::this_thread::yield();
				if (!round.listening) return;
				round.freeing = true;
				round.FreeOwn();
			});
		round.armed = true;
		// The device may be gone once the event returns: the listener or the
		// other thread freed its manager.
		switch (event)
		{
		case Event::start: EXPECT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage(); break;
		case Event::stop: EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0) << LastErrorMessage(); break;
		default: EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess); break;
		}
		round.triggered = true;
		if (freer.joinable()) freer.join();
		EXPECT_FALSE(round.armed) << "the listener heard the event";
		EXPECT_TRUE(round.silent.empty()) << round.silent.front();
		for (const std::string &failure : round.failures) std::printf("  failed at once: %s\n", failure.c_str());
		round.FreeOwn();
		NObjectFree(round.hOther);
		if (event != Event::cameraRemoved)
		{
			EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
		}
	}
	// The library still lists what the vendor library has, and captures.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7999, "Mono8")), ePvErrSuccess);
	const HNDeviceManager hManager = Manager(ndtCamera, true, false);
	NInt count = 0;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	ASSERT_EQ(count, 1);
	EXPECT_GE(NCaptureDeviceStartCapturing(DeviceAt(hManager, 0)), 0) << LastErrorMessage();
	EXPECT_GE(NCaptureDeviceStopCapturing(DeviceAt(hManager, 0)), 0) << LastErrorMessage();
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
	static const char *const actions[] = {"RefreshesAManager", "MakesAndFreesAManager", "FreesItsOwnManager",
		"UnplugsAndPlugs", "FreesTheLastManager"};
	static const char *const events[] = {"OnStart", "OnStop", "OnCameraRemoved"};
	const auto &[action, event, freedMeanwhile] = info.param;
	return std::string(actions[static_cast<int>(action)]) + events[static_cast<int>(event)] +
		(freedMeanwhile ? "WhileFreed" : "");
}

INSTANTIATE_TEST_SUITE_P(Listeners, ProsillicaListenerTest,
	::testing::Combine(::testing::Values(Action::refreshManager, Action::makeAndFreeManager, Action::freeOwnManager,
						   Action::unplugAndPlug, Action::freeLastManager),
		::testing::Values(Event::start, Event::stop, Event::cameraRemoved), ::testing::Bool()),
	CaseName);

// Cameras added and removed on a thread of their own until stopped.
class CameraChurn
{
public:
	CameraChurn()
		: thread_([this] {
			  for (tPvUint32 id = 8100; !stop_; ++id)
			  {
				  PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8"));
				  PvTestRemoveCamera(id);
			  }
		  })
	{
	}
	~CameraChurn()
	{
		stop_ = true;
		thread_.join();
	}

private:
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

class ProsillicaFailedPlugTest : public ProsillicaCaptureFixture
{
protected:
	void TearDown() override
	{
		ProsillicaFailDeviceRecordAfter(-1);
		ProsillicaCaptureFixture::TearDown();
	}
};

// The tenth camera's record cannot be made while the plug lists the cameras,
// after it registered for the vendor's link events, and link events keep
// coming meanwhile.
TEST_F(ProsillicaFailedPlugTest, APlugThatFailsAfterListeningMeetsCamerasComingAndGoing)
{
	KitTest::Watchdog watchdog("a failed plug meeting link events", std::chrono::seconds(60));
	for (tPvUint32 id = 8000; id < 8012; ++id)
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8")), ePvErrSuccess);
	{
		CameraChurn churn;
		for (int r = 0; r < rounds * 2; ++r)
		{
			SCOPED_TRACE(r);
			ProsillicaFailDeviceRecordAfter(9);
			HNDeviceManager hManager = nullptr;
			ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager), 0) << LastErrorMessage();
			NPluginState state = 0;
			EXPECT_GE(NPluginGetState(hPlugin_, &state), 0);
			EXPECT_EQ(state, npsPlugFailed);
			NResult code = N_OK;
			EXPECT_GE(NPluginGetErrorCode(hPlugin_, &code), 0);
			EXPECT_EQ(code, N_E_OUT_OF_MEMORY);
			NInt count = -1;
			EXPECT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
			EXPECT_EQ(count, 0) << "a failed plug leaves nothing behind";
			NObjectFree(hManager);
		}
	}
	ProsillicaFailDeviceRecordAfter(-1);
	const HNDeviceManager hManager = Manager(ndtCamera, true, false);
	NInt count = 0;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	EXPECT_EQ(count, 12);
}

void CountCall(HNDevice, void *pParam)
{
	++*static_cast<std::atomic<int> *>(pParam);
}

// Two capturing cameras go in one refresh of the link thread: both are
// reported lost, then their devices are destroyed one after the other, each
// ending its capture with a callback.  At the first one's callback its
// listener frees the manager of the second one's object (which, its camera
// lost, cannot tell the module that it goes) and has the test's thread make
// new managers, from whose memory the object came, until a new object takes
// the freed one's address, or a few.  A manager freed first fills the
// link thread's cache of freed blocks, which zero-filled allocations never
// take from, so that the freed object's block goes back where they look.
struct Replacing
{
	std::atomic<bool> armed{false};
	std::atomic<bool> freed{false};
	std::atomic<bool> made{false};
	HNDeviceManager hFilling = nullptr;
	HNDeviceManager hFreed = nullptr;
	HNDevice hFreedDevice = nullptr;
	std::vector<HNDeviceManager> managers;
	bool reused = false;
	std::atomic<int> calls{0}; // heard by the new managers' objects

	void MakeManagers()
	{
		for (int i = 0; i < 4 && !reused; ++i)
		{
			HNDeviceManager hManager = nullptr;
			if (NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager) < 0) return;
			managers.push_back(hManager);
			NInt count = 0;
			NDeviceManagerGetDeviceCount(hManager, &count);
			for (NInt d = 0; d < count; ++d)
			{
				HNDevice hDevice = nullptr;
				if (NDeviceManagerGetDevice(hManager, d, &hDevice) < 0) continue;
				NCaptureDeviceAddCapturingChangedCallback(hDevice, CountCall, &calls);
				reused = reused || hDevice == hFreedDevice;
			}
		}
	}
};

void ReplaceManager(HNDevice, void *pParam)
{
	Replacing &replacing = *static_cast<Replacing *>(pParam);
	if (!replacing.armed.exchange(false)) return;
	NObjectFree(replacing.hFilling);
	NObjectFree(replacing.hFreed);
	replacing.freed = true;
	while (!replacing.made) std::this_thread::yield();
}

class ProsillicaAddressReuseTest : public ProsillicaCaptureFixture
{
};

TEST_F(ProsillicaAddressReuseTest, ALateCallbackMissesANewObjectAtAFreedOnesAddress)
{
	KitTest::Watchdog watchdog("late callbacks meeting new objects", std::chrono::seconds(60));
	for (tPvUint32 id = 6990; id < 7000; ++id)
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8")), ePvErrSuccess);
	constexpr NInt kept = 10;
	const HNDeviceManager hKeeping = Manager(ndtCamera, true, false);
	int heard = 0, reused = 0;
	for (int r = 0; r < rounds; ++r)
	{
		SCOPED_TRACE(r);
		const tPvUint32 first = 6000 + 2 * static_cast<tPvUint32>(r), second = first + 1;
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(first, "Mono8")), ePvErrSuccess);
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(second, "Mono8")), ePvErrSuccess);
		ASSERT_GE(NDeviceManagerRefresh(hKeeping), 0) << LastErrorMessage();
		Replacing replacing;
		ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &replacing.hFilling), 0) << LastErrorMessage();
		ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &replacing.hFreed), 0) << LastErrorMessage();
		NInt count = 0;
		ASSERT_GE(NDeviceManagerGetDeviceCount(replacing.hFreed, &count), 0);
		ASSERT_EQ(count, kept + 2) << "the kept cameras, then this round's two";
		const HNDevice hFirst = DeviceAt(hKeeping, kept), hSecond = DeviceAt(replacing.hFreed, kept + 1);
		ASSERT_GE(NCaptureDeviceStartCapturing(hFirst), 0) << LastErrorMessage();
		ASSERT_GE(NCaptureDeviceStartCapturing(hSecond), 0) << LastErrorMessage();
		ASSERT_GE(NCaptureDeviceAddCapturingChangedCallback(hFirst, ReplaceManager, &replacing), 0);
		replacing.hFreedDevice = hSecond;
		replacing.armed = true;
		// The module lock held keeps both link events waiting until both
		// cameras are gone, so the first refresh that runs finds both.
		const tPvUint32 present = PvCameraCount();
		ProsillicaModule().LockModule();
		std::thread removeFirst([&] { EXPECT_EQ(PvTestRemoveCamera(first), ePvErrSuccess); });
		std::thread removeSecond([&] { EXPECT_EQ(PvTestRemoveCamera(second), ePvErrSuccess); });
		while (PvCameraCount() + 2 > present) std::this_thread::yield();
		ProsillicaModule().LeaveModule();
		while (!replacing.freed) std::this_thread::yield();
		replacing.MakeManagers();
		replacing.made = true;
		removeFirst.join();
		removeSecond.join();
		EXPECT_FALSE(replacing.armed) << "the first camera's capture ended";
		if (replacing.calls > 0) ++heard;
		if (replacing.reused) ++reused;
		for (HNDeviceManager hManager : replacing.managers) NObjectFree(hManager);
		ASSERT_GE(NDeviceManagerRefresh(hKeeping), 0) << LastErrorMessage();
	}
	EXPECT_EQ(heard, 0) << "rounds in which an object that never started heard a capture end";
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
	// The sanitizers' allocators hold freed blocks back; this one does not.
	EXPECT_GT(reused, 0) << "no new object took a freed one's address";
#endif
	std::printf("  rounds with a new object at the freed one's address: %d of %d\n", reused, rounds);
}

}

} // namespace ProsillicaListenerCases
