#include "manager/ReportGate.h"

#include <NMonitor.h>

#include "module/DevicesState.h"

#include <algorithm>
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
};

Gate &TheGate() noexcept
{
	static Gate gate;
	return gate;
}

bool GivesWay(const Gate &gate, HNPlugin hPlugin) noexcept
{
	if (DevicesStopping()) return true;
	for (int i = 0; i < std::min(gate.count, Gate::slots); ++i)
		if (gate.unplugging[i] == hPlugin) return true;
	return false;
}

}

bool ReportEnterPluginLock(HNPlugin hPlugin) noexcept
{
	Gate &gate = TheGate();
	for (;;)
	{
		if (NMonitorTryEnter(&theDevices.pluginLock)) break;
		{
			std::lock_guard<std::mutex> held(gate.mutex);
			if (GivesWay(gate, hPlugin)) return false;
		}
		if (NMonitorTryEnterFor(&theDevices.pluginLock, devicesGiveWaySliceMicroseconds)) break;
	}
	DevicesCountPluginHold(true);
	return true;
}

void ReportExitPluginLock() noexcept
{
	DevicesCountPluginHold(false);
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
