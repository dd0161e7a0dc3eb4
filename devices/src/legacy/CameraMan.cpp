// CameraMan: the process-wide, counted list of the cameras present at the
// first initialisation, over a device manager for cameras that never updates
// on its own.

#include <NCheck.h>
#include <NDevices.h>
#include <NList.h>
#include <NScoped.hpp>
#include <NStrings.h>
#include <NMemory.h>

#include "legacy/CameraObject.h"
#include "module/DevicesState.h"

namespace
{

struct CameraManState
{
	NInt32 referenceCount;
	HNDeviceManager hDeviceManager;
	NList cameras; // HCamera
	bool hasList;
};

CameraManState cameraMan;

NResult NotInitialized(const char *message = "CameraMan is not initialized") noexcept
{
	return NSetError(N_E_INVALID_OPERATION, message);
}

void FreeEverything() noexcept
{
	if (cameraMan.hasList)
	{
		const HCamera *items = static_cast<const HCamera *>(cameraMan.cameras.items);
		for (NInt i = cameraMan.cameras.count - 1; i >= 0; --i) CameraFree(items[i]);
		NListDispose(&cameraMan.cameras);
		cameraMan.hasList = false;
	}
	NObjectFree(cameraMan.hDeviceManager);
	cameraMan.hDeviceManager = nullptr;
}

NResult BuildList() noexcept
{
	N_CHECK(NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &cameraMan.hDeviceManager));
	NInt count = 0;
	N_CHECK(NDeviceManagerGetDeviceCount(cameraMan.hDeviceManager, &count));
	if (count < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "capacity is less than zero", "capacity");
	N_CHECK(NListInit(&cameraMan.cameras, sizeof(HCamera)));
	cameraMan.hasList = true;
	N_CHECK(NListSetCapacity(&cameraMan.cameras, sizeof(HCamera), count < N_LIST_MIN_CAPACITY ? N_LIST_MIN_CAPACITY : count));
	for (NInt i = 0; i < count; ++i)
	{
		HNDevice hDevice;
		N_CHECK(NDeviceManagerGetDevice(cameraMan.hDeviceManager, i, &hDevice));
		HCamera hCamera = nullptr;
		N_CHECK(CameraCreate(hDevice, &hCamera));
		if (!hCamera) continue;
		const NResult result = NListAdd(&cameraMan.cameras, sizeof(HCamera), &hCamera);
		if (N_FAILED(result))
		{
			CameraFree(hCamera);
			return NPassError(result);
		}
	}
	return N_OK;
}

}

void CameraManRelease() noexcept
{
	NKeptError keptError;
	FreeEverything();
}

NResult CameraManInitialize(void) noexcept
{
	if (cameraMan.referenceCount > 0)
	{
		++cameraMan.referenceCount;
		return N_OK;
	}
	const NResult result = BuildList();
	if (N_FAILED(result))
	{
		HNError hError = NErrorRelease();
		FreeEverything();
		NErrorSetAgain(hError);
		return result;
	}
	cameraMan.referenceCount = 1;
	return N_OK;
}

NResult CameraManUninitialize(void) noexcept
{
	if (cameraMan.referenceCount <= 0) return N_OK;
	if (--cameraMan.referenceCount == 0) FreeEverything();
	return N_OK;
}

NResult CameraManGetCameraCount(NInt *pValue) noexcept
{
	if (cameraMan.referenceCount <= 0) return NotInitialized();
	N_CHECK_NULL(pValue);
	*pValue = cameraMan.hasList ? cameraMan.cameras.count : 0;
	return N_OK;
}

NResult CameraManGetCamera(NInt index, HCamera *pHCamera) noexcept
{
	if (cameraMan.referenceCount <= 0 || !cameraMan.hasList) return NotInitialized();
	N_CHECK_NULL(pHCamera);
	void *pItem;
	N_CHECK(NListGet(&cameraMan.cameras, sizeof(HCamera), index, &pItem));
	*pHCamera = *static_cast<HCamera *>(pItem);
	return N_OK;
}

NResult CameraManGetCameraByIdW(const NWChar *szId, HCamera *pValue) noexcept
{
	if (cameraMan.referenceCount <= 0) return NotInitialized(nullptr);
	N_CHECK_NULL(pValue);
	*pValue = nullptr;
	for (NInt i = 0; cameraMan.hasList && i < cameraMan.cameras.count; ++i)
	{
		const HCamera hCamera = static_cast<const HCamera *>(cameraMan.cameras.items)[i];
		NBool equal = NFalse;
		N_CHECK(NStrOrCharsEqualsW(CameraOf(hCamera)->szId, -1, szId, -1, NFalse, static_cast<NSizeType>(-1), &equal));
		if (equal)
		{
			*pValue = hCamera;
			break;
		}
	}
	return N_OK;
}

NResult CameraManGetCameraByIdA(const NAChar *szId, HCamera *pValue) noexcept
{
	if (cameraMan.referenceCount <= 0) return NotInitialized(nullptr);
	NWChar *szWide = nullptr;
	N_CHECK(NStrOrCharsWFromStrOrCharsA(szId, -1, &szWide, NTrue));
	const NResult result = CameraManGetCameraByIdW(szWide, pValue);
	NFree(szWide);
	return result < 0 ? NPassError(result) : N_OK;
}
