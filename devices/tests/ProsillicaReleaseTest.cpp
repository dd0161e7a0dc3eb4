// A GigE camera that goes while the program lets go of the Prosillica module
// in one of its everyday ways: CameraMan released, the last device manager
// freed, a manager freed while another keeps the module plugged, the plug-in
// unplugged.  Each meets the camera's removal on another thread, round after
// round, capturing or idle; every other round the removal starts as the
// module is about to be unplugged, with the plug-in lock held, so that its
// link event waits for that lock while the unplug waits for the link event.
// A round that hangs ends the program through the watchdog instead of
// blocking the suite.

#include "ProsillicaFixture.h"

#include <NCameraMan.h>

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

namespace ProsillicaReleaseCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraDescription;

namespace
{

// Rounds of each case: under the sanitizers a round costs many times as much
// (ThreadSanitizer sees a race without its harm, in a few rounds).
#if defined(__SANITIZE_THREAD__)
constexpr int rounds = 100;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int rounds = 150;
#else
constexpr int rounds = 500;
#endif

enum class Release
{
	cameraMan,
	lastManager,
	managerBesideAnother,
	plugIn
};

void PrintTo(Release value, std::ostream *os)
{
	const char *const names[] = {"cameraMan", "lastManager", "managerBesideAnother", "plugIn"};
	*os << names[static_cast<int>(value)];
}

// Starts the camera's removal from the plug-in's state-changing listener,
// which the unplug raises with the plug-in lock held, and lets the link
// event reach the library before the unplug goes on.
struct RemovalAtUnplug
{
	std::atomic<bool> armed{false};
	tPvUint32 uniqueId = 0;
	std::thread remover;

	static void Start(HNPlugin, void *pParam)
	{
		RemovalAtUnplug &removal = *static_cast<RemovalAtUnplug *>(pParam);
		if (!removal.armed.exchange(false)) return;
		removal.remover = std::thread([&removal] { EXPECT_EQ(PvTestRemoveCamera(removal.uniqueId), ePvErrSuccess); });
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}

	// The removal, made here when no unplug started it.
	void Finish()
	{
		if (armed.exchange(false))
		{
			EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
		}
		if (remover.joinable()) remover.join();
	}
};

// The two threads start their steps together, the one a little behind the
// other: rounds sweep the offsets, so that the link event meets every step
// of the release, not only its first.  The offset is a time spun away, not a
// number of yields: on a busy machine each yield gives the processor up for
// a whole time slice, and a loaded run took minutes for what takes seconds.
class Meeting
{
public:
	void Arrive(std::chrono::microseconds behind = {})
	{
		++arrived_;
		while (arrived_ < 2) std::this_thread::yield();
		const auto start = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - start < behind)
		{
		}
	}

private:
	std::atomic<int> arrived_{0};
};

class ProsillicaReleaseRaceTest : public ProsillicaCaptureFixture,
								  public ::testing::WithParamInterface<std::tuple<Release, bool>>
{
protected:
	// The camera of the round as its user holds it, capturing if asked;
	// the step that lets go of it is returned.
	std::function<void()> Hold(Release release, bool capturing, HNDeviceManager hUpdating)
	{
		switch (release)
		{
		case Release::cameraMan:
		{
			EXPECT_GE(CameraManInitialize(), 0) << LastErrorMessage();
			HCamera hCamera = nullptr;
			EXPECT_GE(CameraManGetCamera(0, &hCamera), 0) << LastErrorMessage();
			if (capturing && hCamera)
			{
				EXPECT_GE(CameraStartCapturing(hCamera), 0) << LastErrorMessage();
			}
			return [] { EXPECT_GE(CameraManUninitialize(), 0); };
		}
		case Release::lastManager:
		{
			HNDeviceManager hManager = nullptr;
			EXPECT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager), 0) << LastErrorMessage();
			if (capturing)
			{
				EXPECT_GE(NCaptureDeviceStartCapturing(DeviceAt(hManager, 0)), 0) << LastErrorMessage();
			}
			return [hManager] { NObjectFree(hManager); };
		}
		case Release::managerBesideAnother:
		{
			HNDeviceManager hManager = nullptr;
			EXPECT_GE(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager), 0) << LastErrorMessage();
			if (capturing)
			{
				NInt count = 0;
				EXPECT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
				EXPECT_GE(NCaptureDeviceStartCapturing(DeviceAt(hManager, count - 1)), 0) << LastErrorMessage();
			}
			return [hManager] { NObjectFree(hManager); };
		}
		default:
			if (capturing)
			{
				EXPECT_GE(NCaptureDeviceStartCapturing(DeviceAt(hUpdating, 0)), 0) << LastErrorMessage();
			}
			return [this] { EXPECT_GE(NPluginUnplug(hPlugin_), 0); };
		}
	}
};

