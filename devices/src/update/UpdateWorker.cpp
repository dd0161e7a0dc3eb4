// The record list and the update machinery that live while device managers
// do: the device-change event and the update worker, which asks every
// plugged module to look for devices again after each device-change
// notification and at the latest every refresh period.

#include <NCheck.h>
#include <NCore.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "contract/DeviceContract.h"
#include "manager/DeviceManagers.h"
#include "module/DevicesState.h"
#include "update/UpdateWindow.h"

namespace
{

// One refresh round: every plugged module's RefreshDevices, by index.
NResult RefreshRound() noexcept
{
	NMonitorLock update(&theDevices.updateLock);
	if (DevicesStopping()) return N_OK;
	NMonitorLock plugins(&theDevices.pluginLock);
	NInt count = 0;
	N_CHECK(NPluginManagerGetPluginCount(theDevices.hPluginManager, &count));
	for (NInt i = 0; i < count && !DevicesStopping(); ++i)
	{
		HNPlugin hPlugin;
		N_CHECK(NPluginManagerGetPlugin(theDevices.hPluginManager, i, &hPlugin));
		if (!DevicePluginIsPlugged(hPlugin)) continue;
		NDeviceModuleTable table;
		N_CHECK(DeviceModuleTableOf(hPlugin, &table));
		if (table.pOperations->RefreshDevices) table.pOperations->RefreshDevices();
		N_CHECK(NPluginManagerGetPluginCount(theDevices.hPluginManager, &count));
	}
	return N_OK;
}

NResult RunWorker() noexcept
{
	for (;;)
	{
		NBool signalled = NFalse;
		N_CHECK(NWaitObjectWaitForEx(theDevices.hDeviceChanged,
			__atomic_load_n(&theDevices.refreshPeriodMilliseconds, __ATOMIC_RELAXED), &signalled));
		if (DevicesStopping()) return N_OK;
		N_CHECK(RefreshRound());
	}
}

// Ends on its first failure; device changes are then noticed no more until
// the update machinery starts again.
void *UpdateWorker(void *) noexcept
{
	const NResult initResult = NCoreThreadInit();
	NUpdateWindow window;
	NResult result = initResult;
	if (N_SUCCEEDED(result)) result = UpdateWindowStart(&window, theDevices.hDeviceChanged);
	const NResult readyResult = NSyncEventSet(theDevices.hWorkerReady);
	if (N_SUCCEEDED(result)) result = N_SUCCEEDED(readyResult) ? RunWorker() : readyResult;
	if (N_FAILED(result)) NErrorSuppress(result);
	if (N_SUCCEEDED(initResult))
	{
		result = UpdateWindowStop(&window);
		if (N_FAILED(result)) NErrorSuppress(result);
		NCoreThreadUninit();
	}
	return nullptr;
}

}

NInt DevicesRecordCount() noexcept
{
	return theDevices.records.count;
}

NDeviceInfo *DevicesRecordAt(NInt index) noexcept
{
	return static_cast<NDeviceInfo **>(theDevices.records.items)[index];
}

void DevicesRemoveRecordAt(NInt index) noexcept
{
	NDeviceInfo *pInfo = DevicesRecordAt(index);
	NListRemoveAt(&theDevices.records, sizeof(NDeviceInfo *), index);
	DeviceInfoRelease(pInfo);
}

// Returns once the worker listens for device changes (or has given up), so
// that a change after the first manager's creation is never missed.
NResult DevicesStartUpdates() noexcept
{
	N_CHECK(NSyncEventCreate(NFalse, NFalse, &theDevices.hDeviceChanged));
	N_CHECK(NSyncEventCreate(NTrue, NFalse, &theDevices.hWorkerReady));
	N_CHECK(NThreadCreate(UpdateWorker, nullptr, &theDevices.hWorker));
	N_CHECK(NWaitObjectWaitFor(theDevices.hWorkerReady));
	return N_OK;
}

void DevicesStopUpdates() noexcept
{
	SetDevicesStopping(true);
	if (theDevices.hPluginManager)
	{
		const NResult result = NPluginManagerUnplugAll(theDevices.hPluginManager);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	while (DevicesRecordCount() > 0) DevicesRemoveRecordAt(DevicesRecordCount() - 1);
}

void DevicesSetRefreshPeriod(NInt milliseconds) noexcept
{
	__atomic_store_n(&theDevices.refreshPeriodMilliseconds, milliseconds, __ATOMIC_RELAXED);
}
