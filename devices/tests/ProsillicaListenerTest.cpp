// A program's listener that calls back into the device library, as a user
// of the handle API would write it: every kind of listener (capturing
// changed on a start, a stop or a camera that goes on the link thread; a
// self-updating manager's devices changing, changed, device added and
// removed on the link thread; devices refreshed inside the program's own
// refresh), each call a listener may make, and another thread doing
// something meanwhile.  Every call either works or fails at once with a
// message; a round that hangs ends the program through the watchdog.
// Beside it: a Prosillica plug that fails after it listens for link events
// while cameras come and go, a program thread's rescan (unplug, plug) while
// they do, a late callback of a freed object meeting a new object at its
// address, and programs that end without the core's clean-up.

#include "ProsillicaFixture.h"

#include <KitScratchFolder.h>
#include <KitWatchdog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ProsillicaListenerCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraChurn;
using ProsillicaTesting::CameraDescription;
using ProsillicaTesting::StayingCamera;

namespace
{

// Rounds of each of the table's 240 rows: one under the sanitizers, which
// see a freed object read or a lock-order cycle in one round (a round costs
// them about 0.2 s), more where a hang needs a few rounds to meet.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int rounds = 1;
#else
constexpr int rounds = 5;
#endif

enum class Kind
{
	capturingOnStart,
	capturingOnStop,
	capturingOnCameraRemoved,
	devicesChanging,
	devicesChanged,
	deviceAdded,
	deviceRemoved,
	devicesRefreshed
};

void PrintTo(Kind value, std::ostream *os)
{
	const char *const names[] = {"capturingOnStart", "capturingOnStop", "capturingOnCameraRemoved", "devicesChanging", "devicesChanged", "deviceAdded", "deviceRemoved", "devicesRefreshed"};
	*os << names[static_cast<int>(value)];
}

enum class Action
{
	refreshManager,
	makeAndFreeManager,
	freeOwnManager,
	unplugAndPlug,
	freeLastManager,
	removeItself
};

void PrintTo(Action value, std::ostream *os)
{
	const char *const names[] = {"refreshManager", "makeAndFreeManager", "freeOwnManager", "unplugAndPlug", "freeLastManager", "removeItself"};
	*os << names[static_cast<int>(value)];
}

enum class Meanwhile
{
	nothing,
	freesOwnManager,
	makesAndFreesManagers,
	unplugs,
	plugs
};

void PrintTo(Meanwhile value, std::ostream *os)
{
	const char *const names[] = {"nothing", "freesOwnManager", "makesAndFreesManagers", "unplugs", "plugs"};
	*os << names[static_cast<int>(value)];
}

bool IsCapturing(Kind kind)
{
	return kind == Kind::capturingOnStart || kind == Kind::capturingOnStop || kind == Kind::capturingOnCameraRemoved;
}

// The camera comes after the listener is added (a self-updating manager
// hears it added), or is there before and goes.
bool ComesLater(Kind kind)
{
	return kind == Kind::devicesChanging || kind == Kind::deviceAdded;
}

bool Goes(Kind kind)
{
	return kind == Kind::capturingOnCameraRemoved || kind == Kind::devicesChanged || kind == Kind::deviceRemoved;
}

// What one round shares between the listener, the other thread and the test.
struct Round : ProsillicaTesting::CallFailures
{
	Action action = Action::refreshManager;
	Meanwhile meanwhile = Meanwhile::nothing;
	bool capturing = false; // a capture device's listener
	HNPlugin hPlugin = nullptr;
	// Refreshed by the listener and keeping the module plugged; none when
	// the listener frees the last manager.
	HNDeviceManager hOther = nullptr;
	// The listener's own manager (the camera's for a capture device), freed
	// by whoever takes it first.
	std::atomic<HNDeviceManager> own{nullptr};
	// Takes the listener off its list (the remove-itself action).
	std::function<void()> removeListener;
	std::atomic<bool> armed{false};
	std::atomic<bool> listening{false};
	std::atomic<bool> meanwhileStarted{false};
	std::atomic<bool> acted{false};
	std::atomic<bool> triggered{false};
	std::atomic<int> heardByNext{0};
	std::atomic<int> plugsStarted{0}; // by the other thread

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

