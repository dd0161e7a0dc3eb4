// Device managers made and freed on 1 and 4 threads at once, with the
// Prosillica module over the simulated vendor library listing two cameras:
// each iteration makes a manager that plugs every module and frees it, so
// the threads meet on the library's lifecycle, update and plug-in locks.
// The argument: whether the managers update themselves (each first one
// starts the update worker, each last one stops it).
// Besides the mean, the counters give the median and the 99th percentile of
// one make-and-free, in milliseconds, averaged over the threads.

#include "ProsillicaBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

void PlugProsillicaWithTwoCameras()
{
	static const bool added = []
	{
		PlugProsillicaOnce();
		PvTestReset();
		tPvUint32 uniqueId = 7001;
		for (const char *serial : {"Left", "Right"})
		{
			const tPvTestCamera camera = BenchCamera(uniqueId++, serial);
			PvTestAddCamera(&camera);
		}
		return true;
	}();
	(void)added;
}

double Percentile(std::vector<double> &milliseconds, double fraction)
{
	if (milliseconds.empty()) return 0;
	const size_t at = std::min(milliseconds.size() - 1, static_cast<size_t>(fraction * static_cast<double>(milliseconds.size())));
	std::nth_element(milliseconds.begin(), milliseconds.begin() + static_cast<std::ptrdiff_t>(at), milliseconds.end());
	return milliseconds[at];
}

void BM_ManagerMadeAndFreed(benchmark::State &state)
{
	PlugProsillicaWithTwoCameras();
	std::vector<double> milliseconds;
	milliseconds.reserve(4096);
	for (auto _ : state)
	{
		const auto start = std::chrono::steady_clock::now();
		HNDeviceManager hManager = nullptr;
		if (NDeviceManagerCreate(ndtCamera, NTrue, state.range(0) ? NTrue : NFalse, &hManager) < 0)
		{
			state.SkipWithError("no device manager");
			break;
		}
		NObjectFree(hManager);
		milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
	}
	state.counters["p50_ms"] = benchmark::Counter(Percentile(milliseconds, 0.50), benchmark::Counter::kAvgThreads);
	state.counters["p99_ms"] = benchmark::Counter(Percentile(milliseconds, 0.99), benchmark::Counter::kAvgThreads);
	state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(BM_ManagerMadeAndFreed)
	->ArgName("auto_update")
	->Arg(0)
	->Arg(1)
	->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
