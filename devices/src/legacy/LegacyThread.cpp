#include "legacy/LegacyThread.h"

#include "module/DevicesState.h"

#include <NCheck.h>
#include <NMemory.h>
#include <NObject.h>

#include <new>

struct LegacyDeferredFree
{
	HNObject hObject;
	void (*pFree)(HNObject);
	LegacyDeferredFree *pNext;
};

namespace
{

thread_local LegacyThread *currentThread = nullptr;

// In the order they were asked for.
void RunDeferredFrees(LegacyThread &thread) noexcept
{
	while (LegacyDeferredFree *pFree = thread.pDeferred)
	{
		thread.pDeferred = pFree->pNext;
		pFree->pFree(pFree->hObject);
		NFree(pFree);
	}
}

void *RunThread(void *pParam)
{
	LegacyThread *thread = static_cast<LegacyThread *>(pParam);
	currentThread = thread;
	return thread->pStart(thread->pParam);
}

}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept
{
	LegacyThreadDispose(thread);
	thread.pStart = pStart;
	thread.pParam = pParam;
	HNThread hThread = nullptr;
	const NResult result = NThreadCreate(RunThread, &thread, &hThread);
	__atomic_store_n(&thread.hThread, hThread, __ATOMIC_RELEASE);
	return result;
}

bool LegacyThreadIsCurrent(const LegacyThread &thread) noexcept
{
	return currentThread == &thread;
}

const void *LegacyThreadCurrentObject() noexcept
{
	return currentThread ? currentThread->pParam : nullptr;
}

bool LegacyThreadAwaitedHere() noexcept
{
	return currentThread && __atomic_load_n(&currentThread->awaitedUnderLock, __ATOMIC_ACQUIRE) != 0;
}

bool LegacyThreadDeferFree(HNObject hObject, void (*pFree)(HNObject)) noexcept
{
	if (!LegacyThreadAwaitedHere()) return false;
	void *pBlock = nullptr;
	if (N_FAILED(NAlloc(sizeof(LegacyDeferredFree), &pBlock)))
	{
		NErrorClear();
		return false;
	}
	LegacyDeferredFree **ppLast = &currentThread->pDeferred;
	while (*ppLast) ppLast = &(*ppLast)->pNext;
	*ppLast = new (pBlock) LegacyDeferredFree{hObject, pFree, nullptr};
	return true;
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
	const bool underLock = DevicesPluginLockHeldHere();
	if (underLock) __atomic_store_n(&thread.awaitedUnderLock, NTrue, __ATOMIC_RELEASE);
	const NResult joined = NThreadJoin(thread.hThread);
	if (underLock) __atomic_store_n(&thread.awaitedUnderLock, NFalse, __ATOMIC_RELEASE);
	// What the thread deferred is due whether or not the join worked: the
	// mark is down, so it defers nothing more, and a failed join is not
	// tried again by anyone who would run them.
	if (N_FAILED(joined))
	{
		const HNError hError = NErrorRelease();
		RunDeferredFrees(thread);
		NErrorSetAgain(hError);
		return joined;
	}
	RunDeferredFrees(thread);
	const HNThread hThread = thread.hThread;
	__atomic_store_n(&thread.hThread, nullptr, __ATOMIC_RELEASE);
	NObjectFree(hThread);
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
