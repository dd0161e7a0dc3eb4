#include <NThreads.h>
#include <NObject.h>
#include <NThreadLocal.h>
#include <KitTest.h>
#include <KitMessages.h>

#include "SystemFailureSupport.h"

#include <atomic>
#include <vector>

namespace
{

// Frees a handle at the end of a test.
struct Handle
{
	HNObject h = nullptr;
	~Handle() { NObjectFree(h); }
};

// Waits with a time-out and returns whether the object was signalled.
bool WaitSignalled(HNWaitObject hObject, NInt timeOutMilliseconds)
{
	NBool signalled = 7;
	EXPECT_EQ(NWaitObjectWaitForEx(hObject, timeOutMilliseconds, &signalled), N_OK);
	EXPECT_TRUE(signalled == NTrue || signalled == NFalse);
	return signalled == NTrue;
}

// A waiter thread: waits on an object, counts itself and reports on a
// semaphore.
struct Waiter
{
	HNWaitObject hWaitOn;
	HNSemaphore hDone;
	std::atomic<int> *pReleased;
};

void *WaitAndReport(void *pParam)
{
	Waiter *pWaiter = static_cast<Waiter *>(pParam);
	if (N_SUCCEEDED(NWaitObjectWaitFor(pWaiter->hWaitOn))) pWaiter->pReleased->fetch_add(1);
	NSemaphoreRelease(pWaiter->hDone);
	return nullptr;
}

// Starts count waiters on hWaitOn; joins and frees them on destruction.
class WaiterGroup
{
public:
	WaiterGroup(HNWaitObject hWaitOn, int count) : waiter_{hWaitOn, nullptr, &released_}
	{
		EXPECT_EQ(NSemaphoreCreate(0, &done_.h), N_OK);
		waiter_.hDone = done_.h;
		threads_.resize(count);
		for (Handle &thread : threads_) EXPECT_EQ(NThreadCreate(WaitAndReport, &waiter_, &thread.h), N_OK);
	}

	~WaiterGroup()
	{
		for (Handle &thread : threads_) EXPECT_EQ(NThreadJoin(thread.h), N_OK);
	}

	// Waits until one more waiter has reported.
	void AwaitOne() { EXPECT_EQ(NWaitObjectWaitFor(done_.h), N_OK); }
	// Whether another waiter reports within a short time.
	bool AnotherReports(NInt milliseconds) { return WaitSignalled(done_.h, milliseconds); }
	int Released() const { return released_.load(); }

private:
	std::atomic<int> released_{0};
	Handle done_;
	Waiter waiter_;
	std::vector<Handle> threads_;
};

TEST(SyncEvent, AutomaticResetReleasesOneWaiterPerSet)
{
	Handle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, &event.h), N_OK);
	{
		WaiterGroup waiters(event.h, 3);
		for (int set = 1; set <= 3; set++)
		{
			ASSERT_EQ(NSyncEventSet(event.h), N_OK);
			waiters.AwaitOne();
			EXPECT_EQ(waiters.Released(), set);
			if (set < 3)
			{
				EXPECT_FALSE(waiters.AnotherReports(50)) << "one set released two waiters";
			}
		}
	}
	// The last waiter took the signal with it.
	EXPECT_FALSE(WaitSignalled(event.h, 0));
}

TEST(SyncEvent, AutomaticResetClearsOnASuccessfulWait)
{
	Handle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NTrue, &event.h), N_OK);
	EXPECT_TRUE(WaitSignalled(event.h, 0));
	EXPECT_FALSE(WaitSignalled(event.h, 0));
	ASSERT_EQ(NSyncEventSet(event.h), N_OK);
	ASSERT_EQ(NSyncEventSet(event.h), N_OK);
	EXPECT_TRUE(WaitSignalled(event.h, -1));
	EXPECT_FALSE(WaitSignalled(event.h, 0));
}

