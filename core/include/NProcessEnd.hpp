#ifndef N_PROCESS_END_HPP_INCLUDED
#define N_PROCESS_END_HPP_INCLUDED

// Whether the process is ending: exit ran, or main returned.  A library's
// unload code (a plug-in library's destructor function) runs both when the
// program unloads the library and when the process ends; at the end the
// program's threads may still be inside the library (a program may end
// while its threads are inside any call) and nothing needs freeing, so that
// code does nothing then.  NProcessEndWatch arms the answer: call it from
// the library's load, once main has started (a library loaded before that
// is unloaded after the mark would be set, and hears false).

#include <NTypes.h>

N_CLASS_EXPORT void NProcessEndWatch() noexcept;
N_CLASS_EXPORT bool NProcessEnding() noexcept;

#endif
