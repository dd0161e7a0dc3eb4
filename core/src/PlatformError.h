#ifndef N_PLATFORM_ERROR_H_INCLUDED
#define N_PLATFORM_ERROR_H_INCLUDED

// Records a failed system call (an errno value) with its call-site text, for
// example "   at WaitForSingleObject", appends the empty frame and returns the
// result code.

#include "NTypes.h"

NResult NSetPlatformError(int err, const char *callSite) noexcept;

#endif
