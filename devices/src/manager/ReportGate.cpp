#include "manager/ReportGate.h"

#include <NMonitor.h>
#include <NScoped.hpp>

#include "legacy/LegacyThread.h"
#include "module/DevicesState.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{

struct Gate
{
	std::mutex mutex;
	// The plug-ins being unplugged; more than one only when a module's
	// Unplug unplugs another.
	static constexpr int slots = 8;
	HNPlugin unplugging[slots] = {};
	int count = 0;
	// Reports waiting for the plug-in lock now, and those that got it so
	// far: the library's other takers let the waiting ones go first.
	int waiting = 0;
	unsigned long served = 0;
	std::condition_variable turnTaken;
};

thread_local std::atomic<unsigned> waitsHere{0};

// Never destroyed: a thread may still be letting reports go first, waiting
// on its condition, while the process ends.
Gate &TheGate() noexcept
{
	static Gate *const gate = new Gate;
	return *gate;
}

bool GivesWay(const Gate &gate, HNPlugin hPlugin) noexcept
{
	if (DevicesStopping()) return true;
	for (int i = 0; i < std::min(gate.count, Gate::slots); ++i)
		if (gate.unplugging[i] == hPlugin) return true;
	return false;
}

// Ends a report's wait: a taker letting it go first goes on.
bool EndWait(Gate &gate, bool held) noexcept
{
	{
		std::lock_guard<std::mutex> lock(gate.mutex);
		--gate.waiting;
		if (held) ++gate.served;
	}
	gate.turnTaken.notify_all();
	return held;
}

}

bool ReportEnterPluginLock(HNPlugin hPlugin) noexcept
{
	if (NMonitorTryEnter(&theDevices.pluginLock)) return true;
	Gate &gate = TheGate();
	{
		std::lock_guard<std::mutex> held(gate.mutex);
		if (GivesWay(gate, hPlugin)) return false;
		++gate.waiting;
	}
	for (;;)
	{
		if (NMonitorTryEnterFor(&theDevices.pluginLock, devicesGiveWaySliceMicroseconds)) return EndWait(gate, true);
		std::lock_guard<std::mutex> held(gate.mutex);
		if (GivesWay(gate, hPlugin))
		{
			--gate.waiting;
			gate.turnTaken.notify_all();
			return false;
		}
	}
}

void ReportsGoFirst() noexcept
{
	if (NMonitorAnyHeldHere() || LegacyThreadCurrentObject()) return;
	Gate &gate = TheGate();
	std::unique_lock<std::mutex> lock(gate.mutex);
	if (gate.waiting == 0) return;
	waitsHere.fetch_add(1, std::memory_order_relaxed);
	const unsigned long turn = gate.served + static_cast<unsigned long>(gate.waiting);
	// Bounded all the same: a report's wait may outlast any turn (its
	// module's unplug makes it give way only in its next slice).
	gate.turnTaken.wait_for(lock, std::chrono::milliseconds(reportsFirstLimitMilliseconds),
		[&] { return gate.waiting == 0 || static_cast<long>(gate.served - turn) >= 0; });
}

int ReportsWaitingForPluginLock() noexcept
{
	Gate &gate = TheGate();
	std::lock_guard<std::mutex> held(gate.mutex);
	return gate.waiting;
}

const std::atomic<unsigned> &ReportsFirstWaitsHere() noexcept
{
	return waitsHere;
}

void ReportExitPluginLock() noexcept
{
	NMonitorExit(&theDevices.pluginLock);
}

void ReportGateUnplugBegins(HNPlugin hPlugin) noexcept
{
	Gate &gate = TheGate();
	std::lock_guard<std::mutex> held(gate.mutex);
	// Deeper nesting than the slots is not made by any module; such an
	// unplug only goes without the gate.
	if (gate.count < Gate::slots) gate.unplugging[gate.count] = hPlugin;
	++gate.count;
}

void ReportGateUnplugEnds(HNPlugin) noexcept
{
	Gate &gate = TheGate();
	std::lock_guard<std::mutex> held(gate.mutex);
	--gate.count;
	if (gate.count < Gate::slots) gate.unplugging[gate.count] = nullptr;
}
