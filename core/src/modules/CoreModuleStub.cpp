#include <NModules.h>

// Stands in until the core module and core start-up exist.  Core types use
// NCoreModuleOf as their module-of function, and registration only calls it
// for a type whose base lives in another library.
HNModule NCoreModuleOf(void) noexcept
{
	return nullptr;
}
