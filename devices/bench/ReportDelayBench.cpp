// How long a module's reports take to reach the library while another
// thread takes the plug-in lock over and over (a program refreshing a device
// manager in a loop): a GigE camera added and removed through the simulated
// vendor library, each call returning once the Prosillica module's link
// callback has reported it, without and with the busy thread (the argument);
// and the time from a camera's addition to an auto-updating manager's
// device-added listener while the refreshing thread's devices-changed
// listener takes 10 or 100 ms (the argument), under the plug-in lock.

#include "ProsillicaBench.h"

#include <NDevice.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

void BM_CameraReportedUnderBusyLock(benchmark::State &state)
{
	PlugProsillicaOnce();
	PvTestReset();
	HNDeviceManager hManager = nullptr;
	if (NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager) < 0)
	{
		state.SkipWithError("no device manager");
		return;
	}
	std::atomic<bool> stop{false};
	std::thread busy;
	if (state.range(0))
		busy = std::thread([&] {
			while (!stop) NDeviceManagerRefresh(hManager);
		});
	tPvUint32 uniqueId = 9000;
	for (auto _ : state)
	{
		const tPvTestCamera camera = BenchCamera(uniqueId);
		PvTestAddCamera(&camera);
		PvTestRemoveCamera(uniqueId);
		++uniqueId;
	}
	stop = true;
	if (busy.joinable()) busy.join();
	NObjectFree(hManager);
	PvTestReset();
}

void SlowListener(HNDeviceManager, void *pParam)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(*static_cast<const int *>(pParam)));
}

void HeardAdded(HNDeviceManager, HNDevice, void *pParam)
{
	static_cast<std::atomic<std::chrono::steady_clock::time_point> *>(pParam)->store(std::chrono::steady_clock::now());
}

void BM_CameraAddedBehindSlowRefresher(benchmark::State &state)
{
	PlugProsillicaOnce();
	PvTestReset();
	const int listenerMilliseconds = static_cast<int>(state.range(0));
	HNDeviceManager hFollowing = nullptr, hRefreshed = nullptr;
	std::atomic<std::chrono::steady_clock::time_point> heard{};
	if (NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &hFollowing) < 0
		|| NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hRefreshed) < 0
		|| NDeviceManagerAddDeviceAddedCallback(hFollowing, HeardAdded, &heard) < 0
		|| NDeviceManagerAddDevicesChangedCallback(hRefreshed, SlowListener, const_cast<int *>(&listenerMilliseconds)) < 0)
	{
		state.SkipWithError("no device managers");
		return;
	}
	std::atomic<bool> stop{false};
	std::thread refresher([&] {
		while (!stop) NDeviceManagerRefresh(hRefreshed);
	});
	tPvUint32 uniqueId = 9500;
	for (auto _ : state)
	{
		const tPvTestCamera camera = BenchCamera(uniqueId);
		const auto added = std::chrono::steady_clock::now();
		PvTestAddCamera(&camera);
		state.SetIterationTime(std::chrono::duration<double>(heard.load() - added).count());
		PvTestRemoveCamera(uniqueId);
		++uniqueId;
	}
	stop = true;
	refresher.join();
	NObjectFree(hRefreshed);
	NObjectFree(hFollowing);
	PvTestReset();
}

}

BENCHMARK(BM_CameraReportedUnderBusyLock)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraAddedBehindSlowRefresher)
	->ArgName("listener_ms")
	->Arg(10)
	->Arg(100)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Iterations(20);
