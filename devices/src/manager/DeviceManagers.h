#ifndef N_DEVICE_MANAGERS_H_INCLUDED
#define N_DEVICE_MANAGERS_H_INCLUDED

// Device managers as the reports, the plug-in hooks and refresh change them.
// Everything here runs under the plug-in lock; the device list changes
// under the device-lists lock too (objects/DeviceObjects.h), which is all
// the program's getters take.
//
// An object that leaves the list (its device removed, its module unplugged,
// a refresh that no longer finds it) is gone, not freed: the program may
// hold its handle from a getter or a listener on any thread.  The manager
// keeps its gone objects until the program refreshes the manager (with no
// report or refresh of it running further up the refreshing thread, whose
// listeners may still be handed one of them) or frees it, and at most
// devicesGoneKept of them meanwhile: when one more goes, the oldest is
// freed.  A listener of the manager may hold any of its objects, so none is
// freed for that bound while one runs; the bound holds again once the
// outermost listener returns.  A legacy list's manager keeps every gone
// object: the list's own gone objects borrow them, and the list bounds
// those the same way, freeing each device after its object.

#include <NCallbackList.hpp>
#include <NDeviceManager.h>
#include <NList.h>
#include <NObject.h>

#include "manager/DeviceInfo.h"

struct NDeviceManagerInstance
{
	NObject header;
	NDeviceType deviceTypes;
	NBool autoUpdate;
	NList devices; // HNDevice, owned
	HNDevice hFirstGone; // owned, newest first, chained through hNextGone
	NInt goneCount;
	NBool keepsAllGone; // a legacy list's: it frees them itself
	NInt32 raising; // listeners of the manager running now
	NCallbackList devicesChanging;
	NCallbackList devicesChanged;
	NCallbackList deviceAdded;
	NCallbackList deviceRemoved;
	NCallbackList devicesRefreshed;
	NBool isRegistered;
	NBool isClosing;
	NBool isRefreshing;
	// Reports, refreshes and hooks working on the manager now (they raise its
	// listeners), and whether it was freed meanwhile: the last of them frees
	// it (NDeviceManagerHold).
	NInt32 holds;
	NBool isFreed;
};

inline NDeviceManagerInstance *DeviceManagerOf(HNDeviceManager hDeviceManager) noexcept
{
	return reinterpret_cast<NDeviceManagerInstance *>(hDeviceManager);
}

inline NInt DeviceManagerCount(const NDeviceManagerInstance *manager) noexcept
{
	return manager->devices.count;
}

inline HNDevice DeviceManagerDeviceAt(const NDeviceManagerInstance *manager, NInt index) noexcept
{
	return static_cast<HNDevice *>(manager->devices.items)[index];
}

inline bool DeviceManagerWants(const NDeviceManagerInstance *manager, NDeviceType deviceType) noexcept;

// Keeps a manager in memory while the scope works on it, its listeners
// included: a listener may free it (or any other manager), and then the end
// of the last such scope frees it.  Made and ended under the plug-in lock.
class NDeviceManagerHold
{
public:
	explicit NDeviceManagerHold(HNDeviceManager hDeviceManager) noexcept;
	NDeviceManagerHold(const NDeviceManagerHold &) = delete;
	NDeviceManagerHold &operator=(const NDeviceManagerHold &) = delete;
	~NDeviceManagerHold();

private:
	HNDeviceManager hDeviceManager_;
};

// The device managers of the moment, in list order, each kept as by
// NDeviceManagerHold, so that listeners may make and free managers while a
// report or hook walks them.  Under the plug-in lock.
class NHeldManagers
{
public:
	NHeldManagers() noexcept = default;
	NHeldManagers(const NHeldManagers &) = delete;
	NHeldManagers &operator=(const NHeldManagers &) = delete;
	~NHeldManagers();
	NResult Take() noexcept;
	NInt Count() const noexcept { return count_; }
	HNDeviceManager At(NInt index) const noexcept { return arhManagers_[index]; }

private:
	HNDeviceManager *arhManagers_ = nullptr;
	NInt count_ = 0;
};

// Raises the devices-changing or -changed listeners.
void DeviceManagerRaiseChanging(HNDeviceManager hDeviceManager) noexcept;
void DeviceManagerRaiseChanged(HNDeviceManager hDeviceManager) noexcept;

// Makes and appends a device object for a record (nothing when the module
// cannot name the device); unless the manager is closing it is linked and
// announced.
NResult DeviceManagerAddDevice(HNDeviceManager hDeviceManager, NDeviceInfo *pInfo, NBool isPrivate) noexcept;
// Takes out, unlinks, announces and retires the device object at index.
void DeviceManagerRemoveDeviceAt(HNDeviceManager hDeviceManager, NInt index) noexcept;
// The index of the last device object made from the record, or -1.
NInt DeviceManagerFindDevice(const NDeviceManagerInstance *manager, const NDeviceInfo *pInfo) noexcept;
// Links every device object with its parent, in list order.
NResult DeviceManagerRelinkAll(HNDeviceManager hDeviceManager) noexcept;
// Frees every device object, listed and gone (detaching managers only).
void DeviceManagerFreeDevices(HNDeviceManager hDeviceManager) noexcept;

// How many gone devices a manager keeps at most.  A program that reads a
// handle on one thread while devices go on another needs it to outlive the
// goings between its read and its use: 64 is far beyond what real devices
// do meanwhile, and a gone object costs a few hundred bytes.
constexpr NInt devicesGoneKept = 64;
// For a legacy list's manager: it keeps every gone object until the list
// frees each with DeviceManagerFreeGoneDevice, or the manager's free.
void DeviceManagerKeepAllGone(HNDeviceManager hDeviceManager) noexcept;
// Frees one gone object of the manager; one not among them is left alone.
void DeviceManagerFreeGoneDevice(HNDeviceManager hDeviceManager, HNDevice hDevice) noexcept;

// The process-wide lists.
NInt DevicesManagerCount() noexcept;
HNDeviceManager DevicesManagerAt(NInt index) noexcept;
NInt DevicesRecordCount() noexcept;
NDeviceInfo *DevicesRecordAt(NInt index) noexcept;
void DevicesRemoveRecordAt(NInt index) noexcept;

// Starting and stopping the record list and the update machinery with the
// first and last device manager (plug-in lock held).
NResult DevicesStartUpdates() noexcept;
void DevicesStopUpdates() noexcept;
// Waits for the workers stopped so far to end; with no lock of the library
// held.
void DevicesJoinStoppedWorkers() noexcept;

// Frees every device manager (module clean-up).
void DevicesFreeAllManagers() noexcept;

#include "contract/DeviceContract.h"

inline bool DeviceManagerWants(const NDeviceManagerInstance *manager, NDeviceType deviceType) noexcept
{
	return DeviceTypeWants(manager->deviceTypes, deviceType);
}

#endif
