#ifndef N_MEMORY_HEAP_H_INCLUDED
#define N_MEMORY_HEAP_H_INCLUDED

// The runtime heap behind the core's allocation functions, with the tests'
// allocation-failure injection in front of it.  Nothing here records errors.

#include <NTypes.h>

void *NHeapAlloc(NSizeType size, bool zeroFill) noexcept;
void *NHeapReAlloc(void *pBlock, NSizeType size) noexcept;
void NHeapFree(void *pBlock) noexcept;

// While the calling thread writes error records its allocations are never
// refused by failure injection, so that the injected failure itself is
// recorded.  Calls nest.
void NHeapBeginFailureExemption() noexcept;
void NHeapEndFailureExemption() noexcept;

#endif
