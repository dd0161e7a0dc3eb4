#ifndef N_SOCKET_OPTIONS_H_INCLUDED
#define N_SOCKET_OPTIONS_H_INCLUDED

#include <NTypes.h>

// Set and get one option on a platform socket, mapping the kit's own
// socket-level numbers; failures are recorded with their call-site text.
NResult NSocketSetPlatformOption(int descriptor, NInt level, NInt optionName, const void *pValue,
	NInt valueLength) noexcept;
NResult NSocketGetPlatformOption(int descriptor, NInt level, NInt optionName, void *pValue,
	NInt *pOptionSize) noexcept;

#endif
