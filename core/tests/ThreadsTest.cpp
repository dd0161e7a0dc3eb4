/*
 * Tests events, semaphores, mutexes, monitors and threads, through real threads that block on them
 * and report back. Thread procedures take one pointer to a structure on the test's stack, so a
 * test must join its threads, or wait for their report, before that structure goes out of scope.
 * Results are often preset to a value the call would not produce, which shows whether the call
 * wrote them. Short time-outs serve to show that something does not happen; what must happen is
 * awaited without limit or with a generous one.
 */
#include <NThreads.h>
#include <NObject.h>
#include <NThreadLocal.h>
#include <KitTest.h>
#include <KitMessages.h>
#include <KitOwned.h>

#include "SystemFailureSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace ThreadsCases
{

namespace
{

// Waits with a time-out and returns whether the object was signalled.
bool WaitSignalled(HNWaitObject hObject, NInt timeOutMilliseconds)
{
	// 7 is neither NTrue nor NFalse, so the check below fails if a successful wait leaves the
	// result unwritten.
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

// Counts itself before it releases hDone, so that whoever has waited on hDone finds this waiter
// already in the count. A waiter whose wait fails still reports but is not counted, which turns
// the failure into a wrong count instead of a test that hangs.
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
	// All the threads share the one waiter_, so hDone has to be filled in before the first of them
	// starts. waiter_ also keeps the address of released_, which ties it to this very object.
	WaiterGroup(HNWaitObject hWaitOn, int count) : waiter_{hWaitOn, nullptr, &released_}
	{
		EXPECT_EQ(NSemaphoreCreate(0, done_.out()), N_OK);
		waiter_.hDone = done_.get();
		threads_.resize(count);
		for (KitTest::OwnedHandle &thread : threads_) EXPECT_EQ(NThreadCreate(WaitAndReport, &waiter_, thread.out()), N_OK);
	}

	// Each join blocks until that waiter's wait has returned, so a test must signal often enough
	// for the whole group before it leaves the scope. Three waiters on an automatic event need
	// three sets. The members are destroyed only after this body, so done_ and waiter_ outlive the
	// threads that use them.
	~WaiterGroup()
	{
		for (KitTest::OwnedHandle &thread : threads_) EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
	}

	// Waits until one more waiter has reported.
	void AwaitOne() { EXPECT_EQ(NWaitObjectWaitFor(done_.get()), N_OK); }
	// Whether another waiter reports within a short time.
	bool AnotherReports(NInt milliseconds) { return WaitSignalled(done_.get(), milliseconds); }
	int Released() const { return released_.load(); }

private:
	std::atomic<int> released_{0};
	KitTest::OwnedHandle done_;
	Waiter waiter_;
	std::vector<KitTest::OwnedHandle> threads_;
};

TEST(SyncEvent, AutomaticResetReleasesOneWaiterPerSet)
{
	KitTest::OwnedHandle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, event.out()), N_OK);
	{
		WaiterGroup waiters(event.get(), 3);
		for (int set = 1; set <= 3; set++)
		{
			// The sets are given one at a time because an automatic event does not count them: two
			// sets in a row, before a waiter took the first, would release just one thread.
			ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
			waiters.AwaitOne();
			EXPECT_EQ(waiters.Released(), set);
			// After the third set no waiter is left that could report, so the check would only
			// cost time.
			if (set < 3)
			{
				EXPECT_FALSE(waiters.AnotherReports(50)) << "one set released two waiters";
			}
		}
	}
	// The last waiter took the signal with it.
	EXPECT_FALSE(WaitSignalled(event.get(), 0));
}

TEST(SyncEvent, AutomaticResetClearsOnASuccessfulWait)
{
	KitTest::OwnedHandle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NTrue, event.out()), N_OK);
	EXPECT_TRUE(WaitSignalled(event.get(), 0));
	EXPECT_FALSE(WaitSignalled(event.get(), 0));
	// Two sets leave a single signal: the unlimited wait takes it and the test after that finds
	// none.
	ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
	ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
	EXPECT_TRUE(WaitSignalled(event.get(), -1));
	EXPECT_FALSE(WaitSignalled(event.get(), 0));
}

