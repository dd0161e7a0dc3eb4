#ifndef N_PROCESS_END_HPP_INCLUDED
#define N_PROCESS_END_HPP_INCLUDED

// Whether the process is ending: exit ran, or main returned.  A library's
// unload code (a plug-in library's destructor function) runs both when the
// program unloads the library and when the process ends; at the end the
// program's threads may still be inside the library (a program may end
// while its threads are inside any call) and nothing needs freeing, so that
// code does nothing then.
//
// The order at the end: exit first runs the destructors of the calling
// thread's thread_local objects, then the handlers registered with atexit,
// the last registered first.  The loader registers its own end handler,
// which runs the destructor functions of every library still loaded, as
// main is about to start: after the constructors of the libraries loaded
// at start-up (NEEDED entries, LD_PRELOAD, and whatever those constructors
// load) and before the program's own.  A handler registered from main on
// therefore runs before the libraries' destructor functions, one registered
// earlier (from such a constructor) only after them.
//
// NProcessEndWatch arms the mark so that it is set before any library's
// destructor function runs, whoever started the core and when:
// - on the main thread, an object of that thread's own whose destructor
//   sets the mark: exit on the main thread (a return from main included)
//   destroys it before any handler runs.  A pthread_exit of the main thread
//   ends that thread, not the process, and does not destroy it (the C
//   library's 32-byte record of it then stays, as for any thread_local
//   object of a thread that never ends normally).
// - a handler registered with atexit by the first call, and once more by
//   the first call on a thread other than the main one: an exit on any
//   thread runs it before the loader's end handler once one of them was
//   registered from main on.  Threads that use the kit are made from main
//   on in programs, so a core started from a library's constructor before
//   main is covered for an end on another thread once a thread other than
//   the main one has used the kit (it passes here).
// The core's start, each NCoreThreadInit and each NModuleOf (every use of a
// library's types) call it; after a thread's first call it costs a load of
// a thread-local flag.  Nothing of a library can need freeing before the
// core has started (no module is registered), so a library loaded at
// start-up is covered however it came, as is one loaded by name at any
// time.  The mark stays set in a child forked from then on.  The main
// thread's object keeps the core's library loaded until the process ends
// (the C library unloads no library whose thread-local destructors are
// pending), also when a program loads it by name and unloads it.

#include <NTypes.h>

N_CLASS_EXPORT void NProcessEndWatch() noexcept;
N_CLASS_EXPORT bool NProcessEnding() noexcept;

#endif
