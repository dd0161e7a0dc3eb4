/*
 * Keeps one error code per thread, untouched by other threads' failures.
 */
#include "NPlatformKernel32.h"

namespace
{

thread_local DWORD lastError = ERROR_SUCCESS;

}

DWORD GetLastError(void) noexcept
{
	return lastError;
}

void SetLastError(DWORD dwErrCode) noexcept
{
	lastError = dwErrCode;
}
