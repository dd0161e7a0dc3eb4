#ifndef N_DEVICE_CONTRACT_H_INCLUDED
#define N_DEVICE_CONTRACT_H_INCLUDED

// The rules of the module contract that the library applies: kind groups,
// the selected interface version, the check of a module's table and the
// kind of one reported device.

#include <NDeviceModule.h>

// Adds the group bits a reported kind implies.
NDeviceType DeviceTypeCompleteGroups(NDeviceType value) noexcept;
// A device manager's mask: the first matching group rule only.
NDeviceType DeviceTypeNormalizeMask(NDeviceType value) noexcept;
// Whether a mask wants a kind: every kind when negative, else a shared bit.
inline bool DeviceTypeWants(NDeviceType mask, NDeviceType value) noexcept
{
	return (mask & ndtAll) != 0 || (mask & value) != 0;
}

// A plug-in's table and selected minor; a major other than 1 fails with -5.
struct NDeviceModuleTable
{
	const NDeviceModuleOperations *pOperations = nullptr;
	NInt minor = 0;
};
NResult DeviceModuleTableOf(HNPlugin hPlugin, NDeviceModuleTable *pTable) noexcept;
// Whether a plug-in is plugged (quietly false for anything else).
bool DevicePluginIsPlugged(HNPlugin hPlugin) noexcept;

// The module's supported kinds, group-completed (an empty entry: none).
NResult DeviceModuleSupportedTypes(const NDeviceModuleTable &table, NDeviceType *pValue) noexcept;

// The plug-in manager's check of a module's table.
NResult DeviceModuleCheckInterface(HNPlugin hPlugin) noexcept;

// The kind (group-completed) and parent of a device a module reports.
struct NDeviceDescription
{
	NDeviceType deviceType;
	HNPlugin hParentPlugin;
	NModuleDeviceHandle hParentDevice;
};
NResult DeviceModuleDescribe(HNPlugin hPlugin, NModuleDeviceHandle hDevice, NDeviceDescription *pDescription) noexcept;

// The library's constant table of callbacks handed to every module.
extern const NDeviceManagerCallbacks theDeviceManagerCallbacks;

#endif
