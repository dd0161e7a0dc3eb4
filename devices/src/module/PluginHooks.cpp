#include "module/PluginHooks.h"

#include <NCheck.h>
#include <NPluginManager.h>
#include <NScoped.hpp>

#include "contract/DeviceContract.h"
#include "manager/DeviceManagers.h"
#include "manager/ReportGate.h"
#include "module/DevicesState.h"
#include "objects/DeviceObjects.h"

namespace
{

NResult PluginAt(NInt index, HNPlugin *phPlugin) noexcept
{
	return NPluginManagerGetPlugin(theDevices.hPluginManager, index, phPlugin);
}

NResult PluginCount(NInt *pCount) noexcept
{
	return NPluginManagerGetPluginCount(theDevices.hPluginManager, pCount);
}

// Tells every plugged module, last first, of each device of hPlugin: first
// the records reported for every manager, then the objects reported for one
// manager whose mask meets the module's kinds.
template <typename TEntry>
NResult NotifyOfModuleDevices(HNPlugin hPlugin, NDeviceType supported, TEntry NDeviceModuleOperations::*entry) noexcept
{
	NInt count;
	N_CHECK(PluginCount(&count));
	for (NInt p = count - 1; p >= 0; --p)
	{
		HNPlugin hOther;
		N_CHECK(PluginAt(p, &hOther));
		if (!DevicePluginIsPlugged(hOther)) continue;
		NDeviceModuleTable table;
		N_CHECK(DeviceModuleTableOf(hOther, &table));
		const auto pEntry = table.pOperations->*entry;
		if (!pEntry) continue;
		for (NInt r = DevicesRecordCount() - 1; r >= 0; --r)
		{
			const NDeviceInfo *pInfo = DevicesRecordAt(r);
			if (pInfo->hPlugin == hPlugin) pEntry(pInfo->hDevice, hPlugin, nullptr);
		}
		for (NInt m = DevicesManagerCount() - 1; m >= 0; --m)
		{
			const HNDeviceManager hManager = DevicesManagerAt(m);
			const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
			if (!DeviceTypeWants(manager->deviceTypes, supported)) continue;
			for (NInt i = DeviceManagerCount(manager) - 1; i >= 0; --i)
			{
				const NDeviceInstance *device = DeviceOf(DeviceManagerDeviceAt(manager, i));
				if (device->isPrivate && device->pInfo->hPlugin == hPlugin)
					pEntry(device->pInfo->hDevice, hPlugin, hManager);
			}
		}
	}
	return N_OK;
}

NResult SupportedTypesOf(HNPlugin hPlugin, NDeviceType *pValue) noexcept
{
	NDeviceModuleTable table;
	N_CHECK(DeviceModuleTableOf(hPlugin, &table));
	return DeviceModuleSupportedTypes(table, pValue);
}

// A module whose registration went away while plugged has no table left:
// its devices are still accounted for, as if it supplied every kind.
NDeviceType KindsToWalk(HNPlugin hPlugin) noexcept
{
	NDeviceType supported;
	if (N_SUCCEEDED(SupportedTypesOf(hPlugin, &supported))) return supported;
	NErrorClear();
	return ~ndtNone;
}

NResult Plugged(HNPlugin hPlugin) noexcept
{
	NDeviceModuleTable table;
	N_CHECK(DeviceModuleTableOf(hPlugin, &table));
	const auto pDeviceAdded = table.pOperations->DeviceAdded;
	if (!pDeviceAdded) return N_OK;
	for (NInt r = 0; r < DevicesRecordCount(); ++r)
	{
		const NDeviceInfo *pInfo = DevicesRecordAt(r);
		if (pInfo->hPlugin != hPlugin) pDeviceAdded(pInfo->hDevice, pInfo->hPlugin, nullptr);
	}
	for (NInt m = 0; m < DevicesManagerCount(); ++m)
	{
		const HNDeviceManager hManager = DevicesManagerAt(m);
		const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
		for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
		{
			const NDeviceInstance *device = DeviceOf(DeviceManagerDeviceAt(manager, i));
			if (device->isPrivate && device->pInfo->hPlugin != hPlugin)
				pDeviceAdded(device->pInfo->hDevice, device->pInfo->hPlugin, hManager);
		}
	}
	return N_OK;
}

// Made unavailable: the module's records and the objects it reported for
// one manager, whose calls would otherwise still reach the unplugged module.
void MakeModuleDevicesUnavailable(HNPlugin hPlugin) noexcept
{
	for (NInt r = 0; r < DevicesRecordCount(); ++r)
		if (DevicesRecordAt(r)->hPlugin == hPlugin) DeviceInfoSetUnavailable(DevicesRecordAt(r));
	for (NInt m = 0; m < DevicesManagerCount(); ++m)
	{
		const NDeviceManagerInstance *manager = DeviceManagerOf(DevicesManagerAt(m));
		for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
		{
			NDeviceInstance *device = DeviceOf(DeviceManagerDeviceAt(manager, i));
			if (device->isPrivate && device->pInfo->hPlugin == hPlugin) DeviceInfoSetUnavailable(device->pInfo);
		}
	}
}

NResult Unplugging(HNPlugin hPlugin) noexcept
{
	const NDeviceType supported = KindsToWalk(hPlugin);
	const NResult result = NotifyOfModuleDevices(hPlugin, supported, &NDeviceModuleOperations::DeviceLost);
	MakeModuleDevicesUnavailable(hPlugin);
	return result;
}

// The index of a manager's last object of the module, or -1.
NInt LastDeviceOf(const NDeviceManagerInstance *manager, HNPlugin hPlugin) noexcept
{
	for (NInt i = DeviceManagerCount(manager) - 1; i >= 0; --i)
		if (DeviceOf(DeviceManagerDeviceAt(manager, i))->pInfo->hPlugin == hPlugin) return i;
	return -1;
}

NResult Unplugged(HNPlugin hPlugin) noexcept
{
	const NDeviceType supported = KindsToWalk(hPlugin);
	const NResult result = NotifyOfModuleDevices(hPlugin, supported, &NDeviceModuleOperations::DeviceRemoved);
	NDeviceType recordTypes = 0;
	bool hasRecords = false;
	for (NInt r = 0; r < DevicesRecordCount(); ++r)
		if (DevicesRecordAt(r)->hPlugin == hPlugin)
		{
			recordTypes |= DevicesRecordAt(r)->deviceType;
			hasRecords = true;
		}
	// The listeners may change the lists (make and free managers, unplug and
	// plug): every object is looked for afresh.
	NHeldManagers managers;
	const NResult taken = hasRecords ? managers.Take() : N_OK;
	for (NInt m = managers.Count() - 1; m >= 0; --m)
	{
		const HNDeviceManager hManager = managers.At(m);
		const NDeviceManagerInstance *manager = DeviceManagerOf(hManager);
		if (manager->isClosing || !manager->autoUpdate || !DeviceTypeWants(manager->deviceTypes, recordTypes)) continue;
		if (LastDeviceOf(manager, hPlugin) < 0) continue;
		DeviceManagerRaiseChanging(hManager);
		for (NInt i; !manager->isClosing && (i = LastDeviceOf(manager, hPlugin)) >= 0;)
			DeviceManagerRemoveDeviceAt(hManager, i);
		DeviceManagerRaiseChanged(hManager);
	}
	for (NInt r = DevicesRecordCount() - 1; r >= 0; --r)
		if (DevicesRecordAt(r)->hPlugin == hPlugin) DevicesRemoveRecordAt(r);
	return N_FAILED(result) ? result : taken;
}

// The plugged and unplugging hooks keep the caller's error record and drop
// their own failures into the error-report callbacks.
template <typename TWork>
void Quietly(TWork work) noexcept
{
	NKeptError keptError;
	const NResult result = work();
	if (N_FAILED(result)) NErrorSuppress(result);
}

}

