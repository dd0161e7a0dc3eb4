#ifndef N_CLASSES_ALLOCATION_FAILURE_H_INCLUDED
#define N_CLASSES_ALLOCATION_FAILURE_H_INCLUDED

#include <NTypes.h>

namespace Tessivar::Internal
{

// Throws the exception of a failed core-heap allocation: the one built
// from the thread's error record, or, when building that one fails for lack
// of memory too, the out-of-memory exception whose memory is set aside.
[[noreturn]] void ThrowAllocationFailure(NResult code);

// Takes back the set-aside memory when pBlock is it.
bool ReleaseReservedBlock(void *pBlock) noexcept;

}

#endif
