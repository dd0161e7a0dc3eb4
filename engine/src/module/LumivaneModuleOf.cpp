// The engine's module-of function.  It registers the module through the
// core's registry, which serialises racing first calls under its modules
// lock, and leaves the caller's error record exactly as it found it.

#include <Lumivane.h>
#include <NErrors.h>

namespace
{

HNModule hLumivaneModule;

}

HNModule LumivaneModuleOf(void) noexcept
{
	HNModule hModule = __atomic_load_n(&hLumivaneModule, __ATOMIC_ACQUIRE);
	if (hModule) return hModule;
	HNError hSavedError = NErrorRelease();
	const NResult result = NModuleRegister(LumivaneCreateModule, &hLumivaneModule);
	if (N_FAILED(result))
	{
		NErrorAppendW(nullptr, nullptr, 0);
		NErrorSuppress(result);
	}
	NErrorSetAgain(hSavedError);
	return __atomic_load_n(&hLumivaneModule, __ATOMIC_ACQUIRE);
}
