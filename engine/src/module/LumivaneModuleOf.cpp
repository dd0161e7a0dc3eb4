// The engine's module-of function: the core's registry registers the module
// once, publishes it only when ready and leaves the caller's error record as
// it found it.

#include <Lumivane.h>
#include <NModules.h>

namespace
{

HNModule hLumivaneModule;

}

HNModule LumivaneModuleOf(void) noexcept
{
	return NModuleOf(LumivaneCreateModule, &hLumivaneModule);
}