TEST(SyncEvent, ManualResetReleasesAllWaitersUntilReset)
{
	KitTest::OwnedHandle event;
	ASSERT_EQ(NSyncEventCreate(NTrue, NFalse, event.out()), N_OK);
	{
		WaiterGroup waiters(event.get(), 4);
		// One set lets all four through, and the event stays set afterwards, so both waits after
		// the group succeed until the reset.
		ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
		for (int i = 0; i < 4; i++) waiters.AwaitOne();
		EXPECT_EQ(waiters.Released(), 4);
	}
	EXPECT_TRUE(WaitSignalled(event.get(), 0));
	EXPECT_TRUE(WaitSignalled(event.get(), 0));
	ASSERT_EQ(NSyncEventReset(event.get()), N_OK);
	EXPECT_FALSE(WaitSignalled(event.get(), 0));
}

TEST(Semaphore, Counts)
{
	KitTest::OwnedHandle semaphore;
	ASSERT_EQ(NSemaphoreCreate(2, semaphore.out()), N_OK);
	EXPECT_TRUE(WaitSignalled(semaphore.get(), 0));
	EXPECT_TRUE(WaitSignalled(semaphore.get(), 0));
	EXPECT_FALSE(WaitSignalled(semaphore.get(), 0));
	// The initial count is no upper limit: three releases on a semaphore created with 2 bring it
	// from 0 to 3, and three waits then succeed before the fourth fails.
	ASSERT_EQ(NSemaphoreRelease(semaphore.get()), N_OK);
	ASSERT_EQ(NSemaphoreRelease(semaphore.get()), N_OK);
	ASSERT_EQ(NSemaphoreRelease(semaphore.get()), N_OK);
	for (int i = 0; i < 3; i++) EXPECT_TRUE(WaitSignalled(semaphore.get(), 0));
	EXPECT_FALSE(WaitSignalled(semaphore.get(), 0));

	KitTest::OwnedHandle empty;
	ASSERT_EQ(NSemaphoreCreate(0, empty.out()), N_OK);
	EXPECT_FALSE(WaitSignalled(empty.get(), 0));
	{
		WaiterGroup waiters(empty.get(), 2);
		ASSERT_EQ(NSemaphoreRelease(empty.get()), N_OK);
		waiters.AwaitOne();
		// One release admits one of the two waiters; the other stays blocked until the second
		// release, without which the group could not be joined.
		EXPECT_FALSE(waiters.AnotherReports(50));
		ASSERT_EQ(NSemaphoreRelease(empty.get()), N_OK);
		waiters.AwaitOne();
		EXPECT_EQ(waiters.Released(), 2);
	}
}

