#ifndef N_SYSTEM_ERRORS_H_INCLUDED
#define N_SYSTEM_ERRORS_H_INCLUDED

// Recording failures of system calls.  Every failing system call of the core
// goes through NSetErrorFromErrno, so that how errno values become result
// codes and records is decided in this one place.

#include <NTypes.h>

// Records the failure as its Win32 error number would be recorded: a record
// with the number and the call-site text (for example "   at FindFirstFileW")
// under the kit code the number stands for, which is returned.  param names
// the path or module concerned; it is kept only for codes about files,
// directories, paths and modules.  message replaces the system's text for the
// number (dlerror's text, for example).
// Beyond the usual meanings: ENOTDIR stands for a missing directory on the way
// to a path, ELIBACC for a library that cannot be found, ELIBBAD for a file
// that is no loadable library.
NResult NSetErrorFromErrno(int err, const char *callSite, const char *param = nullptr,
	const char *message = nullptr) noexcept;

// For clean-up that has nobody to return to: records the failure as above,
// hands its code to the error-report callbacks and leaves the caller's
// current error as it was.
void NSuppressErrno(int err, const char *callSite, const char *message = nullptr) noexcept;

// Call-site texts name the twin that failed ("   at LoadLibraryExA" or
// "   at LoadLibraryExW").
template <typename C>
constexpr const char *ByWidth(const char *narrow, const char *wide) noexcept
{
	return sizeof(C) == 1 ? narrow : wide;
}

#endif
