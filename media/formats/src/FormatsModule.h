#ifndef FORMATS_MODULE_H_INCLUDED
#define FORMATS_MODULE_H_INCLUDED

// The module the format types register under: the one place to name it.
// The image library's module takes the core's place here once it exists.

#include <NModules.h>

inline HNModule NFormatsModuleOf(void) noexcept
{
	return NCoreModuleOf();
}

#endif
