/*
 * Keeps one process-wide list of openers and decides whether another may join a file.
 * NFileShareAllows and NFileShareRegister use the list without locking, so the caller holds an
 * NFileShareTableLock across both. NFileShareUnregister takes that lock itself and must be called
 * without it. The list is set up by the first registration and disposed with the last opener, and
 * openersInitialised guards its use in between.
 */
#include "streams/FileShareTable.h"

#include <NList.h>

#include <NCheck.h>

#include <pthread.h>

namespace {

struct Opener
{
	NFileShareKey key;
	NInt access;
	NInt share;
	const void *pOpener;
};

pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;
NList openers; // of Opener; initialised with the first registration
bool openersInitialised;

Opener *OpenerAt(NInt index) noexcept
{
	return static_cast<Opener *>(openers.items) + index;
}

bool SameFile(const NFileShareKey &a, const NFileShareKey &b) noexcept
{
	return a.device == b.device && a.inode == b.inode;
}

}

NFileShareTableLock::NFileShareTableLock() noexcept
{
	pthread_mutex_lock(&tableLock);
}

NFileShareTableLock::~NFileShareTableLock()
{
	pthread_mutex_unlock(&tableLock);
}

// Each side must allow what the other does: the newcomer's access within
// every earlier opener's share, and every earlier access within the
// newcomer's share.
bool NFileShareAllows(const NFileShareKey &key, NInt access, NInt share) noexcept
{
	for (NInt i = 0; openersInitialised && i < openers.count; i++)
	{
		const Opener *opener = OpenerAt(i);
		if (!SameFile(opener->key, key)) continue;
		// An opener whose share is 0 refuses a newcomer with any access bit, since that bit is
		// left over after the mask.
		if ((access & ~opener->share) != 0 || (opener->access & ~share) != 0) return false;
	}
	return true;
}

NResult NFileShareRegister(const NFileShareKey &key, NInt access, NInt share, const void *pOpener) noexcept
{
	if (!openersInitialised)
	{
		N_CHECK(NListInit(&openers, sizeof(Opener)));
		openersInitialised = true;
	}
	const Opener opener{key, access, share, pOpener};
	N_CHECK(NListAdd(&openers, sizeof(Opener), &opener));
	return N_OK;
}

void NFileShareUnregister(const void *pOpener) noexcept
{
	NFileShareTableLock lock;
	// An opener that was not registered, as after a refused open, matches nothing and the list
	// stays as it is.
	for (NInt i = 0; openersInitialised && i < openers.count; i++)
		if (OpenerAt(i)->pOpener == pOpener)
		{
			NListRemoveAt(&openers, sizeof(Opener), i);
			if (openers.count == 0)
			{
				NListDispose(&openers);
				openersInitialised = false;
			}
			return;
		}
}