	void MakeAndFreeManager()
	{
		HNDeviceManager hManager = nullptr;
		Record("NDeviceManagerCreate", NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager));
		NObjectFree(hManager);
	}

	// The plug-in's failure is read only when no other thread plugs or
	// unplugs meanwhile: its getters take no lock.
	void Plug()
	{
		Record("NPluginPlug", NPluginPlug(hPlugin));
		if (meanwhile == Meanwhile::nothing) RecordPlugFailure();
	}

	void Act()
	{
		if (!armed.exchange(false)) return;
		listening = true;
		if (meanwhile != Meanwhile::nothing)
		{
			// The other thread is at its work while this listener acts.
			while (!meanwhileStarted) std::this_thread::yield();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		switch (action)
		{
		case Action::refreshManager: Record("NDeviceManagerRefresh", NDeviceManagerRefresh(hOther)); break;
		case Action::makeAndFreeManager: MakeAndFreeManager(); break;
		case Action::unplugAndPlug:
			Record("NPluginUnplug", NPluginUnplug(hPlugin));
			// The other thread's next plug meets the unplug's aftermath.  A
			// manager's listener holds the plug-in lock: it must not wait for
			// another thread that calls the library.
			if (meanwhile == Meanwhile::plugs && capturing)
			{
				const int before = plugsStarted;
				while (plugsStarted == before) std::this_thread::yield();
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			if (hOther) Record("NDeviceManagerRefresh", NDeviceManagerRefresh(hOther));
			Plug();
			break;
		case Action::removeItself: removeListener(); break;
		default: FreeOwn(); break;
		}
		acted = true;
	}

	// The other thread's work, from the listener's start to its end, at
	// least once.
	void WorkMeanwhile()
	{
		while (!listening && !triggered) std::this_thread::yield();
		if (!listening) return;
		do
		{
			meanwhileStarted = true;
			switch (meanwhile)
			{
			case Meanwhile::freesOwnManager: FreeOwn(); break;
			case Meanwhile::makesAndFreesManagers: MakeAndFreeManager(); break;
			case Meanwhile::unplugs: Record("NPluginUnplug", NPluginUnplug(hPlugin)); break;
			default:
				++plugsStarted;
				Record("NPluginPlug", NPluginPlug(hPlugin));
				break;
			}
			std::this_thread::yield();
		} while (!acted && !triggered);
	}
};

void CaptureListener(HNDevice, void *pParam)
{
	static_cast<Round *>(pParam)->Act();
}

void ManagerListener(HNDeviceManager, void *pParam)
{
	static_cast<Round *>(pParam)->Act();
}

void DeviceListener(HNDeviceManager, HNDevice, void *pParam)
{
	static_cast<Round *>(pParam)->Act();
}

// Added after the acting listener: hears every event that one heard.
void CaptureNext(HNDevice, void *pParam)
{
	++static_cast<Round *>(pParam)->heardByNext;
}

void ManagerNext(HNDeviceManager, void *pParam)
{
	++static_cast<Round *>(pParam)->heardByNext;
}

void DeviceNext(HNDeviceManager, HNDevice, void *pParam)
{
	++static_cast<Round *>(pParam)->heardByNext;
}

// Adds the acting listener and the next one to the list of the kind, and
// keeps how the acting one takes itself off.
NResult Listen(Kind kind, HNDeviceManager hManager, HNDevice hDevice, Round &round)
{
	using Add = NResult (*)(HNDeviceManager, NDeviceManagerCallback, void *);
	using Remove = Add;
	using AddDevice = NResult (*)(HNDeviceManager, NDeviceManagerDeviceCallback, void *);
	using RemoveDevice = AddDevice;
	const auto managerList = [&](Add add, Remove remove) {
		round.removeListener = [hManager, remove, &round] { round.Record("remove", remove(hManager, ManagerListener, &round)); };
		const NResult result = add(hManager, ManagerListener, &round);
		return result < 0 ? result : add(hManager, ManagerNext, &round);
	};
	const auto deviceList = [&](AddDevice add, RemoveDevice remove) {
		round.removeListener = [hManager, remove, &round] { round.Record("remove", remove(hManager, DeviceListener, &round)); };
		const NResult result = add(hManager, DeviceListener, &round);
		return result < 0 ? result : add(hManager, DeviceNext, &round);
	};
	switch (kind)
	{
	case Kind::devicesChanging:
		return managerList(NDeviceManagerAddDevicesChangingCallback, NDeviceManagerRemoveDevicesChangingCallback);
	case Kind::devicesChanged:
		return managerList(NDeviceManagerAddDevicesChangedCallback, NDeviceManagerRemoveDevicesChangedCallback);
	case Kind::devicesRefreshed:
		return managerList(NDeviceManagerAddDevicesRefreshedCallback, NDeviceManagerRemoveDevicesRefreshedCallback);
	case Kind::deviceAdded:
		return deviceList(NDeviceManagerAddDeviceAddedCallback, NDeviceManagerRemoveDeviceAddedCallback);
	case Kind::deviceRemoved:
		return deviceList(NDeviceManagerAddDeviceRemovedCallback, NDeviceManagerRemoveDeviceRemovedCallback);
	default:
	{
		round.removeListener = [hDevice, &round] {
			round.Record("remove", NCaptureDeviceRemoveCapturingChangedCallback(hDevice, CaptureListener, &round));
		};
		const NResult result = NCaptureDeviceAddCapturingChangedCallback(hDevice, CaptureListener, &round);
		return result < 0 ? result : NCaptureDeviceAddCapturingChangedCallback(hDevice, CaptureNext, &round);
	}
	}
}

using Case = std::tuple<Kind, Action, Meanwhile>;

class ProsillicaListenerTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ProsillicaListenerTest, CallsIntoTheLibraryWorkOrFailAtOnce)
{
	const auto &[kind, action, meanwhile] = GetParam();
	KitTest::Watchdog watchdog("a listener calling into the device library", std::chrono::seconds(60));
	for (int r = 0; r < rounds; ++r)
	{
		SCOPED_TRACE(r);
		const tPvUint32 uniqueId = 7000 + static_cast<tPvUint32>(r);
		if (!ComesLater(kind))
		{
			ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
		}
		Round round;
		round.action = action;
		round.meanwhile = meanwhile;
		round.capturing = IsCapturing(kind);
		round.hPlugin = hPlugin_;
		// A capture device's manager and a refreshed one update on request;
		// the others follow the module's reports.
		const bool selfUpdating = !IsCapturing(kind) && kind != Kind::devicesRefreshed;
		HNDeviceManager hOwn = nullptr;
		ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, selfUpdating ? NTrue : NFalse, &hOwn), 0) << LastErrorMessage();
		round.own = hOwn;
		if (action != Action::freeLastManager)
		{
			ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &round.hOther), 0) << LastErrorMessage();
		}
		NInt count = 0;
		ASSERT_GE(NDeviceManagerGetDeviceCount(hOwn, &count), 0);
		ASSERT_EQ(count, ComesLater(kind) ? 0 : 1) << "only this round's camera is there";
		const HNDevice hDevice = count == 1 ? DeviceAt(hOwn, 0) : nullptr;
		ASSERT_GE(Listen(kind, hOwn, hDevice, round), 0) << LastErrorMessage();
		if (kind == Kind::capturingOnStop || kind == Kind::capturingOnCameraRemoved)
		{
			ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
		}
		std::thread other;
		if (meanwhile != Meanwhile::nothing) other = std::thread([&round] { round.WorkMeanwhile(); });
		round.armed = true;
		// The device and the manager may be gone once the event returns: the
		// listener or the other thread freed the manager.
		if (ComesLater(kind))
			EXPECT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
		else if (Goes(kind))
			EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
		else if (kind == Kind::capturingOnStart)
			EXPECT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
		else if (kind == Kind::capturingOnStop)
			EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0) << LastErrorMessage();
		else
			EXPECT_GE(NDeviceManagerRefresh(hOwn), 0) << LastErrorMessage();
		round.triggered = true;
		if (other.joinable()) other.join();
		EXPECT_FALSE(round.armed) << "the listener heard the event";
		if (action == Action::removeItself)
		{
			EXPECT_GE(round.heardByNext, 1) << "the next listener heard the event too";
		}
		EXPECT_TRUE(round.silent.empty()) << round.silent.front();
		for (const std::string &failure : round.failures) std::printf("  failed at once: %s\n", failure.c_str());
		round.FreeOwn();
		NObjectFree(round.hOther);
		if (!Goes(kind))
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
	static const char *const kinds[] = {"CapturingOnStart", "CapturingOnStop", "CapturingOnCameraRemoved",
		"DevicesChanging", "DevicesChanged", "DeviceAdded", "DeviceRemoved", "DevicesRefreshed"};
	static const char *const actions[] = {"RefreshesAManager", "MakesAndFreesAManager", "FreesItsOwnManager",
		"UnplugsAndPlugs", "FreesTheLastManager", "RemovesItself"};
	static const char *const meanwhiles[] = {"", "WhileItsManagerIsFreed", "WhileManagersComeAndGo",
		"WhileUnplugged", "WhilePlugged"};
	const auto &[kind, action, meanwhile] = info.param;
	return std::string(kinds[static_cast<int>(kind)]) + actions[static_cast<int>(action)] +
		meanwhiles[static_cast<int>(meanwhile)];
}

