/*
 * Runs a routine on a detached thread and lets others wait for its end through a flag, a mutex and
 * a condition variable. The block holding them is shared by the handle's owner and the running
 * thread, and whichever releases last destroys it. Joining therefore does not consume the thread:
 * it can be repeated, or left out by closing the handle.
 */
#include "threads/ThreadHandle.h"
#include "NMemory.h"
#include "NThreadLocal.h"

#include <errno.h>
#include <new>
#include <pthread.h>

struct ThreadHandle
{
	ThreadRoutine pRoutine;
	void *pArg;
	pthread_mutex_t lock;
	pthread_cond_t ended;
	bool finished;
	// The handle and the running thread.
	NInt32 references;
};

namespace
{
	void Release(ThreadHandle *pHandle) noexcept
	{
		// Acquire-release ordering makes the other holder's last writes visible before the block
		// is destroyed.
		if (__atomic_sub_fetch(&pHandle->references, 1, __ATOMIC_ACQ_REL) != 0) return;
		pthread_cond_destroy(&pHandle->ended);
		pthread_mutex_destroy(&pHandle->lock);
		pHandle->~ThreadHandle();
		NFree(pHandle);
	}

	void *Run(void *pArg)
	{
		ThreadHandle *pHandle = static_cast<ThreadHandle *>(pArg);
		pHandle->pRoutine(pHandle->pArg);
		// The thread's values (its error record among them) go before a
		// joiner is woken, not after the routine returns to the platform, so
		// that nothing of the thread runs once the join has returned.
		NThreadLocalRunDestructors();
		// The flag changes under the lock so that a joiner cannot test it and then miss the
		// broadcast. Release comes after the unlock because it may destroy this mutex.
		pthread_mutex_lock(&pHandle->lock);
		pHandle->finished = true;
		pthread_cond_broadcast(&pHandle->ended);
		pthread_mutex_unlock(&pHandle->lock);
		Release(pHandle);
		return nullptr;
	}

	// Detached, since completion is tracked by the finished flag and pthread_join is not used.
	int StartDetached(ThreadHandle *pHandle) noexcept
	{
		pthread_attr_t attributes;
		int err = pthread_attr_init(&attributes);
		if (err) return err;
		err = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
		pthread_t thread;
		if (!err) err = pthread_create(&thread, &attributes, Run, pHandle);
		pthread_attr_destroy(&attributes);
		return err;
	}
}

int ThreadHandleStart(ThreadRoutine pRoutine, void *pArg, ThreadHandle **ppHandle) noexcept
{
	void *pBlock;
	if (N_FAILED(NCAlloc(sizeof(ThreadHandle), &pBlock))) return ENOMEM;
	ThreadHandle *pHandle = new (pBlock) ThreadHandle{};
	pHandle->pRoutine = pRoutine;
	pHandle->pArg = pArg;
	// Set before the thread starts, because a short routine may reach its own Release before this
	// function returns.
	pHandle->references = 2;
	int err = pthread_mutex_init(&pHandle->lock, nullptr);
	if (!err)
	{
		err = pthread_cond_init(&pHandle->ended, nullptr);
		if (!err)
		{
			err = StartDetached(pHandle);
			if (err) pthread_cond_destroy(&pHandle->ended);
		}
		if (err) pthread_mutex_destroy(&pHandle->lock);
	}
	// No thread is running here, so the block is freed directly, whatever the count; the nested
	// steps have already undone their own initialisation. *ppHandle is left untouched.
	if (err)
	{
		NFree(pHandle);
		return err;
	}
	*ppHandle = pHandle;
	return 0;
}

int ThreadHandleJoin(ThreadHandle *pHandle) noexcept
{
	if (!pHandle) return EBADF;
	// A thread that has already finished is seen at once without waiting; otherwise the loop
	// absorbs spurious wake-ups. The caller must keep its reference until this returns.
	int err = pthread_mutex_lock(&pHandle->lock);
	if (err) return err;
	while (!pHandle->finished && !err) err = pthread_cond_wait(&pHandle->ended, &pHandle->lock);
	pthread_mutex_unlock(&pHandle->lock);
	return err;
}

void ThreadHandleClose(ThreadHandle *pHandle) noexcept
{
	if (pHandle) Release(pHandle);
}
