#include "files/SystemErrors.h"

#include <NErrors.h>

#include "NCheck.h"

#include <errno.h>
#include <string.h>

namespace {

NResult ResultCodeOf(int err) noexcept
{
	switch (err)
	{
	case ENOENT: return N_E_FILE_NOT_FOUND;
	case ENOTDIR: return N_E_DIRECTORY_NOT_FOUND;
	// EISDIR: the system refuses to treat a directory as a file, which is an
	// access failure to the caller (deleting or writing a directory).
	case EPERM: case EACCES: case EROFS: case EISDIR: case EBUSY: return N_E_SECURITY;
	case ENAMETOOLONG: return N_E_PATH_TOO_LONG;
	case ENOMEM: return N_E_OUT_OF_MEMORY;
	case EINVAL: case EBADF: return N_E_ARGUMENT;
	case ETIMEDOUT: return N_E_TIMEOUT;
	case ENOSYS: case EOPNOTSUPP: return N_E_NOT_SUPPORTED;
	case ELIBACC: return N_E_MODULE_NOT_FOUND;
	case ELIBBAD: case ENOEXEC: return N_E_BAD_MODULE_FORMAT;
	default: return N_E_IO;
	}
}

bool KeepsParameter(NResult code) noexcept
{
	switch (code)
	{
	case N_E_DIRECTORY_NOT_FOUND: case N_E_DRIVE_NOT_FOUND: case N_E_FILE_NOT_FOUND: case N_E_PATH_TOO_LONG:
	case N_E_BAD_MODULE_FORMAT: case N_E_MODULE_NOT_FOUND: case N_E_ENTRY_POINT_NOT_FOUND:
		return true;
	default:
		return false;
	}
}

}

NResult NSetErrorFromErrno(int err, const char *callSite, const char *param, const char *message) noexcept
{
	NResult code = ResultCodeOf(err);
	char systemText[256];
	if (!message || !*message) message = strerror_r(err, systemText, sizeof(systemText));
	NErrorSetLastA(code, message, KeepsParameter(code) ? param : nullptr, 0, callSite, NFalse);
	return NPassError(code);
}

void NSuppressErrno(int err, const char *callSite, const char *message) noexcept
{
	HNError hCallersError = NErrorRelease();
	NErrorSuppress(NSetErrorFromErrno(err, callSite, nullptr, message));
	NErrorSetAgain(hCallersError);
}
