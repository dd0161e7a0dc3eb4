// The callbacks beside the managers' listeners that a program may hand the
// kit, each calling back into the device library as a program would: the
// Prosillica plug-in's state-changing and state-changed callbacks (raised
// inside the program's unplug and plug, plug-in lock held), the device
// plug-in manager's disabled-plug-ins callbacks (inside a change of the
// disabled names) and the error-report callbacks (a camera whose first open
// fails, dropped on the link thread inside the module's refresh), each with
// what a callback may do, while another thread makes managers or cameras
// come and go.  Every call either works or fails at once with a message; a
// round that hangs ends the program through the watchdog.

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ProsillicaCallbackKindsCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraDescription;

namespace
{

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int rounds = 1;
#else
constexpr int rounds = 3;
#endif

enum class Kind
{
	pluginStateChanging,
	pluginStateChanged,
	disabledPluginsChanging,
	disabledPluginsChanged,
	errorReport
};

void PrintTo(Kind value, std::ostream *os)
{
	const char *const names[] = {"pluginStateChanging", "pluginStateChanged", "disabledPluginsChanging", "disabledPluginsChanged", "errorReport"};
	*os << names[static_cast<int>(value)];
}

enum class Action
{
	makeAndFreeManager,
	refreshManager,
	unplug,
	plug
};

void PrintTo(Action value, std::ostream *os)
{
	const char *const names[] = {"makeAndFreeManager", "refreshManager", "unplug", "plug"};
	*os << names[static_cast<int>(value)];
}

enum class Meanwhile
{
	nothing,
	makesAndFreesManagers,
	camerasComeAndGo
};

void PrintTo(Meanwhile value, std::ostream *os)
{
	const char *const names[] = {"nothing", "makesAndFreesManagers", "camerasComeAndGo"};
	*os << names[static_cast<int>(value)];
}

struct Round : ProsillicaTesting::CallFailures
{
	Action action = Action::makeAndFreeManager;
	Meanwhile meanwhile = Meanwhile::nothing;
	HNPlugin hPlugin = nullptr;
	HNDeviceManager hOther = nullptr; // refreshed by the callback
	std::atomic<bool> armed{false};
	std::atomic<bool> acting{false};
	std::atomic<bool> acted{false};
	std::atomic<bool> triggered{false};

	void MakeAndFreeManager()
	{
		HNDeviceManager hManager = nullptr;
		Record("NDeviceManagerCreate", NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager));
		NObjectFree(hManager);
	}

	void Act()
	{
		if (!armed.exchange(false)) return;
		acting = true;
		if (meanwhile != Meanwhile::nothing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
		switch (action)
		{
		case Action::makeAndFreeManager: MakeAndFreeManager(); break;
		case Action::refreshManager: Record("NDeviceManagerRefresh", NDeviceManagerRefresh(hOther)); break;
		case Action::unplug: Record("NPluginUnplug", NPluginUnplug(hPlugin)); break;
		default: Record("NPluginPlug", NPluginPlug(hPlugin)); break;
		}
		acted = true;
	}

	// From the callback's start to its end, at least once.
	void WorkMeanwhile()
	{
		while (!acting && !triggered) std::this_thread::yield();
		tPvUint32 id = 8500;
		do
		{
			if (meanwhile == Meanwhile::makesAndFreesManagers)
				MakeAndFreeManager();
			else
			{
				PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8"));
				PvTestRemoveCamera(id++);
			}
			std::this_thread::yield();
		} while (!acted && !triggered);
	}
};

void StateCallback(HNPlugin, void *pParam)
{
	static_cast<Round *>(pParam)->Act();
}

void ManagerCallback(HNPluginManager, void *pParam)
{
	static_cast<Round *>(pParam)->Act();
}

// Only the failing open's report (the vendor's failure inside the one that
// names the camera): managers made meanwhile may report too.
void ReportCallback(NResult, void *pParam)
{
	for (HNError hError = NErrorGetLast(); hError; hError = NErrorInnerError(hError))
	{
		char szCallStack[256] = {};
		if (NErrorGetCallStackA(hError, szCallStack, sizeof szCallStack) < 0) return;
		if (std::strstr(szCallStack, "PvCameraOpen"))
		{
			static_cast<Round *>(pParam)->Act();
			return;
		}
	}
}

constexpr NWChar disabledName[] = u"VgxNoSuchModule";

// For the reports: a camera whose every open fails, beside the round's.
tPvUint32 FailingId(tPvUint32 uniqueId)
{
	return uniqueId + 70;
}

// Adds the callback of the kind and takes it off when the round ends.
class Listening
{
public:
	Listening(Kind kind, HNPlugin hPlugin, Round &round) : kind_(kind), hPlugin_(hPlugin), round_(round)
	{
		EXPECT_GE(NDeviceManagerGetPluginManager(&hPluginManager_), 0);
		EXPECT_GE(Change(true), 0) << LastErrorMessage();
	}
	~Listening() { Change(false); }
	Listening(const Listening &) = delete;
	Listening &operator=(const Listening &) = delete;

