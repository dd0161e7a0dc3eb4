/*
 * Defines the event type derived from the wait object; creation, setting and resetting go through
 * the shared helpers, which receive the handle operation to run.
 */
#include "threads/WaitObject.h"

namespace
{
	NWaitObjectType syncEventTypeRecord;
}

HNType NSyncEventTypeOf(void) noexcept
{
	return NWaitObjectDefineDerived<NSyncEventTypeOf>(syncEventTypeRecord, u"NSyncEvent");
}

NResult NSyncEventCreate(NBool manualReset, NBool initialState, HNSyncEvent *phSyncEvent) noexcept
{
	N_CHECK_NULL(phSyncEvent);
	return NWaitObjectCreate(NSyncEventTypeOf(), phSyncEvent, "   at CreateEventW", [&](WaitHandle **ppHandle) noexcept
	{
		// Any nonzero NBool counts as true here, so values other than NTrue give the same event.
		return WaitHandleCreateEvent(manualReset != 0, initialState != 0, ppHandle);
	});
}

NResult NSyncEventSet(HNSyncEvent hSyncEvent) noexcept
{
	return NWaitObjectChange(hSyncEvent, NSyncEventTypeOf(), "hSyncEvent", "   at SetEvent", WaitHandleSetEvent);
}

NResult NSyncEventReset(HNSyncEvent hSyncEvent) noexcept
{
	return NWaitObjectChange(hSyncEvent, NSyncEventTypeOf(), "hSyncEvent", "   at ResetEvent", WaitHandleResetEvent);
}
