#ifndef N_CORE_MODULE_H_INCLUDED
#define N_CORE_MODULE_H_INCLUDED

#include <NModules.h>

// The core's own module: its create procedure for NModuleRegister.  The
// same description answers the library information queries.
NResult NCoreModuleCreate(HNModule *phModule) noexcept;

#endif
