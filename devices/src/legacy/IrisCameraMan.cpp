// IrisCameraMan: the process-wide, counted list of the iris scanners present
// at the first initialisation, over a device manager that plugs every iris
// scanner module and never updates on its own.

#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>

#include "legacy/IrisCameraObject.h"
#include "legacy/LegacyList.h"
#include "module/DevicesState.h"

namespace
{

// Passes every call on to the shared Legacy functions over one static list, adding only what is
// particular to iris cameras: the error texts, the build step and where an object keeps its
// identifier. The first initialisation runs BuildList, and further ones only raise the count.
// Until a build has succeeded, the getters fail with the first text.
LegacyList irisCameraMan{"IrisCameraMan is not initialized",
	"IrisCameraMan cannot be uninitialized on a capture thread of its cameras: freeing a camera waits for its thread"};

const NWChar *IdOf(HNObject hIrisCamera) noexcept
{
	return IrisCameraOf(hIrisCamera)->szId;
}

NResult BuildList(LegacyList &list, const void *) noexcept
{
	// Must come first, since LegacyFill reads the manager this stores in the list. If either step
	// fails, LegacyInitialize frees what was built so far.
	N_CHECK(LegacyCreateManager(list, ndtIrisScanner, NTrue, NFalse));
	return LegacyFill(list, IrisCameraCreate);
}

}

void IrisCameraManRelease() noexcept
{
	NKeptError keptError;
	LegacyFreeAll(irisCameraMan);
}

NResult IrisCameraManInitialize(void) noexcept
{
	return LegacyInitialize(irisCameraMan, BuildList);
}

NResult IrisCameraManUninitialize(void) noexcept
{
	return LegacyUninitialize(irisCameraMan);
}

NResult IrisCameraManGetIrisCameraCount(NInt *pValue) noexcept
{
	return LegacyGetCount(irisCameraMan, pValue);
}

NResult IrisCameraManGetIrisCamera(NInt index, HIrisCamera *pHIrisCamera) noexcept
{
	return LegacyGet(irisCameraMan, index, pHIrisCamera, "pHIrisCamera");
}

NResult IrisCameraManGetIrisCameraByIdW(const NWChar *szId, HIrisCamera *pValue) noexcept
{
	return LegacyFindW(irisCameraMan, IdOf, szId, pValue);
}

NResult IrisCameraManGetIrisCameraByIdA(const NAChar *szId, HIrisCamera *pValue) noexcept
{
	return LegacyFindA(irisCameraMan, IdOf, szId, pValue);
}
