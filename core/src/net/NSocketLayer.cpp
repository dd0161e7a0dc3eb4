/*
 * Keeps one flag that tells whether the socket layer is started.
 */
#include "net/NSocketLayer.h"

#include <NModules.h>

namespace {

// Accessed only through the atomic built-ins, so threads may ask while another changes it.
NBool socketLayerStarted;

} // namespace

NResult NSocketLayerStartUp() noexcept
{
	__atomic_store_n(&socketLayerStarted, NTrue, __ATOMIC_RELEASE);
	return 0;
}

void NSocketLayerCleanUp() noexcept
{
	__atomic_store_n(&socketLayerStarted, NFalse, __ATOMIC_RELEASE);
}

NBool NSocketLayerIsStarted() noexcept
{
	return __atomic_load_n(&socketLayerStarted, __ATOMIC_ACQUIRE);
}

NResult NSocketLayerEnsureStarted() noexcept
{
	return NModuleCheckInit(NCoreModuleOf(), NTrue);
}