TEST(SyncEvent, ManualResetReleasesAllWaitersUntilReset)
{
	Handle event;
	ASSERT_EQ(NSyncEventCreate(NTrue, NFalse, &event.h), N_OK);
	{
		WaiterGroup waiters(event.h, 4);
		ASSERT_EQ(NSyncEventSet(event.h), N_OK);
		for (int i = 0; i < 4; i++) waiters.AwaitOne();
		EXPECT_EQ(waiters.Released(), 4);
	}
	EXPECT_TRUE(WaitSignalled(event.h, 0));
	EXPECT_TRUE(WaitSignalled(event.h, 0));
	ASSERT_EQ(NSyncEventReset(event.h), N_OK);
	EXPECT_FALSE(WaitSignalled(event.h, 0));
}

TEST(Semaphore, Counts)
{
	Handle semaphore;
	ASSERT_EQ(NSemaphoreCreate(2, &semaphore.h), N_OK);
	EXPECT_TRUE(WaitSignalled(semaphore.h, 0));
	EXPECT_TRUE(WaitSignalled(semaphore.h, 0));
	EXPECT_FALSE(WaitSignalled(semaphore.h, 0));
	ASSERT_EQ(NSemaphoreRelease(semaphore.h), N_OK);
	ASSERT_EQ(NSemaphoreRelease(semaphore.h), N_OK);
	ASSERT_EQ(NSemaphoreRelease(semaphore.h), N_OK);
	for (int i = 0; i < 3; i++) EXPECT_TRUE(WaitSignalled(semaphore.h, 0));
	EXPECT_FALSE(WaitSignalled(semaphore.h, 0));

	Handle empty;
	ASSERT_EQ(NSemaphoreCreate(0, &empty.h), N_OK);
	EXPECT_FALSE(WaitSignalled(empty.h, 0));
	{
		WaiterGroup waiters(empty.h, 2);
		ASSERT_EQ(NSemaphoreRelease(empty.h), N_OK);
		waiters.AwaitOne();
		EXPECT_FALSE(waiters.AnotherReports(50));
		ASSERT_EQ(NSemaphoreRelease(empty.h), N_OK);
		waiters.AwaitOne();
		EXPECT_EQ(waiters.Released(), 2);
	}
}

