#ifndef N_DEVICE_OBJECTS_H_INCLUDED
#define N_DEVICE_OBJECTS_H_INCLUDED

// Device objects as the device manager makes, links, retires and frees
// them.  Only the parent, the children and the gone mark change after
// creation, and only under the plug-in lock (the links also under the
// device-lists lock, which readers without the plug-in lock take); the
// listener lists under the object's own lock.

#include <NCallbackList.hpp>
#include <NCheck.h>
#include <NScoped.hpp>
#include <NDevice.h>
#include <NList.h>
#include <NObject.h>

#include <mutex>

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
	// Set (atomic) once the object left its manager's list: from then on it
	// reaches its module no more and answers -7.  Its manager keeps it, in
	// the chain of gone objects, until it frees them (DeviceManagers.h).
	NInt32 isGone;
	HNDevice hNextGone;
};

struct NCaptureDeviceInstance
{
	NDeviceInstance device;
	NCallbackList capturingChanged;
	// The next object a module may call back, whether it ever started, the
	// raises of its listeners running and whether it was freed meanwhile
	// (CaptureDevice.cpp, under its list's lock).
	NCaptureDeviceInstance *pNextListed;
	NBool hasStarted;
	NInt32 raising;
	NBool isFreed;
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

// The checks every call that reaches the module starts with, then call
// with the module's table and device handle; a failure is passed up.
template <typename TCall>
NResult DeviceWithModule(HNDevice hDevice, HNType (*typeOf)(void), TCall call) noexcept
{
	N_CHECK(NCheckInstance(hDevice, typeOf(), "hDevice"));
	NDeviceModuleTable table;
	NModuleDeviceHandle hModuleDevice;
	N_CHECK(DeviceReachModule(hDevice, &table, &hModuleDevice));
	const NResult result = call(table, hModuleDevice);
	return result < 0 ? NPassError(result) : result;
}

// Adds or removes a listener of one of a device's lists, under its lock.
template <bool add, typename TProc>
NResult DeviceChangeListeners(HNDevice hDevice, HNType (*typeOf)(void), NCallbackList *(*listOf)(HNDevice),
	TProc pCallback, void *pParam) noexcept
{
	N_CHECK(NCheckInstance(hDevice, typeOf(), "hDevice"));
	NMonitorLock lock(&hDevice->lock);
	NCallbackList *pList = listOf(hDevice);
	const NResult result = add ? NCallbackListAdd(pList, pCallback, pParam) : NCallbackListRemove(pList, pCallback, pParam);
	return result < 0 ? NPassError(result) : N_OK;
}

// A module's callback into a device object: the listeners of one of its
// lists (NULL: -3, another type: -18), with the calling thread's error left
// as it was; a failure goes to the error-report callbacks.
template <typename TProc, typename... TArgs>
NResult DeviceRaiseListeners(HNDevice hDevice, HNType (*typeOf)(void), NCallbackList *(*listOf)(HNDevice),
	TArgs... args) noexcept
{
	NKeptError keptError;
	NResult result = N_OK;
	NBool isInstance = NFalse;
	if (!hDevice)
		result = NSetError(N_E_NULL_REFERENCE);
	else if (N_SUCCEEDED(result = NTypeIsInstance(typeOf(), hDevice, &isInstance)) && !isInstance)
		result = NSetError(N_E_INVALID_CAST);
	if (N_SUCCEEDED(result)) NCallbackListRaiseLocked<TProc>(*listOf(hDevice), &hDevice->lock, hDevice, args...);
	if (N_FAILED(result)) NErrorSuppress(result);
	return result;
}

// Every manager's device list and every object's parent and children: the
// getters of a program's thread read them under this lock alone; changes are
// made under the plug-in lock and, around the change itself, this lock.  It
// is taken last and held for no call out of the library's own code.
std::mutex &DeviceListsLock() noexcept;

inline bool DeviceIsGone(const NDeviceInstance *device) noexcept
{
	return __atomic_load_n(&device->isGone, __ATOMIC_ACQUIRE) != 0;
}

// The object leaves its module for good (under the plug-in lock, once it is
// out of its manager's list): a capture device still reaching its module
// stops capturing, as at its free, and the object is marked gone.
void DeviceLetGoOfModule(HNDevice hDevice) noexcept;
// A capture device's part of that, also made by its free.
void CaptureDeviceStopForGood(HNDevice hDevice) noexcept;

// Linking, under the plug-in lock (each change takes the device-lists lock).
NResult DeviceAppendChild(HNDevice hParent, HNDevice hChild) noexcept;
void DeviceDetachFromParent(HNDevice hDevice) noexcept;
void DeviceOrphanChildren(HNDevice hDevice) noexcept;
void DeviceClearLinks(HNDevice hDevice) noexcept;

#endif
