// A program linked against VgxProsillica.so (a NEEDED entry, before
// NDevices, so that VgxProsillicaModuleOf is the plug-in library's): it
// takes the module from that export, adds it as the programs add it, sets
// threads going inside the device library and ends from where its
// arguments say (ExitChild.h).  Arguments: the activity, the ending and the
// delay in milliseconds, as numbers.  Status 0 when it ended as asked;
// 2 for bad arguments, 3 when the export is not the plug-in library's, 4
// when the core does not start.

#include "ExitChild.h"

#include <NCore.h>
#include <VgxProsillica.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
	if (argc != 4) return 2;
	// As the programs start.
	if (NCoreInit() < 0) return 4;
	Dl_info info{};
	if (!dladdr(reinterpret_cast<void *>(&VgxProsillicaModuleOf), &info) || !info.dli_fname ||
		!std::strstr(info.dli_fname, "VgxProsillica.so"))
		return 3;
	const char *szFolder = std::getenv(ExitChild::folderVariable);
	ExitChild::Run(ExitChild::Module::prosillica, static_cast<ExitChild::Activity>(std::atoi(argv[1])),
		static_cast<ExitChild::Ending>(std::atoi(argv[2])), std::chrono::milliseconds(std::atoi(argv[3])),
		szFolder ? szFolder : "", nullptr);
	return 0;
}
