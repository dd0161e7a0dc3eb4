#ifndef N_SOCKET_LAYER_H_INCLUDED
#define N_SOCKET_LAYER_H_INCLUDED

#include <NTypes.h>

// The core module's deferred initialisation and its clean-up.  The POSIX
// socket layer needs neither, so they only record whether it is started.
NResult NSocketLayerStartUp() noexcept;
void NSocketLayerCleanUp() noexcept;
NBool NSocketLayerIsStarted() noexcept;

// Runs the core module's deferred initialisation, which starts the socket
// layer, once.
NResult NSocketLayerEnsureStarted() noexcept;

#endif
