#ifndef N_PLATFORM_PSAPI_H_INCLUDED
#define N_PLATFORM_PSAPI_H_INCLUDED

/* The part of the process status interface that lists the kernel's loaded
   drivers: here the kernel modules under /sys/module, built in or loaded.
   A driver is named by an image base of its own that stays the same for the
   life of the process, so a base from one enumeration can be asked for its
   name later.  Failures set the process's last error (GetLastError). */

#include <stdint.h>

#ifdef __cplusplus
#define N_PSAPI_API extern "C" __attribute__((visibility("default")))
#define N_PSAPI_NOEXCEPT noexcept
#else
#define N_PSAPI_API __attribute__((visibility("default")))
#define N_PSAPI_NOEXCEPT
#endif

typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef void *LPVOID;
typedef DWORD *LPDWORD;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR *LPWSTR;

/* Fills lpImageBase with up to cb / sizeof(LPVOID) image bases and stores in
   *lpcbNeeded the bytes all of them take; TRUE on success. */
N_PSAPI_API BOOL EnumDeviceDrivers(LPVOID *lpImageBase, DWORD cb, LPDWORD lpcbNeeded) N_PSAPI_NOEXCEPT;
/* Copies the driver's base name, cut to nSize - 1 characters and terminated,
   and returns the characters copied; 0 and ERROR_INVALID_HANDLE (6) for a
   base no enumeration gave. */
N_PSAPI_API DWORD GetDeviceDriverBaseNameW(LPVOID ImageBase, LPWSTR lpBaseName, DWORD nSize) N_PSAPI_NOEXCEPT;

#endif
