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
#include "manager/ReportGate.h"
#include "module/DevicesState.h"
#include "update/UpdateWindow.h"

// One update worker: its thread, the device-change event it waits on and
// the stop its thread alone reads (a worker stopped from a listener ends
// after the listener's thread lets go of the plug-in lock, while a new one
// may already run).
struct NUpdateWorker
{
	HNThread hThread;
	HNSyncEvent hDeviceChanged;
	HNSyncEvent hReady; // set once the worker listens for device changes
	NInt32 stop; // atomic
	NUpdateWorker *pNextRetired;
};

namespace
{

bool Stopped(const NUpdateWorker *pWorker) noexcept
{
	return DevicesStopping() || __atomic_load_n(&pWorker->stop, __ATOMIC_ACQUIRE) != 0;
}

// One refresh round: every plugged module's RefreshDevices, by index.
NResult RefreshRound(const NUpdateWorker *pWorker) noexcept
{
	ReportsGoFirst();
	NMonitorLock update(&theDevices.updateLock);
	if (Stopped(pWorker)) return N_OK;
	NPluginLockHold plugins;
	NInt count = 0;
	N_CHECK(NPluginManagerGetPluginCount(theDevices.hPluginManager, &count));
	for (NInt i = 0; i < count && !Stopped(pWorker); ++i)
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

NResult RunWorker(const NUpdateWorker *pWorker) noexcept
{
	for (;;)
	{
		NBool signalled = NFalse;
		N_CHECK(NWaitObjectWaitForEx(pWorker->hDeviceChanged,
			__atomic_load_n(&theDevices.refreshPeriodMilliseconds, __ATOMIC_RELAXED), &signalled));
		if (Stopped(pWorker)) return N_OK;
		N_CHECK(RefreshRound(pWorker));
	}
}

// Ends on its first failure; device changes are then noticed no more until
// the update machinery starts again.
void *UpdateWorker(void *pParam) noexcept
{
	const NUpdateWorker *pWorker = static_cast<const NUpdateWorker *>(pParam);
	const NResult initResult = NCoreThreadInit();
	NUpdateWindow window;
	NResult result = initResult;
	if (N_SUCCEEDED(result)) result = UpdateWindowStart(&window, pWorker->hDeviceChanged);
	const NResult readyResult = NSyncEventSet(pWorker->hReady);
	if (N_SUCCEEDED(result)) result = N_SUCCEEDED(readyResult) ? RunWorker(pWorker) : readyResult;
	if (N_FAILED(result)) NErrorSuppress(result);
	if (N_SUCCEEDED(initResult))
	{
		result = UpdateWindowStop(&window);
		if (N_FAILED(result)) NErrorSuppress(result);
		NCoreThreadUninit();
	}
	return nullptr;
}

void FreeWorker(NUpdateWorker *pWorker) noexcept
{
	NObjectFree(pWorker->hThread);
	NObjectFree(pWorker->hDeviceChanged);
	NObjectFree(pWorker->hReady);
	NFree(pWorker);
}

// Tells the current worker to stop and keeps it for a join.
void RetireWorker() noexcept
{
	NUpdateWorker *pWorker = theDevices.pWorker;
	theDevices.pWorker = nullptr;
	if (!pWorker) return;
	if (!pWorker->hThread)
	{
		FreeWorker(pWorker);
		return;
	}
	__atomic_store_n(&pWorker->stop, 1, __ATOMIC_RELEASE);
	const NResult result = NSyncEventSet(pWorker->hDeviceChanged);
	if (N_FAILED(result)) NErrorSuppress(result);
	pWorker->pNextRetired = theDevices.pRetiredWorkers;
	theDevices.pRetiredWorkers = pWorker;
}

NResult StartWorker(NUpdateWorker *pWorker) noexcept
{
	N_CHECK(NSyncEventCreate(NFalse, NFalse, &pWorker->hDeviceChanged));
	N_CHECK(NSyncEventCreate(NTrue, NFalse, &pWorker->hReady));
	N_CHECK(NThreadCreate(UpdateWorker, pWorker, &pWorker->hThread));
	N_CHECK(NWaitObjectWaitFor(pWorker->hReady));
	return N_OK;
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
// that a change after the first manager's creation is never missed.  A
// worker that could not start is retired with the failure.
NResult DevicesStartUpdates() noexcept
{
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(NUpdateWorker), &pBlock));
	theDevices.pWorker = static_cast<NUpdateWorker *>(pBlock);
	return StartWorker(theDevices.pWorker);
}

// The worker stops without being waited for here: the caller may hold the
// plug-in lock for a listener, and the worker may be waiting for that lock.
// The unplug raises the plug-ins' callbacks on this thread, plug-in lock
// held; one that makes and frees a manager frees the last one again, inside
// this call.  That stop leaves the unplug to the one under way, which goes
// on with the plug-ins after the one whose callback runs: unplugging again
// would raise that plug-in's callback again, and so on until the stack runs
// out.  Only this thread sets the mark, plug-in lock held, so a stop that
// finds it set runs inside another's unplug.  The worker is retired before
// the unplug: a manager made meanwhile starts a worker of its own, which
// its free retires.
void DevicesStopUpdates() noexcept
{
	const bool unplugs = !DevicesStopping();
	SetDevicesStopping(true);
	RetireWorker();
	if (unplugs && theDevices.hPluginManager)
	{
		const NResult result = NPluginManagerUnplugAll(theDevices.hPluginManager);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	while (DevicesRecordCount() > 0) DevicesRemoveRecordAt(DevicesRecordCount() - 1);
	if (unplugs) SetDevicesStopping(false);
}

void DevicesJoinStoppedWorkers() noexcept
{
	for (;;)
	{
		NUpdateWorker *pWorker;
		{
			// A capture thread whose wait gave way leaves them to a later
			// holder or to the module's clean-up.
			NPluginLockHold plugins;
			if (N_FAILED(plugins.Result())) return;
			pWorker = theDevices.pRetiredWorkers;
			if (!pWorker) return;
			theDevices.pRetiredWorkers = pWorker->pNextRetired;
		}
		const NResult result = NThreadJoin(pWorker->hThread);
		if (N_FAILED(result)) NErrorSuppress(result);
		FreeWorker(pWorker);
	}
}

void DevicesSetRefreshPeriod(NInt milliseconds) noexcept
{
	__atomic_store_n(&theDevices.refreshPeriodMilliseconds, milliseconds, __ATOMIC_RELAXED);
}
