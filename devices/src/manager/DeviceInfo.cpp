/*
 * Builds device records from the module's description and frees each with its last reference.
 */
#include "manager/DeviceInfo.h"

#include <NCheck.h>
#include <NMemory.h>

#include "contract/DeviceContract.h"

NResult DeviceInfoCreate(HNPlugin hPlugin, NModuleDeviceHandle hDevice, NDeviceInfo **ppInfo) noexcept
{
	*ppInfo = nullptr;
	NDeviceDescription description;
	// Comes before the allocation, so a failure here leaves nothing to free.
	N_CHECK(DeviceModuleDescribe(hPlugin, hDevice, &description));
	void *pBlock;
	N_CHECK(NAlloc(sizeof(NDeviceInfo), &pBlock));
	NDeviceInfo *pInfo = static_cast<NDeviceInfo *>(pBlock);
	pInfo->referenceCount = 1;
	pInfo->available = 1;
	pInfo->removing = 0;
	pInfo->hPlugin = hPlugin;
	pInfo->hDevice = hDevice;
	pInfo->deviceType = description.deviceType;
	pInfo->hParentPlugin = description.hParentPlugin;
	pInfo->hParentDevice = description.hParentDevice;
	*ppInfo = pInfo;
	return N_OK;
}

void DeviceInfoRetain(NDeviceInfo *pInfo) noexcept
{
	// Relaxed is enough: the caller's own reference keeps the record alive meanwhile.
	__atomic_add_fetch(&pInfo->referenceCount, 1, __ATOMIC_RELAXED);
}

void DeviceInfoRelease(NDeviceInfo *pInfo) noexcept
{
	// Acquire-release makes the other holders' earlier writes visible before the last one frees
	// the record.
	if (pInfo && __atomic_sub_fetch(&pInfo->referenceCount, 1, __ATOMIC_ACQ_REL) == 0) NFree(pInfo);
}
