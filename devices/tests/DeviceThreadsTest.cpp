// Reports from module threads while the caller refreshes and listeners read:
// every report serialises on the library's plug-in lock.

#include "DevicesTestFixture.h"

#include <NCore.h>

#include <atomic>
#include <memory>
#include <thread>

#include <NPlatformUser32.h>

#include "module/DevicesState.h"
#include "update/UpdateWindow.h"

namespace DeviceThreadsCases
{

using namespace FakeDevices;

namespace
{

class DevicesThreadsTest : public DevicesTest
{
};

// Four reporting threads may update these counters, so both are atomic and need no lock of their
// own.
struct ListenerView
{
	std::atomic<int> changes{0};
	std::atomic<int> largest{0};
};

// Runs on the reporting threads with the plug-in lock held: the list is
// read consistently there.
void OnChanged(HNDeviceManager hManager, void *pParam)
{
	auto *view = static_cast<ListenerView *>(pParam);
	const int count = static_cast<int>(DeviceIds(hManager).size());
	++view->changes;
	// Raises the maximum without a lock. A failed exchange reloads largest, so with count 7 and a
	// stored 5 that another thread has just raised to 9, the loop sees 7 > 9 fail and leaves the 9
	// alone.
	int largest = view->largest;
	while (count > largest && !view->largest.compare_exchange_weak(largest, count))
	{
	}
}

TEST_F(DevicesThreadsTest, ReportsFromModuleThreadsKeepEveryListConsistent)
{
	constexpr int threadCount = 4;
	constexpr int devicesPerThread = 12;
	FakeModule &module = Camera();
	HNDeviceManager hFollowing = Manager(ndtCamera);
	// This list does not follow reports: it changes only when the test calls
	// NDeviceManagerRefresh.
	HNDeviceManager hRefreshed = Manager(ndtCamera, true, false);
	ListenerView view;
	ASSERT_GE(NDeviceManagerAddDevicesChangedCallback(hFollowing, OnChanged, &view), 0);
	// The devices exist before the threads start because AddDevice grows module.devices without a
	// lock; the threads then only index it.
	for (int t = 0; t < threadCount; ++t)
		for (int d = 0; d < devicesPerThread; ++d)
			module.AddDevice("t" + std::to_string(t) + "d" + std::to_string(d));

	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; ++t)
		threads.emplace_back([&module, t] {
			ASSERT_GE(NCoreThreadInit(), 0);
			for (int d = 0; d < devicesPerThread; ++d)
			{
				// Thread t owns the block from t * 12 to t * 12 + 11 (t 2, d 5 is device 29), so
				// no two threads report the same device.
				FakeDevice &device = module.devices[static_cast<size_t>(t * devicesPerThread + d)];
				module.ReportAdded(device);
				if (d % 2)
				{
					module.ReportLost(device);
					module.ReportRemoved(device);
				}
			}
			NCoreThreadUninit();
		});
	for (int round = 0; round < 20; ++round) ASSERT_GE(NDeviceManagerRefresh(hRefreshed), 0);
	for (std::thread &thread : threads) thread.join();