INSTANTIATE_TEST_SUITE_P(Listeners, ProsillicaListenerTest,
	::testing::Combine(::testing::Values(Kind::capturingOnStart, Kind::capturingOnStop, Kind::capturingOnCameraRemoved,
						   Kind::devicesChanging, Kind::devicesChanged, Kind::deviceAdded, Kind::deviceRemoved,
						   Kind::devicesRefreshed),
		::testing::Values(Action::refreshManager, Action::makeAndFreeManager, Action::freeOwnManager,
			Action::unplugAndPlug, Action::freeLastManager, Action::removeItself),
		::testing::Values(Meanwhile::nothing, Meanwhile::freesOwnManager, Meanwhile::makesAndFreesManagers,
			Meanwhile::unplugs, Meanwhile::plugs)),
	CaseName);

// A program ends without the core's clean-up (exit, as a return from main
// ends it) from where programs end: its main thread, a device listener on
// the link thread, an error-report callback, a plug-in state callback; with
// something of the library alive: a manager, a capturing camera, a plug-in
// that a link-thread listener unplugged (the vendor library not let go
// yet), or the update worker that freeing the last manager from such a
// listener stopped.  It ends with status 0, never an abort, never a hang
// (the child's own watchdog ends a hang with status 1).
enum class Where
{
	main,
	linkListener,
	reportCallback,
	pluginStateCallback
};

