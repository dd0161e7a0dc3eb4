#ifndef N_CORE_STARTUP_H_INCLUDED
#define N_CORE_STARTUP_H_INCLUDED

#include <NTypes.h>

// The work of the core module's procedures, as ordered tables of steps of the
// core's subsystems (CoreStartup.cpp).  Each run stops at the first failing
// step; each undo runs the exits of the steps that ran, last first, so an undo
// after a partial run is safe.

NResult NCoreStartupRun();
void NCoreStartupUndo();

// Steps that wait for the first NModuleCheckInit with bInit on the core module.
NResult NCoreStartupRunDeferred();
void NCoreStartupUndoDeferred();

#endif
