// A library whose constructor starts the core, as a host's own library
// that sets the kit up when it is loaded: linked at start-up or preloaded,
// it starts the core before main.  The core stays started.

#include <NCore.h>

#include <cstdlib>

__attribute__((constructor)) static void StartTheCore()
{
	if (NCoreInit() < 0) std::_Exit(18);
}

// For a program that links the library: a use keeps the link.
extern "C" __attribute__((visibility("default"))) void CoreStarterLinked() {}