TEST(Semaphore, RefusesCountsOutsideItsRange)
{
	// Starts as some non-null address, so that the null found below shows that the failed call
	// cleared the handle.
	HNSemaphore hSemaphore = reinterpret_cast<HNSemaphore>(&hSemaphore);
	EXPECT_EQ(NSemaphoreCreate(-1, &hSemaphore), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::InitialCountIsLessThanZero, "initialCount");
	EXPECT_EQ(hSemaphore, nullptr);
	// With both arguments wrong, the null pointer is reported and not the count.
	EXPECT_EQ(NSemaphoreCreate(-1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PhSemaphoreIsNull, "phSemaphore");

	KitTest::OwnedHandle full;
	// The count starts at its maximum, so one more release must fail. It leaves the semaphore
	// usable: a wait lowers the count by one, and then a release fits again.
	ASSERT_EQ(NSemaphoreCreate(N_INT32_MAX, full.out()), N_OK);
	EXPECT_LT(NSemaphoreRelease(full.get()), 0);
	EXPECT_EQ(KitTest::ChainCallStack(), KitMessages::AtReleaseSemaphore);
	EXPECT_TRUE(WaitSignalled(full.get(), 0));
	EXPECT_EQ(NSemaphoreRelease(full.get()), N_OK);
}

void *SetAfterAPause(void *pParam)
{
	// The pause makes it likely that the other thread is already waiting when the set comes. The
	// outcome does not depend on it, because the event keeps its signal until a wait takes it.
	NThreadSleep(20);
	NSyncEventSet(static_cast<HNSyncEvent>(pParam));
	return nullptr;
}

TEST(WaitObject, TimeOuts)
{
	KitTest::OwnedHandle event;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, event.out()), N_OK);
	// 0 only tests, a short time-out runs out, -1 waits as long as it takes.
	EXPECT_FALSE(WaitSignalled(event.get(), 0));
	EXPECT_FALSE(WaitSignalled(event.get(), 30));
	KitTest::OwnedHandle setter;
	ASSERT_EQ(NThreadCreate(SetAfterAPause, event.get(), setter.out()), N_OK);
	EXPECT_TRUE(WaitSignalled(event.get(), -1));
	ASSERT_EQ(NThreadJoin(setter.get()), N_OK);
	ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
	// The event is already set, so this returns without using up its ten seconds.
	EXPECT_TRUE(WaitSignalled(event.get(), 10000));

	NBool signalled = 7;
	// Gives the two refused calls a signal they could wrongly consume; the last wait of the test
	// finds it still there.
	ASSERT_EQ(NSyncEventSet(event.get()), N_OK);
	EXPECT_EQ(NWaitObjectWaitForEx(event.get(), -2, &signalled), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::TimeOutMillisecondsIsLessThanMinusOne,
		"timeOutMilliseconds");
	EXPECT_EQ(NWaitObjectWaitForEx(event.get(), 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
	EXPECT_EQ(signalled, 7);
	// Neither failed call consumed the signal.
	EXPECT_TRUE(WaitSignalled(event.get(), 0));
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

// Gives back a mutex it took, on the same thread, because a mutex belongs to the thread that took
// it. A probe therefore leaves the mutex as it found it.
void *TryTakeOnce(void *pParam)
{
	TryTake *pTry = static_cast<TryTake *>(pParam);
	NBool taken = NFalse;
	if (N_SUCCEEDED(NWaitObjectWaitForEx(pTry->hMutex, pTry->timeOutMilliseconds, &taken)) && taken) NMutexRelease(pTry->hMutex);
	pTry->taken = taken;
	return nullptr;
}

// Probes from a new thread because the calling thread may itself own the mutex, and an owner's
// wait succeeds at once. The join must come before the return, since the thread writes into
// attempt on this stack.
bool TakenByAnotherThread(HNMutex hMutex, NInt timeOutMilliseconds = 0)
{
	TryTake attempt{hMutex, timeOutMilliseconds, 7};
	KitTest::OwnedHandle thread;
	EXPECT_EQ(NThreadCreate(TryTakeOnce, &attempt, thread.out()), N_OK);
	EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
	return attempt.taken == NTrue;
}

TEST(Mutex, AbandonedMutexPassesToTheWaiter)
{
	KitTest::OwnedHandle mutex, owner;
	ASSERT_EQ(NMutexCreate(NFalse, mutex.out()), N_OK);
	ASSERT_EQ(NThreadCreate(TakeAndEnd, mutex.get(), owner.out()), N_OK);
	// The join makes sure that the owner has ended while holding the mutex. Without it, the wait
	// below could come first and take a free mutex with no error.
	ASSERT_EQ(NThreadJoin(owner.get()), N_OK);

	NBool signalled = 7;
	// The wait returns an error and leaves signalled alone, yet it hands over ownership. A caller
	// that sees this code must therefore still release the mutex, as is done below.
	EXPECT_EQ(NWaitObjectWaitForEx(mutex.get(), -1, &signalled), N_E_ABANDONED_MUTEX);
	EXPECT_LAST_ERROR(N_E_ABANDONED_MUTEX, KitMessages::AbandonedMutex, nullptr);
	EXPECT_EQ(signalled, 7);
	// This thread owns it now, and it is sound again for everyone after.
	EXPECT_FALSE(TakenByAnotherThread(mutex.get()));
	ASSERT_EQ(NMutexRelease(mutex.get()), N_OK);
	EXPECT_TRUE(TakenByAnotherThread(mutex.get()));
	// An ordinary wait now reports success, so the abandoned state was told to one waiter only.
	EXPECT_TRUE(WaitSignalled(mutex.get(), 0));
	ASSERT_EQ(NMutexRelease(mutex.get()), N_OK);
}

TEST(Mutex, OwnerMayTakeItAgain)
{
	KitTest::OwnedHandle mutex;
	ASSERT_EQ(NMutexCreate(NTrue, mutex.out()), N_OK);
	EXPECT_FALSE(TakenByAnotherThread(mutex.get(), 20));
	// The mutex was created as owned, so this wait is the second hold and two releases are needed.
	// After the first release the other thread is still refused; after the second it gets in.
	EXPECT_TRUE(WaitSignalled(mutex.get(), 0));
	ASSERT_EQ(NMutexRelease(mutex.get()), N_OK);
	EXPECT_FALSE(TakenByAnotherThread(mutex.get()));
	ASSERT_EQ(NMutexRelease(mutex.get()), N_OK);
	EXPECT_TRUE(TakenByAnotherThread(mutex.get(), -1));

	// Releasing a mutex this thread does not own is refused by the system.
	EXPECT_LT(NMutexRelease(mutex.get()), 0);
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
		// The preset 7 would count as entered, so a thread that never wrote its answer makes the
		// expected refusals fail.
		Probe probe{pMonitor, 7};
		KitTest::OwnedHandle thread;
		EXPECT_EQ(NThreadCreate([](void *pParam) -> void *
		{
			Probe *pProbe = static_cast<Probe *>(pParam);
			pProbe->entered = NMonitorTryEnter(pProbe->pMonitor);
			// Leaves on the thread that entered, as the monitor is held by a thread and this one
			// is about to end.
			if (pProbe->entered) NMonitorExit(pProbe->pMonitor);
			return nullptr;
		}, &probe, thread.out()), N_OK);
		EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
		return probe.entered != NFalse;
	};

	NMonitor monitor;
	NMonitorInit(&monitor);
	NMonitorEnter(&monitor);
	NMonitorEnter(&monitor);
	// A successful try counts as an entry as well. That makes three, so after two exits the other
	// thread is still refused and only the third lets it in.
	EXPECT_TRUE(NMonitorTryEnter(&monitor));
	EXPECT_FALSE(tryFromAnotherThread(&monitor));
	NMonitorExit(&monitor);
	NMonitorExit(&monitor);
	EXPECT_FALSE(tryFromAnotherThread(&monitor));
	NMonitorExit(&monitor);
	EXPECT_TRUE(tryFromAnotherThread(&monitor));
	NMonitorDispose(&monitor);
}

// A bounded wait enters as soon as the owner lets go, and gives up while it
// does not; its owner enters again at once.
TEST(Monitor, ABoundedWaitEntersWhenLetGoAndGivesUpOtherwise)
{
	NMonitor monitor;
	NMonitorInit(&monitor);
	NMonitorEnter(&monitor);
	EXPECT_TRUE(NMonitorTryEnterFor(&monitor, 1000));
	// Undoes only the bounded entry. The monitor is still held once, which is what makes the next
	// thread's wait run out.
	NMonitorExit(&monitor);
	// -1 stands for no answer yet, so that 0 can only mean that the wait gave up.
	std::atomic<int> outcome{-1};
	std::thread waiter([&] {
		outcome = NMonitorTryEnterFor(&monitor, 1000) ? 1 : 0;
	});
	waiter.join();
	EXPECT_EQ(outcome, 0) << "held by another thread all the while";
	std::atomic<bool> waiting{false};
	std::thread queued([&] {
		// This is set before the wait begins, so the monitor may be let go before this thread has
		// queued for it. The test holds either way: the thread then enters at once.
		waiting = true;
		outcome = NMonitorTryEnterFor(&monitor, 60 * 1000 * 1000) ? 1 : 0;
		if (outcome == 1) NMonitorExit(&monitor);
	});
	while (!waiting) std::this_thread::yield();
	NMonitorExit(&monitor);
	// The thread still uses the monitor until it has exited it, so the join has to come before the
	// monitor is disposed of.
	queued.join();
	EXPECT_EQ(outcome, 1) << "entered once let go";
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
	KitTest::OwnedHandle thread;
	ASSERT_EQ(NThreadCreate(CountRun, &runs, thread.out()), N_OK);
	EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
	EXPECT_EQ(runs.load(), 1);
	// A second join succeeds at once and does not run the procedure again.
	EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
	EXPECT_EQ(runs.load(), 1);
}

// What a thread leaves in thread-local slots (its error record among them) is
// destroyed before a join returns, so that clean-up after the join (core
// clean-up included) never races the ended thread.
TEST(Thread, JoinReturnsAfterTheThreadsValuesAreDestroyed)
{
	// The destructor is passed as a plain function pointer and cannot capture, so the flag is
	// static. It is cleared by hand because a static keeps its value if the test runs again in the
	// same process.
	static std::atomic<bool> destroyed{false};
	destroyed = false;
	HNThreadLocal hSlot = nullptr;
	ASSERT_TRUE(NThreadLocalCreate([](void *) noexcept
	{
		// Slow, so that a join that does not wait for it returns first.
		NThreadSleep(100);
		destroyed = true;
	}, &hSlot));
	KitTest::OwnedHandle thread;
	ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
	{
		// The slot's own handle serves as a handy non-null value, so that there is something to
		// destroy.
		NThreadLocalSetValue(static_cast<HNThreadLocal>(pParam), pParam);
		return nullptr;
	}, hSlot, thread.out()), N_OK);
	EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
	EXPECT_TRUE(destroyed.load());
	NThreadLocalFree(hSlot);
}

