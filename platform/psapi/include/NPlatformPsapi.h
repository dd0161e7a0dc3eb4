#ifndef N_PLATFORM_PSAPI_H_INCLUDED
#define N_PLATFORM_PSAPI_H_INCLUDED

/* The part of the process status interface that lists the kernel's loaded
   drivers: here the kernel modules under /sys/module, built in or loaded.
   A driver is named by an image base of its own that stays the same for the
   life of the process, so a base from one enumeration can be asked for its
   name later.  Failures set the process's last error (GetLastError). */

#include "NPlatformWinTypes.h"

typedef DWORD *LPDWORD;

/* Fills lpImageBase with up to cb / sizeof(LPVOID) image bases and stores in
   *lpcbNeeded the bytes all of them take; TRUE on success. */
N_WIN_API BOOL EnumDeviceDrivers(LPVOID *lpImageBase, DWORD cb, LPDWORD lpcbNeeded) N_WIN_NOEXCEPT;
/* Copies the driver's base name, cut to nSize - 1 characters and terminated,
   and returns the characters copied; 0 and ERROR_INVALID_HANDLE (6) for a
   base no enumeration gave. */
N_WIN_API DWORD GetDeviceDriverBaseNameW(LPVOID ImageBase, LPWSTR lpBaseName, DWORD nSize) N_WIN_NOEXCEPT;

#endif