NResult DevicesCheckInterfaceHook(HNPlugin hPlugin) noexcept
{
	return DeviceModuleCheckInterface(hPlugin);
}

NResult DevicesIsPluginWantedHook(HNPlugin hPlugin, NBool *pValue) noexcept
{
	*pValue = NFalse;
	// A plug-in whose module has been unregistered has nothing left to plug.
	const void *pInterface = nullptr;
	N_CHECK(NPluginGetInterface(hPlugin, &pInterface));
	if (!pInterface) return N_OK;
	NDeviceType supported;
	N_CHECK(SupportedTypesOf(hPlugin, &supported));
	if (DeviceTypeWants(static_cast<NDeviceType>(theDevices.wantedTypes), supported))
	{
		*pValue = NTrue;
		return N_OK;
	}
	NInt count;
	N_CHECK(PluginCount(&count));
	for (NInt p = count - 1; p >= 0; --p)
	{
		HNPlugin hOther;
		N_CHECK(PluginAt(p, &hOther));
		if (hOther == hPlugin || !DevicePluginIsPlugged(hOther)) continue;
		NDeviceModuleTable table;
		N_CHECK(DeviceModuleTableOf(hOther, &table));
		if (table.pOperations->IsPluginUsed && table.pOperations->IsPluginUsed(hPlugin))
		{
			*pValue = NTrue;
			return N_OK;
		}
	}
	return N_OK;
}

// The plug-in manager calls the hooks with the plug-in lock held; from the
// unplugging to the unplugged hook that includes the module's Unplug, whose
// devices end their captures on this thread.
void DevicesPluggedHook(HNPlugin hPlugin) noexcept
{
	Quietly([&]() noexcept {
		NReportCounter addition(theDevices.additionCount);
		return Plugged(hPlugin);
	});
}

void DevicesUnpluggingHook(HNPlugin hPlugin) noexcept
{
	ReportGateUnplugBegins(hPlugin);
	Quietly([&]() noexcept {
		NReportCounter loss(theDevices.lossCount);
		return DevicesStopping() ? N_OK : Unplugging(hPlugin);
	});
}

void DevicesUnpluggedHook(HNPlugin hPlugin) noexcept
{
	Quietly([&]() noexcept {
		NReportCounter removal(theDevices.removalCount);
		return DevicesStopping() ? N_OK : Unplugged(hPlugin);
	});
	ReportGateUnplugEnds(hPlugin);
}
