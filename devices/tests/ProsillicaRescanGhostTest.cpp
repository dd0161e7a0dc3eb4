// A rescan (unplug, plug) of the Prosillica module whose plug-in
// state-changing callback plugs the module or refreshes a manager, while a
// thread adds and removes cameras: the cameras' link events report
// additions and removals that wait for the plug-in lock the rescan holds,
// and some of them get it only after the rescan's plug, when the devices
// they name are gone and the plug made new ones.  An auto-updating manager
// still lists exactly the cameras the vendor library has once the cameras
// stop coming and going: no addition is counted twice and no removal lost.
// A removal that the plug found while it announced the camera comes from a
// refresh after the plug, on a thread of its own, so the manager is given a
// bounded while to settle (CountOnceSettled).

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ProsillicaRescanGhostCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraChurn;
using ProsillicaTesting::CameraDescription;

namespace
{

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int rounds = 60;
#else
constexpr int rounds = 200;
#endif

enum class Action
{
	plug,
	refreshManager
};

void PrintTo(Action value, std::ostream *os)
{
	const char *const names[] = {"plug", "refreshManager"};
	*os << names[static_cast<int>(value)];
}

struct Rescan : ProsillicaTesting::CallFailures
{
	Action action = Action::plug;
	HNPlugin hPlugin = nullptr;
	HNDeviceManager hOther = nullptr;
	std::atomic<bool> armed{false};

	// The unplug's callback only: the link events of the cameras coming
	// meanwhile queue their reports behind the plug-in lock it holds.
	void Changing()
	{
		if (!armed.exchange(false)) return;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		if (action == Action::plug)
			Record("NPluginPlug", NPluginPlug(hPlugin));
		else
			Record("NDeviceManagerRefresh", NDeviceManagerRefresh(hOther));
	}
};

void Changing(HNPlugin, void *pParam)
{
	static_cast<Rescan *>(pParam)->Changing();
}

struct Subscription
{
	Subscription(HNPlugin hPluginIn, Rescan *pRescanIn) noexcept : hPlugin(hPluginIn), pRescan(pRescanIn) {}
	HNPlugin hPlugin;
	Rescan *pRescan;
	Subscription(const Subscription &) = delete;
	Subscription &operator=(const Subscription &) = delete;
	~Subscription() { NPluginRemoveStateChangingCallback(hPlugin, Changing, pRescan); }
};

class ProsillicaRescanGhostTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Action>
{
};

TEST_P(ProsillicaRescanGhostTest, FollowingManagerListsWhatTheVendorHas)
{
	KitTest::Watchdog watchdog("rescans while cameras come and go", std::chrono::seconds(120));
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(7300, "Mono8")), ePvErrSuccess);
	const HNDeviceManager hFollowing = Manager(ndtCamera, true, true);
	Rescan rescan;
	rescan.action = GetParam();
	rescan.hPlugin = hPlugin_;
	rescan.hOther = Manager(ndtCamera, true, false);
	ASSERT_GE(NPluginAddStateChangingCallback(hPlugin_, Changing, &rescan), 0) << LastErrorMessage();
	{
		// Off on every way out, a failed check's too: the fixture's teardown
		// unplugs the module again, after rescan is gone.
		const Subscription subscription{hPlugin_, &rescan};
		CameraChurn churn(9000);
		for (int r = 0; r < rounds && !HasFatalFailure(); ++r)
		{
			SCOPED_TRACE(r);
			rescan.armed = true;
			rescan.Record("NPluginUnplug", NPluginUnplug(hPlugin_));
			rescan.Record("NPluginPlug", NPluginPlug(hPlugin_));
			// No link event runs while the churn is paused; each camera it
			// added it has removed.
			churn.Pause();
			PlugAgain();
			ASSERT_EQ(CountOnceSettled(hFollowing, 1), 1) << "the vendor library has one camera";
			NBool available = NFalse;
			ASSERT_GE(NDeviceIsAvailable(DeviceAt(hFollowing, 0), &available), 0);
			EXPECT_TRUE(available);
			churn.Resume();
		}
	}
	EXPECT_TRUE(rescan.silent.empty()) << rescan.silent.front();
}

INSTANTIATE_TEST_SUITE_P(Rescans, ProsillicaRescanGhostTest, ::testing::Values(Action::plug, Action::refreshManager),
	[](const ::testing::TestParamInfo<Action> &info) {
		return std::string(info.param == Action::plug ? "CallbackPlugs" : "CallbackRefreshesAManager");
	});

}

} // namespace ProsillicaRescanGhostCases