	// What raises the callback.
	void Trigger(tPvUint32 uniqueId)
	{
		switch (kind_)
		{
		case Kind::pluginStateChanging:
		case Kind::pluginStateChanged:
			round_.Record("NPluginUnplug", NPluginUnplug(hPlugin_));
			round_.Record("NPluginPlug", NPluginPlug(hPlugin_));
			break;
		case Kind::disabledPluginsChanging:
		case Kind::disabledPluginsChanged:
			round_.Record("NPluginManagerAddDisabledPluginW",
				NPluginManagerAddDisabledPluginW(hPluginManager_, disabledName, nullptr));
			round_.Record("NPluginManagerRemoveDisabledPluginW",
				NPluginManagerRemoveDisabledPluginW(hPluginManager_, disabledName, nullptr));
			break;
		default:
			// The refresh of its link event reports the camera that cannot be
			// opened (once for the plug), and then comes to this one.
			EXPECT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(FailingId(uniqueId), "Mono8",
						  "PvCameraOpen 7 1")),
				ePvErrSuccess);
			EXPECT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
			break;
		}
	}

private:
	NResult Change(bool add)
	{
		void *pParam = &round_;
		switch (kind_)
		{
		case Kind::pluginStateChanging:
			return add ? NPluginAddStateChangingCallback(hPlugin_, StateCallback, pParam)
					   : NPluginRemoveStateChangingCallback(hPlugin_, StateCallback, pParam);
		case Kind::pluginStateChanged:
			return add ? NPluginAddStateChangedCallback(hPlugin_, StateCallback, pParam)
					   : NPluginRemoveStateChangedCallback(hPlugin_, StateCallback, pParam);
		case Kind::disabledPluginsChanging:
			return add ? NPluginManagerAddDisabledPluginsChangingCallback(hPluginManager_, ManagerCallback, pParam)
					   : NPluginManagerRemoveDisabledPluginsChangingCallback(hPluginManager_, ManagerCallback, pParam);
		case Kind::disabledPluginsChanged:
			return add ? NPluginManagerAddDisabledPluginsChangedCallback(hPluginManager_, ManagerCallback, pParam)
					   : NPluginManagerRemoveDisabledPluginsChangedCallback(hPluginManager_, ManagerCallback, pParam);
		default:
			return add ? NErrorAddReportCallback(ReportCallback, pParam)
					   : NErrorRemoveReportCallback(ReportCallback, pParam);
		}
	}

	Kind kind_;
	HNPlugin hPlugin_;
	HNPluginManager hPluginManager_ = nullptr;
	Round &round_;
};

using Case = std::tuple<Kind, Action, Meanwhile>;

class ProsillicaCallbackKindsTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ProsillicaCallbackKindsTest, CallsIntoTheLibraryWorkOrFailAtOnce)
{
	const auto &[kind, action, meanwhile] = GetParam();
	KitTest::Watchdog watchdog("a plug-in or report callback calling into the device library", std::chrono::seconds(60));
	const HNDeviceManager hFollowing = Manager(ndtCamera, true, true);
	for (int r = 0; r < rounds; ++r)
	{
		SCOPED_TRACE(r);
		// A camera listed beside the round (a manager made meanwhile reads
		// its names from the module).
		const tPvUint32 uniqueId = 7100 + static_cast<tPvUint32>(r), steady = uniqueId + 50;
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(steady, "Mono8")), ePvErrSuccess);
		Round round;
		round.action = action;
		round.meanwhile = meanwhile;
		round.hPlugin = hPlugin_;
		ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &round.hOther), 0) << LastErrorMessage();
		{
			Listening listening(kind, hPlugin_, round);
			std::thread other;
			if (meanwhile != Meanwhile::nothing) other = std::thread([&round] { round.WorkMeanwhile(); });
			round.armed = true;
			listening.Trigger(uniqueId);
			round.triggered = true;
			if (other.joinable()) other.join();
		}
		EXPECT_TRUE(round.acted) << "the callback was raised";
		EXPECT_TRUE(round.silent.empty()) << round.silent.front();
		for (const std::string &failure : round.failures) std::printf("  failed at once: %s\n", failure.c_str());
		PlugAgain();
		// The cameras that can be opened, and only those, are listed.
		ASSERT_GE(NDeviceManagerRefresh(round.hOther), 0) << LastErrorMessage();
		NInt count = 0;
		ASSERT_GE(NDeviceManagerGetDeviceCount(round.hOther, &count), 0);
		EXPECT_EQ(count, kind == Kind::errorReport ? 2 : 1);
		NObjectFree(round.hOther);
		EXPECT_EQ(PvTestRemoveCamera(steady), ePvErrSuccess);
		if (kind == Kind::errorReport)
		{
			EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
			EXPECT_EQ(PvTestRemoveCamera(FailingId(uniqueId)), ePvErrSuccess);
		}
	}
	// The library still follows what the vendor library has.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7999, "Mono8")), ePvErrSuccess);
	NInt count = 0;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hFollowing, &count), 0);
	EXPECT_EQ(count, 1);
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
	static const char *const kinds[] = {"PluginStateChanging", "PluginStateChanged", "DisabledPluginsChanging",
		"DisabledPluginsChanged", "ErrorReport"};
	static const char *const actions[] = {"MakesAndFreesAManager", "RefreshesAManager", "Unplugs", "Plugs"};
	static const char *const meanwhiles[] = {"", "WhileManagersComeAndGo", "WhileCamerasComeAndGo"};
	const auto &[kind, action, meanwhile] = info.param;
	return std::string(kinds[static_cast<int>(kind)]) + actions[static_cast<int>(action)] +
		meanwhiles[static_cast<int>(meanwhile)];
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ProsillicaCallbackKindsTest,
	::testing::Combine(::testing::Values(Kind::pluginStateChanging, Kind::pluginStateChanged,
						   Kind::disabledPluginsChanging, Kind::disabledPluginsChanged, Kind::errorReport),
		::testing::Values(Action::makeAndFreeManager, Action::refreshManager, Action::unplug, Action::plug),
		::testing::Values(Meanwhile::nothing, Meanwhile::makesAndFreesManagers, Meanwhile::camerasComeAndGo)),
	CaseName);

}

} // namespace ProsillicaCallbackKindsCases

