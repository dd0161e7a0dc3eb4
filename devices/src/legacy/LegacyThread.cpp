#include "legacy/LegacyThread.h"

#include <NCheck.h>
#include <NObject.h>

namespace
{

thread_local const LegacyThread *currentThread = nullptr;

void *RunThread(void *pParam)
{
	const LegacyThread *thread = static_cast<const LegacyThread *>(pParam);
	currentThread = thread;
	return thread->pStart(thread->pParam);
}

}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept
{
	LegacyThreadDispose(thread);
	thread.pStart = pStart;
	thread.pParam = pParam;
	return NThreadCreate(RunThread, &thread, &thread.hThread);
}

bool LegacyThreadIsCurrent(const LegacyThread &thread) noexcept
{
	return currentThread == &thread;
}

const void *LegacyThreadCurrentObject() noexcept
{
	return currentThread ? currentThread->pParam : nullptr;
}

void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept
{
	if (N_SUCCEEDED(result)) return;
	thread.errorCode = result;
	thread.hError = NErrorRelease();
}

NResult LegacyThreadCollect(LegacyThread &thread) noexcept
{
	// Asked first: the starting thread may not have stored the handle yet.
	if (LegacyThreadIsCurrent(thread))
		return NSetError(N_E_INVALID_OPERATION,
			"A capture thread cannot wait for itself to end: stop the capture from another thread");
	if (!thread.hThread) return N_OK;
	N_CHECK(NThreadJoin(thread.hThread));
	NObjectFree(thread.hThread);
	thread.hThread = nullptr;
	const NResult result = thread.errorCode;
	thread.errorCode = N_OK;
	if (N_SUCCEEDED(result)) return N_OK;
	NErrorSetAgain(thread.hError);
	thread.hError = nullptr;
	return result;
}

void LegacyThreadDispose(LegacyThread &thread) noexcept
{
	NObjectFree(thread.hError);
	thread.hError = nullptr;
	thread.errorCode = N_OK;
}
