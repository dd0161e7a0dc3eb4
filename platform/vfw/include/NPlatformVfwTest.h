#ifndef N_PLATFORM_VFW_TEST_H_INCLUDED
#define N_PLATFORM_VFW_TEST_H_INCLUDED

/* Test hooks of the AVI writer. */

#include "NPlatformVfw.h"

/* The largest size of files opened from now on (0: back to 2 GiB), so that
   tests reach the limit with a few frames. */
N_VFW_API void NVfwTestSetFileSizeLimit(ULONGLONG bytes) N_VFW_NOEXCEPT;

#endif