TEST(Thread, ManyThreadsJoinOneThread)
{
	KitTest::OwnedHandle gate, target;
	ASSERT_EQ(NSyncEventCreate(NTrue, NFalse, gate.out()), N_OK);
	ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
	{
		// Holds the target at the gate, so that it is still running while the joiners are started.
		NWaitObjectWaitFor(static_cast<HNSyncEvent>(pParam));
		return nullptr;
	}, gate.get(), target.out()), N_OK);
	// Shared by the joining threads, and kept valid by joining all of them before the test
	// returns.
	struct Joiners
	{
		HNThread hTarget;
		std::atomic<int> joined;
	} joiners{target.get(), {0}};
	std::vector<KitTest::OwnedHandle> threads(3);
	for (KitTest::OwnedHandle &thread : threads)
	{
		ASSERT_EQ(NThreadCreate([](void *pParam) -> void *
		{
			Joiners *pJoiners = static_cast<Joiners *>(pParam);
			if (N_SUCCEEDED(NThreadJoin(pJoiners->hTarget))) pJoiners->joined.fetch_add(1);
			return nullptr;
		}, &joiners, thread.out()), N_OK);
	}
	// Some joiners may not have reached their join by now. That is harmless, since joining a
	// thread that has already ended succeeds too.
	ASSERT_EQ(NSyncEventSet(gate.get()), N_OK);
	for (KitTest::OwnedHandle &thread : threads) ASSERT_EQ(NThreadJoin(thread.get()), N_OK);
	EXPECT_EQ(joiners.joined.load(), 3);
}

