// The module "NDevices": its description and library information, the
// process-wide state its init makes and its uninit frees, and the getter of
// the plug-in manager of device modules.

#include <NCheck.h>
#include <NDevices.h>
#include <NLibraryInfo.hpp>
#include <NObject.h>
#include <NScoped.hpp>

#include "contract/DeviceContract.h"
#include "legacy/LegacyThread.h"
#include "manager/DeviceManagers.h"
#include "manager/ReportGate.h"
#include "module/DevicesState.h"
#include "module/PluginHooks.h"

NDevicesState theDevices;

void DevicesEnterPluginLock() noexcept
{
	ReportsGoFirst();
	NMonitorEnter(&theDevices.pluginLock);
}

NResult DevicesEnterLock(NMonitor *pMonitor) noexcept
{
	if (!LegacyThreadCurrentObject())
	{
		NMonitorEnter(pMonitor);
		return N_OK;
	}
	while (!NMonitorTryEnterFor(pMonitor, devicesGiveWaySliceMicroseconds))
		if (LegacyThreadAwaitedHere())
			return NSetError(N_E_INVALID_OPERATION,
				"The device library cannot be called from a capture thread that a thread holding its plug-in lock "
				"waits for: its scanner is being stopped or freed");
	return N_OK;
}

// A capture thread's wait looks at its give-way mark from the start.
NResult DevicesTryEnterPluginLock() noexcept
{
	ReportsGoFirst();
	return DevicesEnterLock(&theDevices.pluginLock);
}

void DevicesExitPluginLock() noexcept
{
	NMonitorExit(&theDevices.pluginLock);
}

// Whoever took it: the library, or the plug-in manager around a plug, an
// unplug, a change of the disabled names and every callback those raise.
bool DevicesPluginLockHeldHere() noexcept
{
	return NMonitorHeldHere(&theDevices.pluginLock);
}

namespace
{

HNModule hDevicesModule;

constexpr NInterfaceVersion hostVersions[] = {
	{{N_DEVICE_INTERFACE_VERSION_1_2, N_DEVICE_INTERFACE_VERSION_1_0}, &theDeviceManagerCallbacks},
};

NResult DevicesModuleInit() noexcept
{
	NMonitorInit(&theDevices.lifecycleLock);
	NMonitorInit(&theDevices.pluginLock);
	NMonitorInit(&theDevices.updateLock);
	theDevices.refreshPeriodMilliseconds = 10000;
	N_CHECK(NPluginManagerCreate(N_DEVICE_INTERFACE_TYPE, hostVersions, 1, u"Vgx", NTrue,
		DevicesCheckInterfaceHook, DevicesIsPluginWantedHook, DevicesPluggedHook, DevicesUnpluggingHook,
		DevicesUnpluggedHook, &theDevices.pluginLock, &theDevices.hPluginManager));
	N_CHECK(NObjectOwn(theDevices.hPluginManager, theDevices.hPluginManager));
	NMonitorInit(&theDevices.managerListLock);
	N_CHECK(NListInit(&theDevices.managers, sizeof(HNDeviceManager)));
	N_CHECK(NListInit(&theDevices.records, sizeof(NDeviceInfo *)));
	return N_OK;
}

// A nonzero flag means the process is going away: nothing is released.
NResult DevicesModuleUninit(NBool flag) noexcept
{
	if (flag) return N_OK;
	FPScannerManRelease();
	CameraManRelease();
	IrisCameraManRelease();
	DevicesFreeAllManagers();
	DevicesJoinStoppedWorkers();
	NListDispose(&theDevices.managers);
	NListDispose(&theDevices.records);
	NMonitorDispose(&theDevices.managerListLock);
	NObjectFreeOwned(theDevices.hPluginManager, theDevices.hPluginManager);
	theDevices.hPluginManager = nullptr;
	NMonitorDispose(&theDevices.updateLock);
	NMonitorDispose(&theDevices.pluginLock);
	NMonitorDispose(&theDevices.lifecycleLock);
	return N_OK;
}

constexpr NModuleDescription devicesModule = {
	0x24, DevicesModuleInit, nullptr, DevicesModuleUninit,
	u"NDevices", u"Kelvarith Devices 4.1", u"Kelvarith Devices", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 1, 0, 0,
};

NResult DevicesModuleCreate(HNModule *phModule) noexcept
{
	if (!phModule) return NSetErrorArgNull("phModule");
	return NModuleCreateDescribed(&devicesModule, phModule);
}

}

HNModule NDevicesModuleOf(void) noexcept
{
	return NModuleOf(DevicesModuleCreate, &hDevicesModule);
}

NResult DevicesCheckModule() noexcept
{
	return NModuleCheckInit(NDevicesModuleOf(), NFalse);
}

NResult NDevicesGetInfoA(NDevicesInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(devicesModule, pInfo);
}

NResult NDevicesGetInfoW(NDevicesInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(devicesModule, pInfo);
}

NResult NDeviceManagerGetPluginManager(HNPluginManager *phValue) noexcept
{
	NErrorClear();
	if (!phValue) return NSetErrorArgNull("pValue");
	N_CHECK(DevicesCheckModule());
	*phValue = theDevices.hPluginManager;
	return N_OK;
}