TEST_P(ProsillicaReleaseRaceTest, ACameraThatGoesMeanwhileEndsCleanly)
{
	const auto &[release, capturing] = GetParam();
	KitTest::Watchdog watchdog("a camera going while the module is let go", std::chrono::seconds(60));
	// Unplugging needs a manager that keeps the module plugged; its own
	// objects go with the module.
	HNDeviceManager hUpdating =
		release == Release::plugIn || release == Release::managerBesideAnother ? Manager(ndtCamera, true, true) : nullptr;
	for (int round = 0; round < rounds; ++round)
	{
		SCOPED_TRACE(round);
		const tPvUint32 uniqueId = 5000 + static_cast<tPvUint32>(round);
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
		const std::function<void()> letGo = Hold(release, capturing, hUpdating);
		if (HasFailure()) return;
		if (round % 2 == 1)
		{
			RemovalAtUnplug removal;
			removal.uniqueId = uniqueId;
			ASSERT_GE(NPluginAddStateChangingCallback(hPlugin_, RemovalAtUnplug::Start, &removal), 0);
			removal.armed = true;
			letGo();
			removal.Finish();
			ASSERT_GE(NPluginRemoveStateChangingCallback(hPlugin_, RemovalAtUnplug::Start, &removal), 0);
		}
		else
		{
			Meeting meeting;
			std::thread releaser([&] {
				meeting.Arrive(std::chrono::microseconds(round / 2 % 40 * 30));
				letGo();
			});
			std::thread remover([&] {
				meeting.Arrive();
				EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
			});
			releaser.join();
			remover.join();
		}
		NInt count = -1;
		if (release == Release::cameraMan)
		{
			EXPECT_EQ(CameraManGetCameraCount(&count), N_E_INVALID_OPERATION);
		}
		if (release == Release::managerBesideAnother)
		{
			EXPECT_GE(NDeviceManagerGetDeviceCount(hUpdating, &count), 0);
			EXPECT_EQ(count, 0) << "the camera is gone";
		}
		if (release == Release::plugIn)
		{
			ASSERT_GE(NPluginPlug(hPlugin_), 0) << LastErrorMessage();
			EXPECT_GE(NDeviceManagerGetDeviceCount(hUpdating, &count), 0);
			EXPECT_EQ(count, 0) << "the camera is gone";
		}
	}
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Release, bool>> &info)
{
	static const char *const names[] = {"CameraManReleased", "LastManagerFreed", "ManagerFreedBesideAnother",
		"PlugInUnplugged"};
	return std::string(names[static_cast<int>(std::get<0>(info.param))]) + (std::get<1>(info.param) ? "Capturing" : "Idle");
}

INSTANTIATE_TEST_SUITE_P(Releases, ProsillicaReleaseRaceTest,
	::testing::Combine(::testing::Values(Release::cameraMan, Release::lastManager, Release::managerBesideAnother,
						   Release::plugIn), ::testing::Bool()),
	CaseName);

}

} // namespace ProsillicaReleaseCases
