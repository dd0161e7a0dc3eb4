/*
 * Fetches the kernel's thread id once per thread and caches it.
 */
#include "NPlatformKernel32.h"

#include <sys/syscall.h>
#include <unistd.h>

DWORD GetCurrentThreadId(void) noexcept
{
	thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
	return id;
}
