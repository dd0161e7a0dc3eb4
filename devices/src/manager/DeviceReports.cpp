// What the library does with a module's reports, and the callback table it
// hands to every module.  Reports run under the plug-in lock with their own
// in-progress counter raised, refuse to run inside a report of another kind,
// and leave the reporting thread's error record as it was: their failures go
// to the error-report callbacks.  A report of a module that is being
// unplugged gives way instead of waiting for the lock (ReportGate.h).

#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>

#include "contract/DeviceContract.h"
#include "contract/DriverCheck.h"
#include "manager/DeviceManagers.h"
#include "manager/ReportGate.h"
#include "module/DevicesState.h"
#include "objects/DeviceObjects.h"

namespace
{

enum class ReportKind
{
	addition,
	loss,
	removal
};

NResult RefuseInside(ReportKind kind) noexcept
{
	const char *message = nullptr;
	if (kind == ReportKind::addition && theDevices.lossCount > 0) message = "Losing of device is in progress";
	else if (kind == ReportKind::addition && theDevices.removalCount > 0) message = "Removal of device is in progress";
	else if (kind != ReportKind::addition && theDevices.additionCount > 0) message = "Addition of device is in progress";
	else if (kind == ReportKind::removal && theDevices.lossCount > 0) message = "Losing of device is in progress";
	return message ? NSetError(N_E_INVALID_OPERATION, message) : N_OK;
}

NInt32 &CounterOf(ReportKind kind) noexcept
{
	switch (kind)
	{
	case ReportKind::addition: return theDevices.additionCount;
	case ReportKind::loss: return theDevices.lossCount;
	default: return theDevices.removalCount;
	}
}

// Tells every plugged module of a report, first to last or last to first.
template <typename TEntry>
NResult NotifyModules(TEntry NDeviceModuleOperations::*entry, bool lastFirst, NModuleDeviceHandle hDevice,
	HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	NInt count = 0;
	N_CHECK(NPluginManagerGetPluginCount(theDevices.hPluginManager, &count));
	for (NInt step = 0; step < count; ++step)
	{
		HNPlugin hOther = nullptr;
		N_CHECK(NPluginManagerGetPlugin(theDevices.hPluginManager, lastFirst ? count - 1 - step : step, &hOther));
		if (!DevicePluginIsPlugged(hOther)) continue;
		NDeviceModuleTable table;
		N_CHECK(DeviceModuleTableOf(hOther, &table));
		if (table.pOperations->*entry) (table.pOperations->*entry)(hDevice, hPlugin, hDeviceManager);
	}
	return N_OK;
}

// Index of the private object of a manager for a module's device, last
// first; -1 when there is none.
NInt FindPrivateDevice(const NDeviceManagerInstance *manager, HNPlugin hPlugin, NModuleDeviceHandle hDevice) noexcept
{
	for (NInt i = DeviceManagerCount(manager) - 1; i >= 0; --i)
	{
		const NDeviceInstance *device = DeviceOf(DeviceManagerDeviceAt(manager, i));
		if (device->isPrivate && DeviceInfoNames(device->pInfo, hPlugin, hDevice)) return i;
	}
	return -1;
}

NInt FindRecord(HNPlugin hPlugin, NModuleDeviceHandle hDevice) noexcept
{
	for (NInt i = DevicesRecordCount() - 1; i >= 0; --i)
		if (DeviceInfoNames(DevicesRecordAt(i), hPlugin, hDevice)) return i;
	return -1;
}

// Adds and announces an object for the record, between the changing and
// changed listeners, unless a changing listener took the record away (an
// unplug) or freed the manager.
NResult AddAnnounced(HNDeviceManager hManager, NDeviceInfo *pInfo, NBool isPrivate) noexcept
{
	DeviceManagerRaiseChanging(hManager);
	const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
	NResult result = N_OK;
	if (!manager->isClosing && DeviceInfoIsAvailable(pInfo))
		result = DeviceManagerAddDevice(hManager, pInfo, isPrivate);
	DeviceManagerRaiseChanged(hManager);
	return result;
}

// Takes out and announces the object at index, between the changing and
// changed listeners; found again by find after the changing listeners, which
// may have changed the list.
template <typename TFind>
void RemoveAnnounced(HNDeviceManager hManager, TFind find) noexcept
{
	DeviceManagerRaiseChanging(hManager);
	const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
	const NInt index = manager->isClosing ? -1 : find(manager);
	if (index >= 0) DeviceManagerRemoveDeviceAt(hManager, index);
	DeviceManagerRaiseChanged(hManager);
}

// Builds the record of a reported device.  A module reports without its
// own lock held, and the report then waits for the plug-in lock: meanwhile
// another thread's refresh or unplug may have taken the device, or the
// whole module, away, and the module no longer answers for it (its
// GetDeviceType fails).  Such a report is stale, not a fault: whoever took
// the device reports its going, so the report ends quietly (*ppInfo NULL).
NResult RecordOfReported(HNPlugin hPlugin, NModuleDeviceHandle hDevice, NDeviceInfo **ppInfo) noexcept
{
	const NResult result = DeviceInfoCreate(hPlugin, hDevice, ppInfo);
	if (N_SUCCEEDED(result)) return result;
	// The failure's record stays the thread's: it is the one reported.
	NKeptError failure;
	NDeviceModuleTable table;
	NDeviceType deviceType = ndtNone;
	const bool gone = N_SUCCEEDED(DeviceModuleTableOf(hPlugin, &table)) && table.pOperations->GetDeviceType &&
		N_FAILED(table.pOperations->GetDeviceType(hDevice, &deviceType));
	return gone ? N_OK : result;
}

NResult AddReported(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	NDeviceInfo *pInfo;
	N_CHECK(RecordOfReported(hPlugin, hDevice, &pInfo));
	if (!pInfo) return N_OK;
	NResult result = N_OK;
	if (hDeviceManager)
	{
		NDeviceManagerHold hold(hDeviceManager);
		const NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
		if (!manager->isClosing && DeviceManagerWants(manager, pInfo->deviceType))
			result = AddAnnounced(hDeviceManager, pInfo, NTrue);
	}
	else
	{
		result = NListAdd(&theDevices.records, sizeof(NDeviceInfo *), &pInfo);
		if (N_SUCCEEDED(result)) DeviceInfoRetain(pInfo);
		NHeldManagers managers;
		if (N_SUCCEEDED(result)) result = managers.Take();
		for (NInt i = 0; N_SUCCEEDED(result) && i < managers.Count(); ++i)
		{
			const HNDeviceManager hManager = managers.At(i);
			const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
			if (manager->isClosing || !manager->autoUpdate || !DeviceManagerWants(manager, pInfo->deviceType)) continue;
			result = AddAnnounced(hManager, pInfo, NFalse);
		}
	}
	if (N_SUCCEEDED(result))
		result = NotifyModules(&NDeviceModuleOperations::DeviceAdded, false, hDevice, hPlugin, hDeviceManager);
	DeviceInfoRelease(pInfo);
	return result;
}

NResult LoseReported(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	N_CHECK(NotifyModules(&NDeviceModuleOperations::DeviceLost, true, hDevice, hPlugin, hDeviceManager));
	if (hDeviceManager)
	{
		NDeviceInfo *pProbe;
		N_CHECK(RecordOfReported(hPlugin, hDevice, &pProbe));
		if (!pProbe) return N_OK;
		const NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
		if (!manager->isClosing && DeviceManagerWants(manager, pProbe->deviceType))
		{
			const NInt index = FindPrivateDevice(manager, hPlugin, hDevice);
			if (index >= 0) DeviceInfoSetUnavailable(DeviceOf(DeviceManagerDeviceAt(manager, index))->pInfo);
		}
		DeviceInfoRelease(pProbe);
	}
	else
	{
		const NInt index = FindRecord(hPlugin, hDevice);
		if (index >= 0) DeviceInfoSetUnavailable(DevicesRecordAt(index));
	}
	return N_OK;
}

NResult RemoveReported(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	N_CHECK(NotifyModules(&NDeviceModuleOperations::DeviceRemoved, true, hDevice, hPlugin, hDeviceManager));
	if (hDeviceManager)
	{
		NDeviceManagerHold hold(hDeviceManager);
		const NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
		if (manager->isClosing || FindPrivateDevice(manager, hPlugin, hDevice) < 0) return N_OK;
		RemoveAnnounced(hDeviceManager, [&](const NDeviceManagerInstance *candidate) noexcept {
			return FindPrivateDevice(candidate, hPlugin, hDevice);
		});
		return N_OK;
	}
	const NInt recordIndex = FindRecord(hPlugin, hDevice);
	if (recordIndex < 0) return N_OK;
	// Listeners may unplug the module meanwhile, which drops the record from
	// the list: it is kept until the end and then taken out if still there.
	NDeviceInfo *pInfo = DevicesRecordAt(recordIndex);
	DeviceInfoRetain(pInfo);
	pInfo->removing = 1;
	NResult result;
	{
		// Without the managers to walk, the removal still ends: the record
		// leaves the list unavailable, so that no later manager lists the
		// device and the objects made from it answer as gone.
		NHeldManagers managers;
		result = managers.Take();
		for (NInt m = managers.Count() - 1; m >= 0; --m)
		{
			const HNDeviceManager hManager = managers.At(m);
			const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
			if (manager->isClosing || !DeviceManagerWants(manager, pInfo->deviceType)) continue;
			if (DeviceManagerFindDevice(manager, pInfo) < 0 || !manager->autoUpdate) continue;
			RemoveAnnounced(hManager, [&](const NDeviceManagerInstance *candidate) noexcept {
				return DeviceManagerFindDevice(candidate, pInfo);
			});
		}
	}
	// The module may let go of the device once told: a manager without auto
	// update keeps its object, which must not reach the module any more.
	DeviceInfoSetUnavailable(pInfo);
	pInfo->removing = 0;
	for (NInt r = DevicesRecordCount() - 1; r >= 0; --r)
		if (DevicesRecordAt(r) == pInfo)
		{
			DevicesRemoveRecordAt(r);
			break;
		}
	DeviceInfoRelease(pInfo);
	return result;
}

NResult Report(ReportKind kind, NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	if (!hPlugin) return NSetErrorArgNull("hPlugin");
	if (hDeviceManager)
	{
		NBool isManager = NFalse;
		N_CHECK(NTypeIsInstance(NDeviceManagerTypeOf(), hDeviceManager, &isManager));
		if (!isManager) return NSetError(N_E_INVALID_CAST);
	}
	if (DevicesStopping()) return N_OK;
	ReportPluginLock plugins(hPlugin);
	if (!plugins.Held() || DevicesStopping() || theDevices.managerCount == 0) return N_OK;
	const NResult refused = RefuseInside(kind);
	if (N_FAILED(refused))
	{
		// A loss during an addition (a module plugged by the making of a
		// manager, or from an addition's listener, finds a camera gone) still
		// leaves the record unavailable, so that no manager lists the device
		// as available until the module reports it again with its removal.
		if (kind == ReportKind::loss && !hDeviceManager)
		{
			const NInt index = FindRecord(hPlugin, hDevice);
			if (index >= 0) DeviceInfoSetUnavailable(DevicesRecordAt(index));
		}
		return refused;
	}
	NReportCounter counter(CounterOf(kind));
	switch (kind)
	{
	case ReportKind::addition: return AddReported(hDevice, hPlugin, hDeviceManager);
	case ReportKind::loss: return LoseReported(hDevice, hPlugin, hDeviceManager);
	default: return RemoveReported(hDevice, hPlugin, hDeviceManager);
	}
}

void Dropped(NResult result) noexcept
{
	if (N_FAILED(result)) NErrorSuppress(result);
}

void ReportDeviceAdded(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	NKeptError keptError;
	Dropped(Report(ReportKind::addition, hDevice, hPlugin, hDeviceManager));
}

void ReportDeviceLost(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	NKeptError keptError;
	Dropped(Report(ReportKind::loss, hDevice, hPlugin, hDeviceManager));
}

void ReportDeviceRemoved(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager) noexcept
{
	NKeptError keptError;
	Dropped(Report(ReportKind::removal, hDevice, hPlugin, hDeviceManager));
}

}

const NDeviceManagerCallbacks theDeviceManagerCallbacks = {
	IsDeviceDriverLoaded,
	ReportDeviceAdded,
	ReportDeviceLost,
	ReportDeviceRemoved,
};
