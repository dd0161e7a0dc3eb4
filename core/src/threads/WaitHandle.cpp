/*
 * Builds events, counting semaphores and recursive mutexes on pthreads, behind one record whose
 * kind picks the path taken. Events and semaphores keep their state in fields guarded by the lock,
 * and waiters sleep on the condition until that state lets them through. For a mutex the pthread
 * lock is itself the thing waited for, with owner and depth kept beside it. A handle may be closed
 * only when no thread waits on it or holds it.
 */
#include "threads/WaitHandle.h"
#include "threads/Deadline.h"
#include "NMemory.h"

#include <errno.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace
{
	enum class Kind
	{
		Event,
		Semaphore,
		Mutex,
	};
}

struct WaitHandle
{
	Kind kind;
	// Events and semaphores: guards the state below.  Mutexes: the mutex
	// itself, robust so that a dead owner is reported, and recursive as a
	// mutex may be entered again by its owner.
	pthread_mutex_t lock;
	pthread_cond_t changed;
	// When set, a successful wait leaves signalled alone; otherwise the wait that gets through
	// clears it.
	bool manualReset;
	bool signalled;
	NInt32 count;
	// Mutexes: the owning thread's id (0 when free) and how often it took
	// the mutex.  Only the owner writes them, so any thread can tell whether
	// it is the owner; a release by another thread is refused here rather
	// than handed to the system.
	pid_t owner;
	NInt32 depth;
};

namespace
{
	// Value-initialises the record, so an event starts unsignalled, a semaphore at 0 and a mutex
	// with owner 0. The lock and the condition are left for the caller to set up.
	int Allocate(Kind kind, WaitHandle **ppHandle) noexcept
	{
		void *pBlock;
		if (N_FAILED(NCAlloc(sizeof(WaitHandle), &pBlock))) return ENOMEM;
		WaitHandle *pHandle = new (pBlock) WaitHandle{};
		pHandle->kind = kind;
		*ppHandle = pHandle;
		return 0;
	}

	// Events and semaphores: a plain lock and a condition on the monotonic clock.
	int CreateCounted(Kind kind, WaitHandle **ppHandle) noexcept
	{
		WaitHandle *pHandle;
		int err = Allocate(kind, &pHandle);
		if (err) return err;
		err = pthread_mutex_init(&pHandle->lock, nullptr);
		if (err)
		{
			NFree(pHandle);
			return err;
		}
		// A failure from here on undoes what was set up before it, in reverse order.
		err = MonotonicCondInit(&pHandle->changed);
		if (err)
		{
			pthread_mutex_destroy(&pHandle->lock);
			NFree(pHandle);
			return err;
		}
		*ppHandle = pHandle;
		return 0;
	}

	bool IsAvailable(const WaitHandle *pHandle) noexcept
	{
		return pHandle->kind == Kind::Event ? pHandle->signalled : pHandle->count > 0;
	}

	// Must run under the lock, right after IsAvailable returned true; otherwise count could drop
	// below zero.
	void Take(WaitHandle *pHandle) noexcept
	{
		if (pHandle->kind == Kind::Semaphore) pHandle->count--;
		else if (!pHandle->manualReset) pHandle->signalled = false;
	}

	int WaitCounted(WaitHandle *pHandle, NInt32 timeOutMilliseconds, WaitOutcome *pOutcome) noexcept
	{
		Deadline deadline = DeadlineAfter(timeOutMilliseconds);
		int err = pthread_mutex_lock(&pHandle->lock);
		if (err) return err;
		// The loop is needed because a wake-up may be spurious, or another waiter may have taken
		// the state first. A time-out of 0 skips it and only tests.
		while (!IsAvailable(pHandle) && timeOutMilliseconds != 0)
		{
			err = CondWaitUntil(&pHandle->changed, &pHandle->lock, deadline);
			if (err == ETIMEDOUT)
			{
				err = 0;
				break;
			}
			if (err) break;
		}
		if (!err)
		{
			// Tested again after a time-out as well, so a signal that arrived just as the deadline
			// passed still counts as Signalled.
			bool available = IsAvailable(pHandle);
			if (available) Take(pHandle);
			*pOutcome = available ? WaitOutcome::Signalled : WaitOutcome::TimedOut;
		}
		pthread_mutex_unlock(&pHandle->lock);
		return err;
	}

	// A relaxed load is enough: only the calling thread stores its own id, and it sees its own
	// writes in order. Whatever other threads store compares unequal.
	bool IsOwnedByCaller(const WaitHandle *pHandle) noexcept
	{
		return __atomic_load_n(&pHandle->owner, __ATOMIC_RELAXED) == gettid();
	}

	// Call with the pthread mutex held. The first entry stores the owner with depth 1; a second
	// entry by the same thread makes it 2, and two releases are then needed to free the mutex.
	void NoteTaken(WaitHandle *pHandle) noexcept
	{
		if (IsOwnedByCaller(pHandle)) pHandle->depth++;
		else
		{
			__atomic_store_n(&pHandle->owner, gettid(), __ATOMIC_RELAXED);
			pHandle->depth = 1;
		}
	}

	// Negative waits without limit and 0 tries once. The limited wait runs on the monotonic clock,
	// so setting the system time neither stretches nor cuts it.
	int LockMutex(WaitHandle *pHandle, NInt32 timeOutMilliseconds) noexcept
	{
		if (timeOutMilliseconds < 0) return pthread_mutex_lock(&pHandle->lock);
		if (timeOutMilliseconds == 0) return pthread_mutex_trylock(&pHandle->lock);
		Deadline deadline = DeadlineAfter(timeOutMilliseconds);
		return pthread_mutex_clocklock(&pHandle->lock, CLOCK_MONOTONIC, &deadline.at);
	}