void PrintTo(Where value, std::ostream *os)
{
	const char *const names[] = {"main", "linkListener", "reportCallback", "pluginStateCallback"};
	*os << names[static_cast<int>(value)];
}

enum class Alive
{
	manager,
	capturingCamera,
	pluginUnpluggedFromListener,
	stoppedUpdateWorker
};

void PrintTo(Alive value, std::ostream *os)
{
	const char *const names[] = {"manager", "capturingCamera", "pluginUnpluggedFromListener", "stoppedUpdateWorker"};
	*os << names[static_cast<int>(value)];
}

using ExitCase = std::tuple<Where, Alive>;

// What the child's listeners share; static: exit leaves it in place.
struct Ending
{
	HNPlugin hPlugin = nullptr;
	std::atomic<HNDeviceManager> hManager{nullptr};
	Alive alive = Alive::manager;
	bool endsThere = false; // the link-thread listener ends the program
	std::atomic<bool> armed{false}; // past the capture's start
	std::atomic<bool> acted{false};
};

Ending ending;

[[noreturn]] void EndProgram()
{
	std::exit(0);
}

void EndOnDevice(HNDeviceManager, HNDevice, void *)
{
	EndProgram();
}

void EndOnReport(NResult, void *)
{
	EndProgram();
}

void EndOnState(HNPlugin, void *)
{
	EndProgram();
}