TEST(Semaphore, RefusesCountsOutsideItsRange)
{
	HNSemaphore hSemaphore = reinterpret_cast<HNSemaphore>(&hSemaphore);
	EXPECT_EQ(NSemaphoreCreate(-1, &hSemaphore), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::InitialCountIsLessThanZero, "initialCount");
	EXPECT_EQ(hSemaphore, nullptr);
	EXPECT_EQ(NSemaphoreCreate(-1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhSemaphoreIsNull, "phSemaphore");

	Handle full;
	ASSERT_EQ(NSemaphoreCreate(N_INT32_MAX, &full.h), N_OK);
	EXPECT_LT(NSemaphoreRelease(full.h), 0);
	EXPECT_EQ(KitTest::ChainCallStack(), KitMessages::AtReleaseSemaphore);
	EXPECT_TRUE(WaitSignalled(full.h, 0));
	EXPECT_EQ(NSemaphoreRelease(full.h), N_OK);
}

void *SetAfterAPause(void *pParam)
{
	NThreadSleep(20);
	NSyncEventSet(static_cast<HNSyncEvent>(pParam));
	return nullptr;
}

TEST(WaitObject, TimeOuts)
{
	Handle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, &event.h), N_OK);
	// 0 only tests, a short time-out runs out, -1 waits as long as it takes.
	EXPECT_FALSE(WaitSignalled(event.h, 0));
	EXPECT_FALSE(WaitSignalled(event.h, 30));
	Handle setter;
	ASSERT_EQ(NThreadCreate(SetAfterAPause, event.h, &setter.h), N_OK);
	EXPECT_TRUE(WaitSignalled(event.h, -1));
	ASSERT_EQ(NThreadJoin(setter.h), N_OK);
	ASSERT_EQ(NSyncEventSet(event.h), N_OK);
	EXPECT_TRUE(WaitSignalled(event.h, 10000));

	NBool signalled = 7;
	ASSERT_EQ(NSyncEventSet(event.h), N_OK);
	EXPECT_EQ(NWaitObjectWaitForEx(event.h, -2, &signalled), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::TimeOutMillisecondsIsLessThanMinusOne,
		"timeOutMilliseconds");
	EXPECT_EQ(NWaitObjectWaitForEx(event.h, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
	EXPECT_EQ(signalled, 7);
	// Neither failed call consumed the signal.
	EXPECT_TRUE(WaitSignalled(event.h, 0));
}

// Takes the mutex and ends without releasing it.
void *TakeAndEnd(void *pParam)
{
	NWaitObjectWaitFor(static_cast<HNMutex>(pParam));
	return nullptr;
}

// Reports whether the mutex could be taken at once from another thread.
struct TryTake
{
	HNMutex hMutex;
	NInt timeOutMilliseconds;
	NBool taken;
};

void *TryTakeOnce(void *pParam)
{
	TryTake *pTry = static_cast<TryTake *>(pParam);
	NBool taken = NFalse;
	if (N_SUCCEEDED(NWaitObjectWaitForEx(pTry->hMutex, pTry->timeOutMilliseconds, &taken)) && taken) NMutexRelease(pTry->hMutex);
	pTry->taken = taken;
	return nullptr;
}

bool TakenByAnotherThread(HNMutex hMutex, NInt timeOutMilliseconds = 0)
{
	TryTake attempt{hMutex, timeOutMilliseconds, 7};
	Handle thread;
	EXPECT_EQ(NThreadCreate(TryTakeOnce, &attempt, &thread.h), N_OK);
	EXPECT_EQ(NThreadJoin(thread.h), N_OK);
	return attempt.taken == NTrue;
}

TEST(Mutex, AbandonedMutexPassesToTheWaiter)
{
	Handle mutex, owner;
	ASSERT_EQ(NMutexCreate(NFalse, &mutex.h), N_OK);
	ASSERT_EQ(NThreadCreate(TakeAndEnd, mutex.h, &owner.h), N_OK);
	ASSERT_EQ(NThreadJoin(owner.h), N_OK);

	NBool signalled = 7;
	EXPECT_EQ(NWaitObjectWaitForEx(mutex.h, -1, &signalled), N_E_ABANDONED_MUTEX);
	EXPECT_LAST_ERROR(N_E_ABANDONED_MUTEX, KitMessages::AbandonedMutex, nullptr);
	EXPECT_EQ(signalled, 7);
	// This thread owns it now, and it is sound again for everyone after.
	EXPECT_FALSE(TakenByAnotherThread(mutex.h));
	ASSERT_EQ(NMutexRelease(mutex.h), N_OK);
	EXPECT_TRUE(TakenByAnotherThread(mutex.h));
	EXPECT_TRUE(WaitSignalled(mutex.h, 0));
	ASSERT_EQ(NMutexRelease(mutex.h), N_OK);
}

TEST(Mutex, OwnerMayTakeItAgain)
{
	Handle mutex;
	ASSERT_EQ(NMutexCreate(NTrue, &mutex.h), N_OK);
	EXPECT_FALSE(TakenByAnotherThread(mutex.h, 20));
	EXPECT_TRUE(WaitSignalled(mutex.h, 0));
	ASSERT_EQ(NMutexRelease(mutex.h), N_OK);
	EXPECT_FALSE(TakenByAnotherThread(mutex.h));
	ASSERT_EQ(NMutexRelease(mutex.h), N_OK);
	EXPECT_TRUE(TakenByAnotherThread(mutex.h, -1));

	// Releasing a mutex this thread does not own is refused by the system.
	EXPECT_LT(NMutexRelease(mutex.h), 0);
	EXPECT_EQ(KitTest::ChainCallStack(), KitMessages::AtReleaseMutex);
}

TEST(Monitor, IsReentrantForItsOwner)
{
	struct Probe
	{
		NMonitor *pMonitor;
		NBool entered;
	};
	auto tryFromAnotherThread = [](NMonitor *pMonitor)
	{
		Probe probe{pMonitor, 7};
		Handle thread;
		EXPECT_EQ(NThreadCreate([](void *pParam) -> void *
		{
			Probe *pProbe = static_cast<Probe *>(pParam);
			pProbe->entered = NMonitorTryEnter(pProbe->pMonitor);
			if (pProbe->entered) NMonitorExit(pProbe->pMonitor);
			return nullptr;
		}, &probe, &thread.h), N_OK);
		EXPECT_EQ(NThreadJoin(thread.h), N_OK);
		return probe.entered != NFalse;
	};

	NMonitor monitor;
	NMonitorInit(&monitor);
	NMonitorEnter(&monitor);
	NMonitorEnter(&monitor);
	EXPECT_TRUE(NMonitorTryEnter(&monitor));
	EXPECT_FALSE(tryFromAnotherThread(&monitor));
	NMonitorExit(&monitor);
	NMonitorExit(&monitor);
	EXPECT_FALSE(tryFromAnotherThread(&monitor));
	NMonitorExit(&monitor);
	EXPECT_TRUE(tryFromAnotherThread(&monitor));
	NMonitorDispose(&monitor);
}

// A thread procedure that records that it ran.
void *CountRun(void *pParam)
{
	static_cast<std::atomic<int> *>(pParam)->fetch_add(1);
	return nullptr;
}

TEST(Thread, JoinCanBeRepeated)
{
	std::atomic<int> runs{0};
	Handle thread;
	ASSERT_EQ(NThreadCreate(CountRun, &runs, &thread.h), N_OK);
	EXPECT_EQ(NThreadJoin(thread.h), N_OK);
	EXPECT_EQ(runs.load(), 1);
	EXPECT_EQ(NThreadJoin(thread.h), N_OK);
	EXPECT_EQ(runs.load(), 1);
}

// What a thread leaves in thread-local slots (its error record among them) is
// destroyed before a join returns, so that clean-up after the join (core
// clean-up included) never races the ended thread.
TEST(Thread, JoinReturnsAfterTheThreadsValuesAreDestroyed)
{
	static std::atomic<bool> destroyed{false};
	destroyed = false;
	HNThreadLocal hSlot = nullptr;
	ASSERT_TRUE(NThreadLocalCreate([](void *) noexcept
	{
		// Slow, so that a join that does not wait for it returns first.
		NThreadSleep(100);
		destroyed = true;
	}, &hSlot));
	Handle thread;
	ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
	{
		NThreadLocalSetValue(static_cast<HNThreadLocal>(pParam), pParam);
		return nullptr;
	}, hSlot, &thread.h), N_OK);
	EXPECT_EQ(NThreadJoin(thread.h), N_OK);
	EXPECT_TRUE(destroyed.load());
	NThreadLocalFree(hSlot);
}