namespace ProsillicaCallbackKindsCases
{

namespace
{

// The program frees its last manager while the module's plug-in
// state-changing callback makes managers and frees them each time it is
// raised: the last manager's unplug raises it, and the manager it frees
// last is the last one again, inside that unplug.  The free returns, the
// callback ran once (not once per nested unplug until the stack ran out),
// and a manager made afterwards lists the vendor's camera and captures.  The
// callback makes one manager at a time, or two before it frees them.
struct Remaking
{
	static constexpr int most = 32;
	int made = 1;
	std::atomic<bool> armed{false};
	std::atomic<int> raised{0};
};

void MakeAndFreeWhileRaised(HNPlugin, void *pParam)
{
	Remaking &remaking = *static_cast<Remaking *>(pParam);
	if (!remaking.armed || ++remaking.raised > Remaking::most) return;
	std::vector<HNDeviceManager> managers;
	for (int i = 0; i < remaking.made; ++i)
	{
		HNDeviceManager hManager = nullptr;
		if (NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager) >= 0) managers.push_back(hManager);
	}
	for (HNDeviceManager hManager : managers) NObjectFree(hManager);
}

class ProsillicaLastManagerTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(ProsillicaLastManagerTest, TheLastManagersFreeReturnsWhileTheStateChangingCallbackMakesAndFreesManagers)
{
	KitTest::Watchdog watchdog("the last manager freed while a plug-in callback makes managers", std::chrono::seconds(60));
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7200, "Mono8")), ePvErrSuccess);
	HNDeviceManager hLast = nullptr;
	ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &hLast), 0) << LastErrorMessage();
	Remaking remaking;
	remaking.made = GetParam();
	ASSERT_GE(NPluginAddStateChangingCallback(hPlugin_, MakeAndFreeWhileRaised, &remaking), 0) << LastErrorMessage();
	remaking.armed = true;
	NObjectFree(hLast);
	remaking.armed = false;
	EXPECT_GE(NPluginRemoveStateChangingCallback(hPlugin_, MakeAndFreeWhileRaised, &remaking), 0);
	EXPECT_EQ(remaking.raised, 1) << "the last manager's unplug started again from the callback it raised";
	NPluginState state = 0;
	EXPECT_GE(NPluginGetState(hPlugin_, &state), 0);
	EXPECT_NE(state, npsPlugged) << "the last manager's free unplugs the module";
	// A new manager lists what the vendor has, and captures.
	EXPECT_EQ(PvTestRemoveCamera(7200), ePvErrSuccess);
	const HNDevice hDevice = OnlyDevice(CameraDescription(7201, "Mono8"));
	ASSERT_NE(hDevice, nullptr);
	EXPECT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0) << LastErrorMessage();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ProsillicaLastManagerTest, ::testing::Values(1, 2),
	[](const ::testing::TestParamInfo<int> &info) {
		return info.param == 1 ? std::string("OneManagerAtATime") : std::string("TwoManagersAtATime");
	});

}

}
