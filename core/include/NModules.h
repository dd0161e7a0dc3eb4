#ifndef N_MODULES_H_INCLUDED
#define N_MODULES_H_INCLUDED

#include <NTypes.h>

/* Each library's module-of function: registers the library's module on
   first use and returns it, or NULL while it cannot be registered. */
typedef HNModule (*NModuleOfProc)(void);

N_BEGIN_C

N_API HNModule NCoreModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
