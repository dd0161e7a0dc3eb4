// A library whose destructor function says on the standard output whether
// it runs at the process's end ("end") or at an unload ("unload"), as a
// plug-in library's unload code tells them apart.

#include <NProcessEnd.hpp>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

__attribute__((destructor)) static void TellTheEnd()
{
	const char *szText = NProcessEnding() ? "end\n" : "unload\n";
	if (write(STDOUT_FILENO, szText, std::strlen(szText)) < 0) std::abort();
}