TEST(Thread, ManyThreadsJoinOneThread)
{
	Handle gate, target;
	ASSERT_EQ(NSyncEventCreate(NTrue, NFalse, &gate.h), N_OK);
	ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
	{
		NWaitObjectWaitFor(static_cast<HNSyncEvent>(pParam));
		return nullptr;
	}, gate.h, &target.h), N_OK);
	struct Joiners
	{
		HNThread hTarget;
		std::atomic<int> joined;
	} joiners{target.h, {0}};
	std::vector<Handle> threads(3);
	for (Handle &thread : threads)
	{
		ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
		{
			Joiners *pJoiners = static_cast<Joiners *>(pParam);
			if (N_SUCCEEDED(NThreadJoin(pJoiners->hTarget))) pJoiners->joined.fetch_add(1);
			return nullptr;
		}, &joiners, &thread.h), N_OK);
	}
	ASSERT_EQ(NSyncEventSet(gate.h), N_OK);
	for (Handle &thread : threads) ASSERT_EQ(NThreadJoin(thread.h), N_OK);
	EXPECT_EQ(joiners.joined.load(), 3);
}

TEST(Thread, FreeingTheObjectLeavesTheThreadRunning)
{
	Handle gate, done;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, &gate.h), N_OK);
	ASSERT_EQ(NSemaphoreCreate(0, &done.h), N_OK);
	Waiter waiter{gate.h, done.h, nullptr};
	std::atomic<int> released{0};
	waiter.pReleased = &released;
	HNThread hThread;
	ASSERT_EQ(NThreadCreate(WaitAndReport, &waiter, &hThread), N_OK);
	EXPECT_TRUE(NObjectFree(hThread));
	ASSERT_EQ(NSyncEventSet(gate.h), N_OK);
	ASSERT_EQ(NWaitObjectWaitFor(done.h), N_OK);
	EXPECT_EQ(released.load(), 1);
}

