// A library whose constructor loads VgxProsillica.so by name, as a host's
// own library that loads its plug-ins when it is loaded: preloaded, or
// linked at start-up, it loads the plug-in library before main.  The
// library stays loaded.

#include <dlfcn.h>

__attribute__((constructor)) static void LoadThePlugin()
{
	dlopen(PROSILLICA_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
}
