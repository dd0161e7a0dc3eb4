#ifndef N_DEVICE_OBJECTS_H_INCLUDED
#define N_DEVICE_OBJECTS_H_INCLUDED

// Device objects as the device manager makes, links and frees them.  Only
// the parent and the children change after creation, and only under the
// plug-in lock; the listener lists under the object's own lock.

#include <NCallbackList.hpp>
#include <NDevice.h>
#include <NList.h>
#include <NObject.h>

#include "contract/DeviceContract.h"
#include "manager/DeviceInfo.h"

struct NDeviceInstance
{
	NObject header;
	NDeviceInfo *pInfo;
	NBool isPrivate;
	HNDevice hParent;
	NList children; // HNDevice, borrowed: the manager keeps them
	NAChar *szIdA;
	NWChar *szIdW;
	NAChar *szDisplayNameA;
	NWChar *szDisplayNameW;
};

struct NCaptureDeviceInstance
{
	NDeviceInstance device;
	NCallbackList capturingChanged;
};

// Capture device types add the check run before capturing starts.
struct NCaptureDeviceTypeRecord
{
	NType type;
	NResult (*pCheckStart)(HNDevice hDevice);
};

inline NDeviceInstance *DeviceOf(HNDevice hDevice) noexcept
{
	return reinterpret_cast<NDeviceInstance *>(hDevice);
}

// A device object of the type the record's kind calls for, holding one more
// reference to the record.  When the module cannot name the device, the
// failure goes to the error-report callbacks and *phDevice is NULL.
NResult DeviceObjectCreate(NDeviceInfo *pInfo, NBool isPrivate, HNDevice *phDevice) noexcept;

// The module's table and device handle, for a device whose record is still
// available (-7 "Device is not available" otherwise).
NResult DeviceReachModule(HNDevice hDevice, NDeviceModuleTable *pTable, NModuleDeviceHandle *phModuleDevice) noexcept;

// Linking, under the plug-in lock.
NResult DeviceAppendChild(HNDevice hParent, HNDevice hChild) noexcept;
void DeviceDetachFromParent(HNDevice hDevice) noexcept;
void DeviceOrphanChildren(HNDevice hDevice) noexcept;
void DeviceClearLinks(HNDevice hDevice) noexcept;

#endif