TEST(Thread, FreeingTheObjectLeavesTheThreadRunning)
{
	KitTest::OwnedHandle gate, done;
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, gate.out()), N_OK);
	ASSERT_EQ(NSemaphoreCreate(0, done.out()), N_OK);
	Waiter waiter{gate.get(), done.get(), nullptr};
	std::atomic<int> released{0};
	waiter.pReleased = &released;
	HNThread hThread;
	ASSERT_EQ(NThreadCreate(WaitAndReport, &waiter, &hThread), N_OK);
	// With the handle gone the thread can no longer be joined, so its report on done is what shows
	// that it went on running.
	EXPECT_TRUE(NObjectFree(hThread));
	ASSERT_EQ(NSyncEventSet(gate.get()), N_OK);
	ASSERT_EQ(NWaitObjectWaitFor(done.get()), N_OK);
	EXPECT_EQ(released.load(), 1);
}

TEST(Thread, ArgumentChecks)
{
	HNThread hThread = reinterpret_cast<HNThread>(&hThread);
	// With everything null the procedure is reported first; the missing output is reported only
	// once the procedure is valid.
	EXPECT_EQ(NThreadCreate(nullptr, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PThreadStartIsNull, "pThreadStart");
	EXPECT_EQ(NThreadCreate(nullptr, nullptr, &hThread), N_E_ARGUMENT_NULL);
	// The output is cleared even though another argument was refused.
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
	// Each round asks for the failure one step later, until a creation gets through. Every round
	// before that must report the lack of memory and hand out no thread.
	for (NInt successes = 0; successes < 4; successes++)
	{
		HNThread hThread = reinterpret_cast<HNThread>(&hThread);
		NResult result;
		{
			// The inner scope limits the failure to the creation, so that the join and the checks
			// below run without it.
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
	// Exactly one run is expected: 0 would mean that no round succeeded, and more than 1 that a
	// failed creation had started its thread all the same.
	EXPECT_EQ(runs.load(), 1);
}

TEST(WaitObject, HandlesOfAnotherTypeAreRefused)
{
	KitTest::OwnedHandle thread, event, semaphore, mutex;
	std::atomic<int> runs{0};
	ASSERT_EQ(NThreadCreate(CountRun, &runs, thread.out()), N_OK);
	ASSERT_EQ(NSyncEventCreate(NFalse, NFalse, event.out()), N_OK);
	ASSERT_EQ(NSemaphoreCreate(0, semaphore.out()), N_OK);
	ASSERT_EQ(NMutexCreate(NFalse, mutex.out()), N_OK);

	// A thread is no wait object.
	EXPECT_EQ(NWaitObjectWaitFor(thread.get()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HWaitObjectTypeIsNotExpected, "hWaitObject");
	EXPECT_EQ(NWaitObjectWaitFor(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::HWaitObjectIsNull, "hWaitObject");
	EXPECT_EQ(NThreadJoin(event.get()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::HThreadTypeIsNotExpected, "hThread");
	EXPECT_EQ(NThreadJoin(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::HThreadIsNull, "hThread");

	// Each row pairs an operation with a live object of another type, so that the refusal must
	// come from a type check and not from a null check.
	const struct
	{
		NResult (*operation)(HNObject);
		HNObject hWrong;
		const char *nullMessage;
		const char *typeMessage;
		const char *param;
	} cases[] = {
		{NSyncEventSet, semaphore.get(), KitMessages::HSyncEventIsNull, KitMessages::HSyncEventTypeIsNotExpected, "hSyncEvent"},
		{NSyncEventReset, mutex.get(), KitMessages::HSyncEventIsNull, KitMessages::HSyncEventTypeIsNotExpected, "hSyncEvent"},
		{NSemaphoreRelease, event.get(), KitMessages::HSemaphoreIsNull, KitMessages::HSemaphoreTypeIsNotExpected, "hSemaphore"},
		{NMutexRelease, thread.get(), KitMessages::HMutexIsNull, KitMessages::HMutexTypeIsNotExpected, "hMutex"},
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
	// Freeing a thread object does not stop its thread, so this join keeps runs alive until the
	// thread has finished with it.
	EXPECT_EQ(NThreadJoin(thread.get()), N_OK);
}

TEST(WaitObject, TypesDeriveFromWaitObject)
{
	for (HNType hType : {NSyncEventTypeOf(), NSemaphoreTypeOf(), NMutexTypeOf()})
	{
		// Preset to the opposite of what is expected, here and for the thread type below, so that
		// a call that writes nothing fails the test.
		NBool derived = NFalse;
		ASSERT_EQ(NTypeIsSubclassOf(hType, NWaitObjectTypeOf(), &derived), N_OK);
		EXPECT_TRUE(derived);
	}
	NBool derived = NTrue;
	ASSERT_EQ(NTypeIsSubclassOf(NThreadTypeOf(), NWaitObjectTypeOf(), &derived), N_OK);
	EXPECT_FALSE(derived);
}

}

} // namespace ThreadsCases
