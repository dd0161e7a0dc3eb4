#ifndef N_PLATFORM_KERNEL32_H_INCLUDED
#define N_PLATFORM_KERNEL32_H_INCLUDED

/* The kernel services the stand-ins share.  There is one copy of this
   library in a process, so a failing call of any stand-in leaves its error
   where every other stand-in and the kit read it. */

#include "NPlatformWinTypes.h"

/* The calling thread's last error. */
N_WIN_API DWORD GetLastError(void) N_WIN_NOEXCEPT;
N_WIN_API void SetLastError(DWORD dwErrCode) N_WIN_NOEXCEPT;

/* The calling thread's identifier, unique among the process's live threads. */
N_WIN_API DWORD GetCurrentThreadId(void) N_WIN_NOEXCEPT;

#endif
