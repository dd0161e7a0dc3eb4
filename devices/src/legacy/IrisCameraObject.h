#ifndef N_IRIS_CAMERA_OBJECT_H_INCLUDED
#define N_IRIS_CAMERA_OBJECT_H_INCLUDED

// The legacy IrisCamera: one per iris scanner of IrisCameraMan's device
// manager.

#include <NIrisCameraMan.h>
#include <NDeviceModule.h>
#include <NObject.h>

#include "legacy/LegacyThread.h"

struct IrisCameraInstance
{
	NObject header;
	HNDevice hScanner; // borrowed from the device manager
	LegacyThread thread;
	NWChar *szId;
	NBool capturing; // atomic: callers on several threads test and set it
	IrisesAcquiredCallback pCallback;
	void *pParam;
};

inline IrisCameraInstance *IrisCameraOf(HIrisCamera hIrisCamera) noexcept
{
	return reinterpret_cast<IrisCameraInstance *>(hIrisCamera);
}

// An iris camera for an iris scanner (owned by itself: only IrisCameraMan
// frees it); NULL with success for a device that is no iris scanner.
NResult IrisCameraCreate(HNDevice hDevice, HIrisCamera *phIrisCamera) noexcept;

#endif
