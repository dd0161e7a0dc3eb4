/*
 * Defines the mutex type derived from the wait object and passes creation and release to the
 * shared wait object helpers, which receive the handle operation to run.
 */
#include "threads/WaitObject.h"

namespace
{
	NWaitObjectType mutexTypeRecord;
}

HNType NMutexTypeOf(void) noexcept
{
	return NWaitObjectDefineDerived<NMutexTypeOf>(mutexTypeRecord, u"NMutex");
}

NResult NMutexCreate(NBool initialOwner, HNMutex *phMutex) noexcept
{
	N_CHECK_NULL(phMutex);
	return NWaitObjectCreate(NMutexTypeOf(), phMutex, "   at CreateMutexW", [&](WaitHandle **ppHandle) noexcept
	{
		return WaitHandleCreateMutex(initialOwner != 0, ppHandle);
	});
}

NResult NMutexRelease(HNMutex hMutex) noexcept
{
	return NWaitObjectChange(hMutex, NMutexTypeOf(), "hMutex", "   at ReleaseMutex", WaitHandleReleaseMutex);
}
