#include <NScoped.hpp>
#include "files/SystemErrors.h"

#include <NErrors.h>
#include <NExternalErrors.h>
#include <NPlatformWin32Error.h>

#include "NCheck.h"

#include <errno.h>

namespace {

// The platform layer knows the usual meanings, ENOTDIR as "path not found"
// among them; the kit's own readings of ELIBACC and ELIBBAD are settled here.
NUInt32 Win32ErrorOf(int err) noexcept
{
	switch (err)
	{
	case ELIBACC: return 126; // module not found
	case ELIBBAD: return 193; // bad executable format
	default: return NPlatformWin32ErrorFromErrno(err);
	}
}

}

NResult NSetErrorFromErrno(int err, const char *callSite, const char *param, const char *message) noexcept
{
	return NPassError(NErrorSetWin32A(Win32ErrorOf(err), message, param, callSite, NFalse));
}

void NSuppressErrno(int err, const char *callSite, const char *message) noexcept
{
	NKeptError keptError;
	NErrorSuppress(NSetErrorFromErrno(err, callSite, nullptr, message));
}
