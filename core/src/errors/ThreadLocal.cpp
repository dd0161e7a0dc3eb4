#include <NThreadLocal.h>

#include <pthread.h>
#include <stdlib.h>

// Each slot is a platform key.  The slot's destructor is also the key's, so
// a thread that ends without leaving the core still has its values
// destroyed; NThreadLocalRunDestructors clears the values first, so nothing
// is destroyed twice.
struct NThreadLocalSlot_
{
	pthread_key_t key;
	NThreadLocalDestructor pDestructor;
	NThreadLocalSlot_ *pNext;
};

namespace
{

// Newest first.  Changed only by core start-up and clean-up, but read by
// every ending thread, so under the lock; a thread's destructors run under
// the read lock, so that clean-up waits for them before a slot goes.
NThreadLocalSlot_ *slots = nullptr;
pthread_rwlock_t slotsLock = PTHREAD_RWLOCK_INITIALIZER;

class SlotsLock
{
public:
	explicit SlotsLock(bool write) noexcept
	{
		if (write)
			pthread_rwlock_wrlock(&slotsLock);
		else
			pthread_rwlock_rdlock(&slotsLock);
	}
	~SlotsLock() { pthread_rwlock_unlock(&slotsLock); }
	SlotsLock(const SlotsLock &) = delete;
	SlotsLock &operator=(const SlotsLock &) = delete;
};

}

NBool NThreadLocalCreate(NThreadLocalDestructor pDestructor, HNThreadLocal *phSlot) noexcept
{
	if (!phSlot) return NFalse;
	NThreadLocalSlot_ *pSlot = static_cast<NThreadLocalSlot_ *>(calloc(1, sizeof(NThreadLocalSlot_)));
	if (!pSlot) return NFalse;
	if (pthread_key_create(&pSlot->key, pDestructor) != 0)
	{
		free(pSlot);
		return NFalse;
	}
	pSlot->pDestructor = pDestructor;
	SlotsLock lock(true);
	pSlot->pNext = slots;
	slots = pSlot;
	*phSlot = pSlot;
	return NTrue;
}

void NThreadLocalFree(HNThreadLocal hSlot) noexcept
{
	if (!hSlot) return;
	SlotsLock lock(true);
	for (NThreadLocalSlot_ **ppLink = &slots; *ppLink; ppLink = &(*ppLink)->pNext)
	{
		if (*ppLink == hSlot)
		{
			*ppLink = hSlot->pNext;
			break;
		}
	}
	pthread_key_delete(hSlot->key);
	free(hSlot);
}

void *NThreadLocalGetValue(HNThreadLocal hSlot) noexcept
{
	return hSlot ? pthread_getspecific(hSlot->key) : nullptr;
}

NBool NThreadLocalSetValue(HNThreadLocal hSlot, void *pValue) noexcept
{
	return hSlot && pthread_setspecific(hSlot->key, pValue) == 0 ? NTrue : NFalse;
}

void NThreadLocalRunDestructors(void) noexcept
{
	SlotsLock lock(false);
	for (NThreadLocalSlot_ *pSlot = slots; pSlot; pSlot = pSlot->pNext)
	{
		void *pValue = pthread_getspecific(pSlot->key);
		if (!pValue) continue;
		pthread_setspecific(pSlot->key, nullptr);
		if (pSlot->pDestructor) pSlot->pDestructor(pValue);
	}
}
