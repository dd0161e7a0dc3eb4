#ifndef N_PROCESS_END_HPP_INCLUDED
#define N_PROCESS_END_HPP_INCLUDED

// Whether the process is ending: exit ran, or main returned.  A library's
// unload code (a plug-in library's destructor function) runs both when the
// program unloads the library and when the process ends; at the end the
// program's threads may still be inside the library (a program may end
// while its threads are inside any call) and nothing needs freeing, so that
// code does nothing then.
//
// The order at the end: exit runs the handlers registered with atexit, the
// last registered first.  The loader registers its own end handler, which
// runs the destructor functions of every library still loaded, as main is
// about to start: after the constructors of the libraries loaded at
// start-up (NEEDED entries, LD_PRELOAD, and whatever those constructors
// load) and before the program's own.  So a mark registered from main on
// is set BEFORE the libraries' destructor functions run, and one registered
// earlier (from such a constructor) only AFTER them, too late.
//
// The mark is therefore registered by the core's first start (NCoreInit, or
// the first NCoreModuleOf), which programs make from main, and never by a
// library's load.  Nothing of a library can need freeing before the core
// has started (no module is registered), so a library loaded at start-up is
// covered however it came, as is one loaded by name at any time.  A core
// started from a library's constructor before main registers it too early,
// and a plug-in library's destructor then takes the end for an unload.
// NProcessEndWatch registers it now unless it is registered: the core's
// start calls it; another caller needs it only before the core starts, and
// only from main on.  The mark stays set in a child forked from then on.

#include <NTypes.h>

N_CLASS_EXPORT void NProcessEndWatch() noexcept;
N_CLASS_EXPORT bool NProcessEnding() noexcept;

#endif