// The capturing-changed listener of a camera that goes: unplugs, or frees
// the last manager, then ends the program or keeps the link thread, so the
// vendor library is still to be let go when the program ends elsewhere.
void UnplugOnLoss(HNDevice, void *)
{
	if (!ending.armed || ending.acted.exchange(true)) return;
	if (ending.alive == Alive::pluginUnpluggedFromListener)
		NPluginUnplug(ending.hPlugin);
	else if (HNDeviceManager hManager = ending.hManager.exchange(nullptr))
		NObjectFree(hManager);
	if (ending.endsThere) EndProgram();
	for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class ProsillicaExitTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<ExitCase>
{
protected:
	// Runs in the child: builds what is alive, then gets the program ended
	// from where the case says.
	[[noreturn]] void EndFrom(Where where, Alive alive)
	{
		// The child's own: a hang at its end fails the case with status 1
		// (exit leaves it in place, running).
		new KitTest::Watchdog("a program ending without the core's clean-up", std::chrono::seconds(30));
		ending.hPlugin = hPlugin_;
		ending.alive = alive;
		const bool unplugs = alive == Alive::pluginUnpluggedFromListener || alive == Alive::stoppedUpdateWorker;
		ending.endsThere = unplugs && where == Where::linkListener;
		for (tPvUint32 id : {7000u, 7001u})
			if (PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8")) != ePvErrSuccess) std::_Exit(10);
		HNDeviceManager hManager = nullptr;
		if (NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &hManager) < 0) std::_Exit(11);
		ending.hManager = hManager;
		HNDevice hFirst = nullptr, hSecond = nullptr;
		if (NDeviceManagerGetDevice(hManager, 0, &hFirst) < 0 || NDeviceManagerGetDevice(hManager, 1, &hSecond) < 0)
			std::_Exit(12);
		if (alive == Alive::capturingCamera && NCaptureDeviceStartCapturing(hFirst) < 0) std::_Exit(13);
		if (unplugs)
		{
			if (NCaptureDeviceAddCapturingChangedCallback(hSecond, UnplugOnLoss, nullptr) < 0) std::_Exit(14);
			if (NCaptureDeviceStartCapturing(hSecond) < 0) std::_Exit(15);
			ending.armed = true;
			std::thread([] { PvTestRemoveCamera(7001); }).detach();
			while (!ending.acted || ending.endsThere) std::this_thread::yield();
			// Past the unplug or the free (the listener's own calls): what
			// follows meets the module unplugged and its helper waiting.
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		switch (where)
		{
		case Where::main: EndProgram();
		case Where::linkListener:
			if (NDeviceManagerAddDeviceAddedCallback(hManager, EndOnDevice, nullptr) < 0) std::_Exit(16);
			PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7002, "Mono8"));
			break;
		case Where::reportCallback:
		{
			if (NErrorAddReportCallback(EndOnReport, nullptr) < 0) std::_Exit(17);
			// A camera whose open fails: reported on the link thread by a
			// plugged module, else by the plug of the next manager.
			PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7003, "Mono8", "PvCameraOpen 7 1"));
			HNDeviceManager hNext = nullptr;
			NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hNext);
			break;
		}
		case Where::pluginStateCallback:
		{
			// Raised before the change, with the plug or the unplug to come.
			if (NPluginAddStateChangingCallback(hPlugin_, EndOnState, nullptr) < 0) std::_Exit(18);
			NPluginState state = 0;
			NPluginGetState(hPlugin_, &state);
			if (state == npsPlugged)
				NPluginUnplug(hPlugin_);
			else
				NPluginPlug(hPlugin_);
			break;
		}
		}
		std::_Exit(20); // nothing ended the program
	}
};

TEST_P(ProsillicaExitTest, AProgramThatEndsWithoutTheCleanUpEndsNormally)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const auto [where, alive] = GetParam();
	EXPECT_EXIT(EndFrom(where, alive), ::testing::ExitedWithCode(0), "");
}

