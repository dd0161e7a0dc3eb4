/*
 * Passes allocations to the C runtime after asking IsRefused whether a test wants this one to
 * fail. The failure settings are per thread, so a test affects only allocations made on its own
 * thread.
 */
#include "memory/Heap.h"
#include "testing/NAllocationFailure.h"

#include <stdlib.h>

namespace
{

constexpr NInt noFailure = -1;
thread_local NSizeType allocationLimit = SIZE_MAX;
thread_local NInt successesLeft = noFailure;
thread_local NInt exemptionDepth = 0;
thread_local bool errorRecordsIncluded = false;

bool IsRefused(NSizeType size) noexcept
{
	// Exempt allocations return before the countdown, so they do not use it up.
	if (exemptionDepth > 0 && !errorRecordsIncluded) return false;
	// With successesLeft at 2, two allocations pass and later ones fail until the setting changes.
	// A refusal by size leaves the countdown alone.
	if (size > allocationLimit || successesLeft == 0) return true;
	if (successesLeft > 0) --successesLeft;
	return false;
}

}

void *NHeapAlloc(NSizeType size, bool zeroFill) noexcept
{
	if (IsRefused(size)) return nullptr;
	return zeroFill ? calloc(1, size) : malloc(size);
}

void *NHeapReAlloc(void *pBlock, NSizeType size) noexcept
{
	// A refusal looks like a failed realloc: null is returned and pBlock stays valid.
	return IsRefused(size) ? nullptr : realloc(pBlock, size);
}

void NHeapFree(void *pBlock) noexcept
{
	free(pBlock);
}

void NHeapBeginFailureExemption() noexcept
{
	++exemptionDepth;
}

void NHeapEndFailureExemption() noexcept
{
	--exemptionDepth;
}

void NTestSetAllocationLimit(NSizeType maxSize) noexcept
{
	allocationLimit = maxSize;
}

void NTestFailAllocationsAfter(NInt successes) noexcept
{
	successesLeft = successes < 0 ? noFailure : successes;
}

void NTestIncludeErrorRecords(NBool include) noexcept
{
	errorRecordsIncluded = include;
}

void NTestResetAllocationFailure(void) noexcept
{
	// exemptionDepth is left alone, since it belongs to the paired begin and end calls.
	errorRecordsIncluded = false;
	allocationLimit = SIZE_MAX;
	successesLeft = noFailure;
}
