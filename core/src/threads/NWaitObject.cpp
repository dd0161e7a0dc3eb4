/*
 * Supplies the base type for waitable objects: its slots hold the common wait and the closing of
 * the handle. The public wait checks the object, then dispatches through the pWait slot of the
 * object's own type. The unbounded wait is the same call with a time-out of -1.
 */
#include "threads/WaitObject.h"

namespace
{
	NWaitObjectType waitObjectTypeRecord;

	// The wait itself; every derived type's slot ends here.
	NResult WaitObjectWait(HNWaitObject hWaitObject, NInt timeOutMilliseconds, NBool *pResult) noexcept
	{
		N_CHECK_TYPE(hWaitObject, NWaitObjectTypeOf);
		if (timeOutMilliseconds < -1)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "timeOutMilliseconds is less than minus one", "timeOutMilliseconds");
		N_CHECK_NULL(pResult);
		WaitOutcome outcome;
		int err = WaitHandleWait(NWaitObjectHandleOf(hWaitObject), timeOutMilliseconds, &outcome);
		if (err) return NSetErrorFromErrno(err, "   at WaitForSingleObject");
		// An abandoned mutex comes back as a failure and *pResult stays unwritten; a wait that
		// merely runs out succeeds with NFalse.
		if (outcome == WaitOutcome::Abandoned) return NSetError(N_E_ABANDONED_MUTEX);
		*pResult = outcome == WaitOutcome::Signalled ? NTrue : NFalse;
		return N_OK;
	}

	void WaitObjectDispose(HNObject hObject) noexcept
	{
		NWaitObjectInstance *pInstance = reinterpret_cast<NWaitObjectInstance *>(hObject);
		WaitHandleClose(pInstance->pHandle);
		pInstance->pHandle = nullptr;
	}
}

HNType NWaitObjectTypeOf(void) noexcept
{
	return NTypeDefine<NWaitObjectInstance>(waitObjectTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NWaitObject",
		 .pSetSlots = [](NWaitObjectType &type) noexcept
		 {
			 // The dispose slot sits in the embedded base record, while pWait belongs to the wait
			 // object's extension of it.
			 type.base.pDispose = WaitObjectDispose;
			 type.pWait = WaitObjectWait;
		 }});
}

NResult NWaitObjectWaitForEx(HNWaitObject hWaitObject, NInt timeOutMilliseconds, NBool *pResult) noexcept
{
	// Must precede the cast below, which reads a pWait slot that only wait object types have.
	N_CHECK_TYPE(hWaitObject, NWaitObjectTypeOf);
	// Through the object's own type, so that a derived slot runs first.
	NWaitObjectType *pType = reinterpret_cast<NWaitObjectType *>(hWaitObject->hType);
	N_CHECK(pType->pWait(hWaitObject, timeOutMilliseconds, pResult));
	return N_OK;
}

NResult NWaitObjectWaitFor(HNWaitObject hWaitObject) noexcept
{
	NBool signalled;
	// The flag is required by the call but not handed on; callers learn of failures through the
	// result alone.
	N_CHECK(NWaitObjectWaitForEx(hWaitObject, -1, &signalled));
	return N_OK;
}
