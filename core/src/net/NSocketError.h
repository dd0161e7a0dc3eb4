#ifndef N_SOCKET_ERROR_H_INCLUDED
#define N_SOCKET_ERROR_H_INCLUDED

// Every platform failure of the socket layer is recorded here, as the
// socket error number the kit's error translation knows, with the call-site
// text of the failing call.

#include <NTypes.h>

// errno of a failed socket call, as a socket error number (10000 and up).
NUInt32 NSocketErrorFromErrno(int err) noexcept;
// A resolver result (EAI_*), as a socket error number; EAI_SYSTEM uses err.
NUInt32 NSocketErrorFromResolver(int result, int err) noexcept;

// Records the failure and appends the empty call-site frame; returns the
// translated result code.
NResult NSocketSetError(NUInt32 socketError, const char *szCallSite) noexcept;

inline NResult NSocketSetErrno(int err, const char *szCallSite) noexcept
{
	return NSocketSetError(NSocketErrorFromErrno(err), szCallSite);
}

#endif
