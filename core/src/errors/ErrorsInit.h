#ifndef N_ERRORS_INIT_H_INCLUDED
#define N_ERRORS_INIT_H_INCLUDED

// The error layer's steps in core start-up and clean-up.

#include <NTypes.h>

// The report-callbacks lock and list.  Until this ran, adding or removing a
// report callback fails with -7 "NCore is not initialized" and dropped codes
// reach nobody.
NResult NErrorReportCallbacksInit() noexcept;
// Frees the list and deletes the lock.
void NErrorReportCallbacksUninit() noexcept;

// Both steps of the error layer in start-up order: the error slots
// (NErrorInitTls), then the report callbacks.  A failure undoes what ran.
NResult NErrorsInitialize() noexcept;
// The reverse of NErrorsInitialize.  Run the calling thread's thread-local
// destructors (NThreadLocalRunDestructors) first, or its error leaks.
void NErrorsUninitialize() noexcept;

#endif