	int WaitMutex(WaitHandle *pHandle, NInt32 timeOutMilliseconds, WaitOutcome *pOutcome) noexcept
	{
		int err = LockMutex(pHandle, timeOutMilliseconds);
		switch (err)
		{
		case 0:
			NoteTaken(pHandle);
			*pOutcome = WaitOutcome::Signalled;
			return 0;
		case EBUSY:
		case ETIMEDOUT:
			*pOutcome = WaitOutcome::TimedOut;
			return 0;
		case EOWNERDEAD:
			// The lock is ours now; mark it usable again for later waiters.
			err = pthread_mutex_consistent(&pHandle->lock);
			if (err) return err;
			// The dead owner's count goes with it.
			__atomic_store_n(&pHandle->owner, 0, __ATOMIC_RELAXED);
			// With the owner cleared this starts at depth 1, even if the system has given the
			// caller the dead thread's id.
			NoteTaken(pHandle);
			*pOutcome = WaitOutcome::Abandoned;
			return 0;
		default:
			return err;
		}
	}

	// Holding the lock around change keeps a waiter from testing the state and going to sleep
	// between the change and its signal. A null handle or one of another kind gives EBADF.
	template <typename TChange>
	int ChangeCounted(WaitHandle *pHandle, Kind kind, TChange change) noexcept
	{
		if (!pHandle || pHandle->kind != kind) return EBADF;
		int err = pthread_mutex_lock(&pHandle->lock);
		if (err) return err;
		err = change(pHandle);
		pthread_mutex_unlock(&pHandle->lock);
		return err;
	}
}

int WaitHandleCreateEvent(bool manualReset, bool initialState, WaitHandle **ppHandle) noexcept
{
	// The state can be set without the lock afterwards, as no other thread has the handle yet.
	int err = CreateCounted(Kind::Event, ppHandle);
	if (err) return err;
	(*ppHandle)->manualReset = manualReset;
	(*ppHandle)->signalled = initialState;
	return 0;
}

int WaitHandleCreateSemaphore(NInt32 initialCount, WaitHandle **ppHandle) noexcept
{
	if (initialCount < 0) return EINVAL;
	int err = CreateCounted(Kind::Semaphore, ppHandle);
	if (err) return err;
	(*ppHandle)->count = initialCount;
	return 0;
}

int WaitHandleCreateMutex(bool initialOwner, WaitHandle **ppHandle) noexcept
{
	WaitHandle *pHandle;
	int err = Allocate(Kind::Mutex, &pHandle);
	if (err) return err;
	pthread_mutexattr_t attributes;
	err = pthread_mutexattr_init(&attributes);
	if (!err)
	{
		err = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
		if (!err) err = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
		if (!err) err = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_PRIVATE);
		if (!err) err = pthread_mutex_init(&pHandle->lock, &attributes);
		pthread_mutexattr_destroy(&attributes);
	}
	if (!err && initialOwner)
	{
		err = pthread_mutex_lock(&pHandle->lock);
		if (err) pthread_mutex_destroy(&pHandle->lock);
		else NoteTaken(pHandle);
	}
	if (err)
	{
		NFree(pHandle);
		return err;
	}
	*ppHandle = pHandle;
	return 0;
}

void WaitHandleClose(WaitHandle *pHandle) noexcept
{
	if (!pHandle) return;
	// A mutex never had its condition initialised, so it must not be destroyed.
	if (pHandle->kind != Kind::Mutex) pthread_cond_destroy(&pHandle->changed);
	pthread_mutex_destroy(&pHandle->lock);
	pHandle->~WaitHandle();
	NFree(pHandle);
}

int WaitHandleWait(WaitHandle *pHandle, NInt32 timeOutMilliseconds, WaitOutcome *pOutcome) noexcept
{
	if (!pHandle) return EBADF;
	if (pHandle->kind == Kind::Mutex) return WaitMutex(pHandle, timeOutMilliseconds, pOutcome);
	return WaitCounted(pHandle, timeOutMilliseconds, pOutcome);
}

int WaitHandleSetEvent(WaitHandle *pHandle) noexcept
{
	return ChangeCounted(pHandle, Kind::Event, [](WaitHandle *pEvent) noexcept
	{
		pEvent->signalled = true;
		// An automatic-reset event lets exactly one waiter through per set.
		return pEvent->manualReset ? pthread_cond_broadcast(&pEvent->changed) : pthread_cond_signal(&pEvent->changed);
	});
}

int WaitHandleResetEvent(WaitHandle *pHandle) noexcept
{
	return ChangeCounted(pHandle, Kind::Event, [](WaitHandle *pEvent) noexcept
	{
		pEvent->signalled = false;
		return 0;
	});
}

int WaitHandleReleaseSemaphore(WaitHandle *pHandle) noexcept
{
	return ChangeCounted(pHandle, Kind::Semaphore, [](WaitHandle *pSemaphore) noexcept
	{
		// A full count is left as it was and nobody is woken.
		if (pSemaphore->count == N_INT32_MAX) return EOVERFLOW;
		pSemaphore->count++;
		return pthread_cond_signal(&pSemaphore->changed);
	});
}

int WaitHandleReleaseMutex(WaitHandle *pHandle) noexcept
{
	if (!pHandle || pHandle->kind != Kind::Mutex) return EBADF;
	if (!IsOwnedByCaller(pHandle)) return EPERM;
	// The owner must be cleared before unlocking: afterwards the next owner may already have
	// stored its id, and a late 0 would wipe it out. At depth 2 the first release only lowers
	// depth to 1.
	if (--pHandle->depth == 0) __atomic_store_n(&pHandle->owner, 0, __ATOMIC_RELAXED);
	return pthread_mutex_unlock(&pHandle->lock);
}