std::string ExitCaseName(const ::testing::TestParamInfo<ExitCase> &info)
{
	static const char *const wheres[] = {"FromMain", "FromALinkThreadListener", "FromAReportCallback",
		"FromAPluginStateCallback"};
	static const char *const alives[] = {"WithAManager", "WithACapturingCamera", "WithAPluginUnpluggedFromAListener",
		"WithTheUpdateWorkerStoppedFromAListener"};
	const auto [where, alive] = info.param;
	return std::string(wheres[static_cast<int>(where)]) + alives[static_cast<int>(alive)];
}

INSTANTIATE_TEST_SUITE_P(Exits, ProsillicaExitTest,
	::testing::Combine(
		::testing::Values(Where::main, Where::linkListener, Where::reportCallback, Where::pluginStateCallback),
		::testing::Values(Alive::manager, Alive::capturingCamera, Alive::pluginUnpluggedFromListener,
			Alive::stoppedUpdateWorker)),
	ExitCaseName);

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

// A program's rescan: its own thread unplugs and plugs the plug-in while
// cameras come and go, so that the unplug often meets a link callback that
// runs.  Each plug leaves the plug-in plugged and the camera that stays
// listed by the self-updating manager.
TEST_F(ProsillicaFailedPlugTest, ARescanFromAProgramThreadLeavesThePluginPlugged)
{
	KitTest::Watchdog watchdog("a rescan meeting link events", std::chrono::seconds(120));
	tPvTestCamera staying = StayingCamera(8000);
	ASSERT_EQ(PvTestAddCamera(&staying), ePvErrSuccess);
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	int plugged = 0;
	{
		CameraChurn churns[] = {CameraChurn(8100), CameraChurn(50100), CameraChurn(90100)};
		for (int r = 0; r < rounds * 20; ++r)
		{
			SCOPED_TRACE(r);
			ASSERT_GE(NPluginUnplug(hPlugin_), 0) << LastErrorMessage();
			ASSERT_GE(NPluginPlug(hPlugin_), 0) << LastErrorMessage();
			NPluginState state = 0;
			ASSERT_GE(NPluginGetState(hPlugin_, &state), 0);
			ASSERT_EQ(state, npsPlugged) << FakeDevices::PluginErrorMessage(hPlugin_);
			// The count and each device are read by separate calls: with no
			// link event between them.
			for (CameraChurn &churn : churns) churn.Pause();
			const std::vector<std::string> ids = FakeDevices::DeviceIds(hManager);
			for (CameraChurn &churn : churns) churn.Resume();
			ASSERT_NE(std::find(ids.begin(), ids.end(), "Prosillica GC650 Staying"), ids.end());
			++plugged;
		}
	}
	EXPECT_EQ(plugged, rounds * 20);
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

namespace ProsillicaListenerCases
{

namespace
{

// A plug announces the cameras it found one after the other, on the thread
// that plugs, plug-in lock held.  A self-updating manager's device-added
// listener there removes a camera through the vendor library, whose call
// returns once the link event's refresh has: the camera being announced,
// or one the plug has not announced yet (the vendor's PvApi.ini lists two
// cameras after the one the test added).  The plug comes from the program's
// own plug or from the making of a manager.  It returns, and the manager
// then lists what the vendor lists.
enum class Removed
{
	announced,
	announcedBefore,
	notYetAnnounced
};

enum class Plugger
{
	pluginPlug,
	managerCreate
};

using IniCase = std::tuple<Removed, Plugger>;

void PrintTo(Removed removed, std::ostream *pOut)
{
	static const char *const names[] = {"the camera announced", "a camera announced before", "a camera not yet announced"};
	*pOut << names[static_cast<int>(removed)];
}

void PrintTo(Plugger plugger, std::ostream *pOut)
{
	*pOut << (plugger == Plugger::pluginPlug ? "the program's plug" : "a manager's making");
}

struct IniRemoval
{
	tPvUint32 uniqueId = 0;
	int at = 1; // the addition heard that the listener acts on
	std::atomic<bool> armed{false};
	std::atomic<int> heard{0};
	tPvErr removed = ePvErrSuccess;
};

void RemoveOnAdded(HNDeviceManager, HNDevice, void *pParam)
{
	IniRemoval &removal = *static_cast<IniRemoval *>(pParam);
	if (++removal.heard == removal.at && removal.armed.exchange(false)) removal.removed = PvTestRemoveCamera(removal.uniqueId);
}

class ProsillicaPlugListenerTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<IniCase>
{
protected:
	void TearDown() override
	{
		ProsillicaCaptureFixture::TearDown();
		PvTestSetIniFolder(nullptr);
	}

	KitTest::ScratchFolder scratch_;
};

TEST_P(ProsillicaPlugListenerTest, ThePlugReturnsAndTheManagerListsWhatTheVendorLists)
{
	const auto [removed, plugger] = GetParam();
	KitTest::Watchdog watchdog("a plug whose listener removes a camera", std::chrono::seconds(60));
	std::ofstream ini(std::filesystem::path(scratch_.Path()) / "PvApi.ini");
	for (const char *serial : {"Ini1", "Ini2"})
		ini << "[Camera]\nUniqueId=" << (serial[3] == '1' ? 7101 : 7102) << "\nName=Bench\nModel=GC650\nSerial=" << serial
			<< "\nWidth=8\nHeight=5\nFormats=Mono8\n";
	ini.close();
	tPvTestCamera added = CameraDescription(7100, "Mono8");
	added.Serial = "Added";
	ASSERT_EQ(PvTestAddCamera(&added), ePvErrSuccess);
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	ASSERT_GE(NPluginUnplug(hPlugin_), 0) << LastErrorMessage();
	PvTestSetIniFolder(scratch_.Path().c_str());
	IniRemoval removal;
	// The added camera is announced first, the vendor's own after it.
	removal.uniqueId = removed == Removed::notYetAnnounced ? 7102 : 7100;
	removal.at = removed == Removed::announcedBefore ? 2 : 1;
	ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(hManager, RemoveOnAdded, &removal), 0);
	removal.armed = true;
	HNDeviceManager hMade = nullptr;
	if (plugger == Plugger::pluginPlug)
	{
		EXPECT_GE(NPluginPlug(hPlugin_), 0) << LastErrorMessage();
	}
	else
	{
		EXPECT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hMade), 0) << LastErrorMessage();
	}
	EXPECT_FALSE(removal.armed) << "the listener heard an addition";
	EXPECT_EQ(removal.removed, ePvErrSuccess);
	NPluginState state = 0;
	EXPECT_GE(NPluginGetState(hPlugin_, &state), 0);
	EXPECT_EQ(state, npsPlugged) << FakeDevices::PluginErrorMessage(hPlugin_);
	// The vendor's list, read through its own calls, is the oracle.
	tPvCameraInfoEx infos[8] = {};
	const unsigned long listed = PvCameraListEx(infos, 8, nullptr, sizeof infos[0]);
	std::vector<std::string> expected;
	for (unsigned long i = 0; i < listed; ++i)
		expected.push_back(std::string("Prosillica GC650 ") + infos[i].SerialNumber);
	EXPECT_EQ(expected.size(), 2u);
	std::sort(expected.begin(), expected.end());
	std::vector<std::string> ids;
	for (int i = 0; i < 100 && ids != expected; ++i)
	{
		if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
		// The removal that the plug left to a refresh after it comes while
		// the list is read.
		if (!FakeDevices::TryDeviceIds(hManager, ids)) continue;
		std::sort(ids.begin(), ids.end());
	}
	EXPECT_EQ(ids, expected);
	NObjectFree(hMade);
}

std::string IniCaseName(const ::testing::TestParamInfo<IniCase> &info)
{
	const auto [removed, plugger] = info.param;
	static const char *const removeds[] = {"TheCameraAnnounced", "ACameraAnnouncedBefore", "ACameraNotYetAnnounced"};
	return std::string(removeds[static_cast<int>(removed)]) +
		(plugger == Plugger::pluginPlug ? "InTheProgramsPlug" : "InAManagersMaking");
}

INSTANTIATE_TEST_SUITE_P(Plugs, ProsillicaPlugListenerTest,
	::testing::Combine(::testing::Values(Removed::announced, Removed::announcedBefore, Removed::notYetAnnounced),
		::testing::Values(Plugger::pluginPlug, Plugger::managerCreate)),
	IniCaseName);

}

}
