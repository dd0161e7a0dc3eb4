#ifndef N_PLATFORM_WIN32_ERROR_H_INCLUDED
#define N_PLATFORM_WIN32_ERROR_H_INCLUDED

/* The kit records platform failures as Win32 error numbers and COM result
   values, so that result codes and messages are the same on every platform.
   Here they are made from the C library's errno values, and the system texts
   come from a table of our own. */

#include <stddef.h>
#include <stdint.h>

/* An errno value that has no Win32 counterpart comes back with this bit (the
   bit Win32 leaves to applications) set over the errno value itself. */
#define N_PLATFORM_WIN32_ERRNO_FLAG 0x20000000u

/* ENOENT becomes "file not found" (2); callers that know the missing piece is
   a directory use 3 themselves.  0 stays 0. */
uint32_t NPlatformWin32ErrorFromErrno(int err);

/* Writes the system text of a Win32 error number (UTF-8, terminated, cut to
   fit) and returns its length.  Numbers without a text of their own get a
   plain "Win32 error <n>". */
size_t NPlatformWin32ErrorMessage(uint32_t win32Error, char *buffer, size_t bufferSize);

/* The same for a COM result value; values of the Win32 facility give the
   text of their Win32 number. */
size_t NPlatformComErrorMessage(int32_t hResult, char *buffer, size_t bufferSize);

#endif