	// The odd half of each block goes again, which leaves 4 * 12 / 2 = 24 devices.
	const size_t kept = threadCount * devicesPerThread / 2;
	EXPECT_EQ(DeviceIds(hFollowing).size(), kept);
	// 48 additions and 24 goings make 72 changes: a lost report and its removed report count as
	// one change together.
	EXPECT_EQ(view.changes, threadCount * devicesPerThread * 3 / 2);
	EXPECT_LE(view.largest, threadCount * devicesPerThread);
	// The last of the 20 rounds may have run before the last reports, so the list is brought up to
	// date once more.
	ASSERT_GE(NDeviceManagerRefresh(hRefreshed), 0);
	EXPECT_EQ(DeviceIds(hRefreshed).size(), kept);
}

TEST_F(DevicesThreadsTest, ManagersComeAndGoWhileAModuleReports)
{
	FakeModule &module = Camera();
	for (int d = 0; d < 16; ++d) module.AddDevice("d" + std::to_string(d));
	// Device 0 is reported at plugging and stays, so a list has at least one device whatever the
	// reporter does.
	module.onPlug = [](FakeModule &m) { m.ReportAdded(m.devices[0]); };
	// Plugs the module before the reporter starts; without the callback table a report fails in
	// ReportWith.
	Manager(ndtCamera);
	std::atomic<bool> done{false};
	std::thread reporter([&] {
		ASSERT_GE(NCoreThreadInit(), 0);
		for (int round = 0; !done; ++round)
		{
			// The index runs from 1 to 15 and wraps (round 14 gives 15, round 15 gives 1), so
			// device 0 is left alone.
			FakeDevice &device = module.devices[static_cast<size_t>(1 + round % 15)];
			module.ReportAdded(device);
			module.ReportLost(device);
			module.ReportRemoved(device);
		}
		NCoreThreadUninit();
	});
	for (int round = 0; round < 10; ++round)
	{
		// The two remainders together reach all four pairs of flags within rounds 0 to 3.
		const bool autoUpdate = round % 3 == 0;
		HNDeviceManager hManager = Manager(ndtCamera, round % 2 == 0, autoUpdate);
		// Only a list that no report changes may be read outside a listener.
		if (!autoUpdate)
		{
			EXPECT_FALSE(DeviceIds(hManager).empty());
		}
		Free(hManager);
	}
	done = true;
	reporter.join();
}

}

namespace
{

class RefreshPeriod
{
public:
	explicit RefreshPeriod(NInt milliseconds) { DevicesSetRefreshPeriod(milliseconds); }
	// Sets 10000 whatever the period was before, also when a failed ASSERT leaves the test early.
	~RefreshPeriod() { DevicesSetRefreshPeriod(10000); }
};

TEST_F(DevicesThreadsTest, TheUpdateWorkerAsksPluggedModulesToLookAgain)
{
	FakeModule &module = Camera();
	FakeDevice &camera = module.AddDevice("found");
	// The worker may run one more round after the test body returned, until
	// the fixture unplugs the module: the flag must outlive the body.
	auto reported = std::make_shared<std::atomic<bool>>(false);
	module.onRefresh = [reported, &camera](FakeModule &m) {
		if (!reported->exchange(true)) m.ReportAdded(camera);
	};
	FakeModule &unwanted = NewModule(u"Unwanted", ndtMicrophone);
	Register(unwanted);
	RefreshPeriod period(1);
	HNDeviceManager hManager = Manager(ndtCamera);
	// The count goes up after onRefresh returns, so at 3 the one report is complete and the list
	// no longer changes.
	module.WaitUntil([&] { return module.refreshCount >= 3; });
	EXPECT_EQ(DeviceIds(hManager), std::vector<std::string>{"found"});
	EXPECT_EQ(unwanted.refreshCount, 0);
}

}

namespace
{

TEST_F(DevicesThreadsTest, ADeviceNodesBroadcastBringsOneRefreshRound)
{
	// A day is 86,400,000 ms, so no periodic round falls into the test and the rounds counted come
	// from the broadcasts.
	RefreshPeriod period(24 * 3600 * 1000);
	FakeModule &module = Camera();
	FakeDevice &camera = module.AddDevice("arrived");
	module.onRefresh = [&camera](FakeModule &m) {
		// The count is still 0 during the first round, so only that round reports the camera.
		if (m.refreshCount == 0) m.ReportAdded(camera);
	};
	HNDeviceManager hManager = Manager(ndtCamera);
	std::atomic<int> changes{0};
	ASSERT_GE(NDeviceManagerAddDevicesChangedCallback(hManager,
		[](HNDeviceManager, void *p) { ++*static_cast<std::atomic<int> *>(p); }, &changes), 0);
	const int before = module.refreshCount;
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVNODES_CHANGED, nullptr));
	module.WaitUntil([&] { return module.refreshCount >= before + 1; });
	EXPECT_EQ(changes, 1);
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVNODES_CHANGED, nullptr));
	module.WaitUntil([&] { return module.refreshCount >= before + 2; });
	// Frees the manager while changes, which its listener writes to, is still in scope; with the
	// last manager gone the worker must be gone too.
	Free(hManager);
	EXPECT_EQ(theDevices.pWorker, nullptr);
}

}

} // namespace DeviceThreadsCases
