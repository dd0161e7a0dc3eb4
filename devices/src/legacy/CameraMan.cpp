// CameraMan: the process-wide, counted list of the cameras present at the
// first initialisation, over a device manager for cameras that never updates
// on its own.

#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>

#include "legacy/CameraObject.h"
#include "legacy/LegacyList.h"
#include "module/DevicesState.h"

namespace
{

// The one list state that the functions below hand to the shared Legacy helpers.
LegacyList cameraMan{"CameraMan is not initialized"};

// Tells the find helpers which text of a camera to compare with the wanted identifier.
const NWChar *IdOf(HNObject hCamera) noexcept
{
	return CameraOf(hCamera)->szId;
}

// The manager has to exist before the list can be filled from it. CameraCreate is the factory for
// the entries; for a device that is no camera it succeeds with a null handle.
NResult BuildList(LegacyList &list, const void *) noexcept
{
	N_CHECK(LegacyCreateManager(list, ndtCamera, NTrue, NFalse));
	// Reached only when the manager was made; a failure above ends the build.
	return LegacyFill(list, CameraCreate);
}

}

void CameraManRelease() noexcept
{
	NKeptError keptError;
	LegacyFreeAll(cameraMan);
}

NResult CameraManInitialize(void) noexcept
{
	return LegacyInitialize(cameraMan, BuildList);
}

NResult CameraManUninitialize(void) noexcept
{
	return LegacyUninitialize(cameraMan);
}

NResult CameraManGetCameraCount(NInt *pValue) noexcept
{
	return LegacyGetCount(cameraMan, pValue);
}

NResult CameraManGetCamera(NInt index, HCamera *pHCamera) noexcept
{
	return LegacyGet(cameraMan, index, pHCamera, "pHCamera");
}

NResult CameraManGetCameraByIdW(const NWChar *szId, HCamera *pValue) noexcept
{
	return LegacyFindW(cameraMan, IdOf, szId, pValue);
}

NResult CameraManGetCameraByIdA(const NAChar *szId, HCamera *pValue) noexcept
{
	return LegacyFindA(cameraMan, IdOf, szId, pValue);
}
