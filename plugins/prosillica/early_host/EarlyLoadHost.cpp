// A program that loads VgxProsillica.so before it starts the core, as a
// host that loads its plug-ins first would.  It asks the library for its
// module before and after NCoreInit and prints both answers ("none" or
// "module") on one line; the library's own messages go to the standard
// error stream.

#include <NCore.h>
#include <NModules.h>

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv)
{
	if (argc != 2) return 2;
	void *pLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!pLibrary)
	{
		std::fprintf(stderr, "%s\n", dlerror());
		return 3;
	}
	auto moduleOf = reinterpret_cast<NModuleOfProc>(dlsym(pLibrary, "VgxProsillicaModuleOf"));
	if (!moduleOf) return 4;
	const bool before = moduleOf() != nullptr;
	if (NCoreInit() < 0) return 5;
	const bool after = moduleOf() != nullptr;
	std::printf("%s %s\n", before ? "module" : "none", after ? "module" : "none");
	std::fflush(stdout);
	dlclose(pLibrary);
	return NCoreUninit(NFalse) < 0 ? 6 : 0;
}
