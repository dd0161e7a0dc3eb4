/*
 * Defines the semaphore type derived from the wait object and passes creation and release to the
 * shared helpers.
 */
#include "threads/WaitObject.h"

namespace
{
	NWaitObjectType semaphoreTypeRecord;
}

HNType NSemaphoreTypeOf(void) noexcept
{
	return NWaitObjectDefineDerived<NSemaphoreTypeOf>(semaphoreTypeRecord, u"NSemaphore");
}

NResult NSemaphoreCreate(NInt initialCount, HNSemaphore *phSemaphore) noexcept
{
	N_CHECK_NULL(phSemaphore);
	// Tested after the NULL check because this branch writes through phSemaphore; a refused count
	// leaves NULL there. Zero is accepted.
	if (initialCount < 0)
	{
		*phSemaphore = nullptr;
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "initialCount is less than zero", "initialCount");
	}
	return NWaitObjectCreate(NSemaphoreTypeOf(), phSemaphore, "   at CreateSemaphoreW", [&](WaitHandle **ppHandle) noexcept
	{
		return WaitHandleCreateSemaphore(initialCount, ppHandle);
	});
}

NResult NSemaphoreRelease(HNSemaphore hSemaphore) noexcept
{
	return NWaitObjectChange(hSemaphore, NSemaphoreTypeOf(), "hSemaphore", "   at ReleaseSemaphore",
		WaitHandleReleaseSemaphore);
}
