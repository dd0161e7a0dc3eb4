#ifndef CONFIGURED_ENTRIES_H_INCLUDED
#define CONFIGURED_ENTRIES_H_INCLUDED

// Table entries the modules of configured cameras fill alike: the type
// (any handle, no guard), the id and display name of the device's entry
// (module lock held), and the make (no guard).

#include <CameraModule.h>
#include <CameraModuleRecord.h>
#include <NCheck.h>

inline NResult ConfiguredCameraType(NModuleDeviceHandle, NDeviceType *pValue) noexcept
{
	if (!pValue) return NSetErrorArgNull("pValue");
	*pValue = ndtCamera;
	return N_OK;
}

template <CameraModule &(*module)(), typename TDevice, bool id, typename TChar>
NInt ConfiguredCameraText(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(module().Enter(hDevice, CameraModule::Hold::module, &pDevice));
	const auto &entry = *static_cast<TDevice *>(pDevice)->pEntry;
	const NInt result = CameraCopyText(id ? entry.id : entry.displayName, szValue, valueSize);
	module().LeaveModule();
	return result;
}

template <const char16_t *make, typename TChar>
NInt ConfiguredCameraMake(NModuleDeviceHandle, TChar *szValue, NInt valueSize) noexcept
{
	return CameraCopyText(make, szValue, valueSize);
}

inline NDeviceType ConfiguredCameraSupportedTypes(void) noexcept
{
	return ndtCamera;
}

// The entries both configured modules fill alike; capturing and formats
// are each module's own.
template <CameraModule &(*module)(), HNModule (*moduleOf)(), typename TDevice, const char16_t *make>
void FillConfiguredCameraOperations(NDeviceModuleOperations &ops) noexcept
{
	using Entries = CameraModuleEntries<module, moduleOf>;
	ops.GetSupportedDeviceTypes = ConfiguredCameraSupportedTypes;
	ops.RefreshDevices = Entries::RefreshDevices;
	ops.GetDeviceType = ConfiguredCameraType;
	ops.GetDeviceIdA = ConfiguredCameraText<module, TDevice, true, NAChar>;
	ops.GetDeviceIdW = ConfiguredCameraText<module, TDevice, true, NWChar>;
	ops.GetDeviceDisplayNameA = ConfiguredCameraText<module, TDevice, false, NAChar>;
	ops.GetDeviceDisplayNameW = ConfiguredCameraText<module, TDevice, false, NWChar>;
	ops.GetDeviceMakeA = ConfiguredCameraMake<make, NAChar>;
	ops.GetDeviceMakeW = ConfiguredCameraMake<make, NWChar>;
	ops.StopCameraCapturing = Entries::StopCapturing;
	ops.IsCameraCapturing = Entries::IsCapturing;
}

#endif
