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

#endif