TEST(Thread, ArgumentChecks)
{
	HNThread hThread = reinterpret_cast<HNThread>(&hThread);
	EXPECT_EQ(NThreadCreate(nullptr, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PThreadStartIsNull, "pThreadStart");
	EXPECT_EQ(NThreadCreate(nullptr, nullptr, &hThread), N_E_ARGUMENT_NULL);
	EXPECT_EQ(hThread, nullptr);
	EXPECT_EQ(NThreadCreate(CountRun, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhThreadIsNull, "phThread");

	EXPECT_EQ(NThreadSleep(0), N_OK);
	EXPECT_EQ(NThreadSleep(-1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::MillisecondsIsLessThanZero, "milliseconds");
}

TEST(Thread, OutOfMemoryLeavesNothingBehind)
{
	std::atomic<int> runs{0};
	for (NInt successes = 0; successes < 4; successes++)
	{
		HNThread hThread = reinterpret_cast<HNThread>(&hThread);
		NResult result;
		{
			auto failure = KitTest::AllocationFailure::After(successes);
			result = NThreadCreate(CountRun, &runs, &hThread);
		}
		if (N_SUCCEEDED(result))
		{
			EXPECT_EQ(NThreadJoin(hThread), N_OK);
			NObjectFree(hThread);
			break;
		}
		EXPECT_EQ(result, N_E_OUT_OF_MEMORY) << successes;
		EXPECT_EQ(hThread, nullptr);
	}
	EXPECT_EQ(runs.load(), 1);
}

TEST(WaitObject, HandlesOfAnotherTypeAreRefused)
{
	Handle thread, event, semaphore, mutex;
	std::atomic<int> runs{0};
	ASSERT_EQ(NThreadCreate(CountRun, &runs, &thread.h), N_OK);
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, &event.h), N_OK);
	ASSERT_EQ(NSemaphoreCreate(0, &semaphore.h), N_OK);
	ASSERT_EQ(NMutexCreate(NFalse, &mutex.h), N_OK);

	// A thread is no wait object.
	EXPECT_EQ(NWaitObjectWaitFor(thread.h), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HWaitObjectTypeIsNotExpected, "hWaitObject");
	EXPECT_EQ(NWaitObjectWaitFor(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::HWaitObjectIsNull, "hWaitObject");
	EXPECT_EQ(NThreadJoin(event.h), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HThreadTypeIsNotExpected, "hThread");
	EXPECT_EQ(NThreadJoin(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::HThreadIsNull, "hThread");

	const struct
	{
		NResult (*operation)(HNObject);
		HNObject hWrong;
		const char *nullMessage;
		const char *typeMessage;
		const char *param;
	} cases[] = {
		{NSyncEventSet, semaphore.h, KitMessages::HSyncEventIsNull, KitMessages::HSyncEventTypeIsNotExpected, "hSyncEvent"},
		{NSyncEventReset, mutex.h, KitMessages::HSyncEventIsNull, KitMessages::HSyncEventTypeIsNotExpected, "hSyncEvent"},
		{NSemaphoreRelease, event.h, KitMessages::HSemaphoreIsNull, KitMessages::HSemaphoreTypeIsNotExpected, "hSemaphore"},
		{NMutexRelease, thread.h, KitMessages::HMutexIsNull, KitMessages::HMutexTypeIsNotExpected, "hMutex"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(c.operation(nullptr), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, c.nullMessage, c.param);
		EXPECT_EQ(c.operation(c.hWrong), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, c.typeMessage, c.param);
	}

	EXPECT_EQ(NSyncEventCreate(NFalse, NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhSyncEventIsNull, "phSyncEvent");
	EXPECT_EQ(NMutexCreate(NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhMutexIsNull, "phMutex");
	EXPECT_EQ(NThreadJoin(thread.h), N_OK);
}

TEST(WaitObject, TypesDeriveFromWaitObject)
{
	for (HNType hType : {NSyncEventTypeOf(), NSemaphoreTypeOf(), NMutexTypeOf()})
	{
		NBool derived = NFalse;
		ASSERT_EQ(NTypeIsSubclassOf(hType, NWaitObjectTypeOf(), &derived), N_OK);
		EXPECT_TRUE(derived);
	}
	NBool derived = NTrue;
	ASSERT_EQ(NTypeIsSubclassOf(NThreadTypeOf(), NWaitObjectTypeOf(), &derived), N_OK);
	EXPECT_FALSE(derived);
}

}
