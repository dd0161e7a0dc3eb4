/*
 * Wraps a ThreadHandle in a reference-typed core object and offers create, join and sleep.
 * Creation packs the caller's routine and parameter into a heap block, which the new thread
 * unpacks, runs and frees. Errno values from the handle layer become core errors carrying a
 * call-site text.
 */
#include "NThreads.h"
#include "NTypeDefinition.h"
#include <NCreateVerified.h>
#include "NMemory.h"
#include "files/SystemErrors.h"
#include "threads/ThreadHandle.h"

#include <errno.h>
#include <time.h>

namespace
{
	struct NThreadInstance
	{
		NObject header;
		ThreadHandle *pHandle;
	};

	// Lives on the heap because NThreadCreate can return before the new thread has read it.
	struct ThreadStart
	{
		NThreadStartProc pThreadStart;
		void *pParam;
	};

	NType threadTypeRecord;

	// Gives up the object's share of the handle without joining, so a thread still running carries
	// on.
	void ThreadDispose(HNObject hObject) noexcept
	{
		NThreadInstance *pInstance = reinterpret_cast<NThreadInstance *>(hObject);
		ThreadHandleClose(pInstance->pHandle);
		pInstance->pHandle = nullptr;
	}

	// Runs on the new thread.  It sets up no per-thread core state.
	void RunThreadStart(void *pArg) noexcept
	{
		ThreadStart *pStart = static_cast<ThreadStart *>(pArg);
		pStart->pThreadStart(pStart->pParam);
		NFree(pStart);
	}
}

HNType NThreadTypeOf(void) noexcept
{
	return NTypeDefine<NThreadInstance>(threadTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NThread",
		 .pSetSlots = [](NType &type) noexcept { type.pDispose = ThreadDispose; }});
}

NResult NThreadCreate(NThreadStartProc pThreadStart, void *pParam, HNThread *phThread) noexcept
{
	if (!pThreadStart)
	{
		// phThread has not been checked yet, so it is cleared only if given; a missing routine is
		// reported first even when both are NULL.
		if (phThread) *phThread = nullptr;
		return NSetErrorArgNull("pThreadStart");
	}
	N_CHECK_NULL(phThread);
	*phThread = nullptr;
	ThreadStart *pStart;
	N_CHECK(NAlloc(sizeof(ThreadStart), reinterpret_cast<void **>(&pStart)));
	pStart->pThreadStart = pThreadStart;
	pStart->pParam = pParam;
	NResult result = NCreateVerified(NThreadTypeOf(), phThread, [&](HNObject hObject) noexcept
	{
		int err = ThreadHandleStart(RunThreadStart, pStart, &reinterpret_cast<NThreadInstance *>(hObject)->pHandle);
		return err ? NSetErrorFromErrno(err, "   at CreateThread") : N_OK;
	});
	// After a success RunThreadStart frees the block, once the caller's routine has returned.
	if (N_FAILED(result)) NFree(pStart);
	return result;
}

NResult NThreadJoin(HNThread hThread) noexcept
{
	N_CHECK_TYPE(hThread, NThreadTypeOf);
	int err = ThreadHandleJoin(reinterpret_cast<NThreadInstance *>(hThread)->pHandle);
	return err ? NSetErrorFromErrno(err, "   at WaitForSingleObject") : N_OK;
}

NResult NThreadSleep(NInt milliseconds) noexcept
{
	if (milliseconds < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "milliseconds is less than zero", "milliseconds");
	struct timespec remaining = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
	// nanosleep stores the unslept time back into remaining, so a signal resumes the wait instead
	// of restarting it.
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
	{
	}
	return N_OK;
}
