#ifndef N_DEVICE_INFO_H_INCLUDED
#define N_DEVICE_INFO_H_INCLUDED

// The record behind every device object: one per reported device, shared by
// count between the record list, the device objects made from it and the
// report in progress.  Device calls read `available` without a lock while a
// report on another thread clears it, so both counters are atomic.

#include <NDeviceModule.h>

struct NDeviceInfo
{
	NInt32 referenceCount;
	NInt32 available;
	// A removal of the record is under way (under the plug-in lock): its
	// listeners may make or refresh managers, which must not list a device
	// that the removal, walking the managers it found, never takes out again.
	NInt32 removing;
	HNPlugin hPlugin;
	NModuleDeviceHandle hDevice;
	NDeviceType deviceType;
	HNPlugin hParentPlugin;
	NModuleDeviceHandle hParentDevice;
};

// A record for a report (count 1, available), its kind and parent asked of
// the module.
NResult DeviceInfoCreate(HNPlugin hPlugin, NModuleDeviceHandle hDevice, NDeviceInfo **ppInfo) noexcept;
void DeviceInfoRetain(NDeviceInfo *pInfo) noexcept;
// Frees the record at zero; NULL does nothing.
void DeviceInfoRelease(NDeviceInfo *pInfo) noexcept;

inline bool DeviceInfoIsAvailable(const NDeviceInfo *pInfo) noexcept
{
	return __atomic_load_n(&pInfo->available, __ATOMIC_ACQUIRE) != 0;
}

// Whether a manager made or refreshed now lists the record's device (under
// the plug-in lock).
inline bool DeviceInfoIsListable(const NDeviceInfo *pInfo) noexcept
{
	return DeviceInfoIsAvailable(pInfo) && !pInfo->removing;
}

inline void DeviceInfoSetUnavailable(NDeviceInfo *pInfo) noexcept
{
	__atomic_store_n(&pInfo->available, 0, __ATOMIC_RELEASE);
}

inline bool DeviceInfoNames(const NDeviceInfo *pInfo, HNPlugin hPlugin, NModuleDeviceHandle hDevice) noexcept
{
	return pInfo->hPlugin == hPlugin && pInfo->hDevice == hDevice;
}

#endif
