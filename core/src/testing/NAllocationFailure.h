#ifndef N_ALLOCATION_FAILURE_H_INCLUDED
#define N_ALLOCATION_FAILURE_H_INCLUDED

// Allocation-failure injection for tests.  The settings are per thread and
// affect only the core heap's allocations on the calling thread; a refused
// request behaves as an exhausted heap (NULL from the runtime).  Writing
// error records is exempt unless NTestIncludeErrorRecords says otherwise, so
// that the injected failure is itself recorded.  The shared core exports
// them for the test programs of the other libraries; their header stays
// out of the public include folder.

#include <NTypes.h>

// Requests of more than maxSize bytes fail.
N_EXTERN_C N_EXPORT void NTestSetAllocationLimit(NSizeType maxSize) N_NOEXCEPT;
// The next `successes` allocations succeed, every later one fails.
N_EXTERN_C N_EXPORT void NTestFailAllocationsAfter(NInt successes) N_NOEXCEPT;
// Whether the error records' own allocations can be refused too.
N_EXTERN_C N_EXPORT void NTestIncludeErrorRecords(NBool include) N_NOEXCEPT;
// Back to normal allocation.
N_EXTERN_C N_EXPORT void NTestResetAllocationFailure(void) N_NOEXCEPT;

#endif
