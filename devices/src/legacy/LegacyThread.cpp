#include "legacy/LegacyThread.h"

#include "module/DevicesState.h"

#include <NCheck.h>
#include <NDevice.h>
#include <NMemory.h>
#include <NObject.h>

#include <condition_variable>
#include <mutex>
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

// One lock for every collection, and the news that one ended: collections
// are rare and short but for the join, which is made outside the lock.
// Never destroyed: a program may end while a stop waits.
std::mutex &CollectionsLock() noexcept
{
	static std::mutex *const lock = new std::mutex;
	return *lock;
}

std::condition_variable &CollectionEnded() noexcept
{
	static std::condition_variable *const ended = new std::condition_variable;
	return *ended;
}

// Whether the thread's lock waits should give way: the calling thread holds
// the plug-in lock, which the capture thread may be waiting for.
class AwaitedMark
{
public:
	AwaitedMark(LegacyThread &thread, bool underLock) noexcept : thread_(thread), underLock_(underLock)
	{
		if (underLock_) __atomic_store_n(&thread_.awaitedUnderLock, NTrue, __ATOMIC_RELEASE);
	}
	~AwaitedMark()
	{
		if (underLock_) __atomic_store_n(&thread_.awaitedUnderLock, NFalse, __ATOMIC_RELEASE);
	}
	AwaitedMark(const AwaitedMark &) = delete;
	AwaitedMark &operator=(const AwaitedMark &) = delete;

private:
	LegacyThread &thread_;
	const bool underLock_;
};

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
	void *const pResult = thread->pStart(thread->pParam);
	__atomic_store_n(&thread->ended, NTrue, __ATOMIC_RELEASE);
	return pResult;
}

// Waits while another party joins the thread; true when it is collected
// (false: that join failed, and the caller may try).  The holder of the
// plug-in lock, joining or waiting, marks the thread awaited and makes what
// it deferred once it has ended: the lock is what those frees need.
bool WaitForOtherCollector(LegacyThread &thread, std::unique_lock<std::mutex> &lock, bool underLock) noexcept
{
	{
		AwaitedMark awaited(thread, underLock);
		CollectionEnded().wait(lock, [&] { return !thread.collecting; });
	}
	if (underLock)
	{
		lock.unlock();
		RunDeferredFrees(thread);
		lock.lock();
	}
	return !__atomic_load_n(&thread.hThread, __ATOMIC_ACQUIRE);
}

void EndCollection(LegacyThread &thread, bool collected) noexcept
{
	{
		std::lock_guard<std::mutex> lock(CollectionsLock());
		thread.collecting = NFalse;
		if (collected)
		{
			__atomic_store_n(&thread.hThread, nullptr, __ATOMIC_RELEASE);
			__atomic_store_n(&thread.ended, NFalse, __ATOMIC_RELEASE);
			__atomic_store_n(&thread.begun, NFalse, __ATOMIC_RELEASE);
		}
	}
	CollectionEnded().notify_all();
}

}

bool LegacyThreadBegin(LegacyThread &thread) noexcept
{
	NBool expected = NFalse;
	return __atomic_compare_exchange_n(&thread.begun, &expected, NTrue, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void LegacyThreadAbandon(LegacyThread &thread) noexcept
{
	__atomic_store_n(&thread.begun, NFalse, __ATOMIC_RELEASE);
}

bool LegacyThreadOutlivedItsDevice(const LegacyThread &thread, HNDevice hDevice) noexcept
{
	if (!__atomic_load_n(&thread.ended, __ATOMIC_ACQUIRE)) return false;
	NBool available = NTrue;
	const bool gone = N_SUCCEEDED(NDeviceIsAvailable(hDevice, &available)) && !available;
	NErrorClear();
	return gone;
}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept
{
	LegacyThreadDispose(thread);
	thread.pStart = pStart;
	thread.pParam = pParam;
	__atomic_store_n(&thread.ended, NFalse, __ATOMIC_RELEASE);
	__atomic_store_n(&thread.begun, NTrue, __ATOMIC_RELEASE);
	HNThread hThread = nullptr;
	const NResult result = NThreadCreate(RunThread, &thread, &hThread);
	__atomic_store_n(&thread.hThread, hThread, __ATOMIC_RELEASE);
	if (N_FAILED(result)) LegacyThreadAbandon(thread);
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
	const bool underLock = DevicesPluginLockHeldHere();
	{
		std::unique_lock<std::mutex> lock(CollectionsLock());
		for (;;)
		{
			if (!__atomic_load_n(&thread.hThread, __ATOMIC_ACQUIRE)) return N_OK;
			if (!thread.collecting) break;
			if (WaitForOtherCollector(thread, lock, underLock)) return N_OK;
		}
		thread.collecting = NTrue;
	}
	NResult joined;
	{
		AwaitedMark awaited(thread, underLock);
		joined = NThreadJoin(thread.hThread);
	}
	// What the thread deferred is due whether or not the join worked: the
	// mark is down, so it defers nothing more, and a failed join is not
	// tried again by anyone who would run them.
	if (N_FAILED(joined))
	{
		const HNError hError = NErrorRelease();
		if (underLock) RunDeferredFrees(thread);
		EndCollection(thread, false);
		NErrorSetAgain(hError);
		return joined;
	}
	if (underLock) RunDeferredFrees(thread);
	NObjectFree(thread.hThread);
	const NResult result = thread.errorCode;
	const HNError hError = thread.hError;
	thread.errorCode = N_OK;
	thread.hError = nullptr;
	EndCollection(thread, true);
	if (N_SUCCEEDED(result)) return N_OK;
	NErrorSetAgain(hError);
	return result;
}

void LegacyThreadDispose(LegacyThread &thread) noexcept
{
	NObjectFree(thread.hError);
	thread.hError = nullptr;
	thread.errorCode = N_OK;
}
