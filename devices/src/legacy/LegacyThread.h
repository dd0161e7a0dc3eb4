#ifndef N_LEGACY_THREAD_H_INCLUDED
#define N_LEGACY_THREAD_H_INCLUDED

// The capture thread of a legacy object: it exists from its start until the
// stop collects it, and the failure it ends with waits there for the stop.

#include <NErrors.h>
#include <NThreads.h>

struct LegacyThread
{
	HNThread hThread;
	NResult errorCode;
	HNError hError;
	NThreadStartProc pStart;
	void *pParam; // the object whose thread it is
};

// Whether the capture thread is the calling one.
bool LegacyThreadIsCurrent(const LegacyThread &thread) noexcept;

// On the thread itself without reading the handle, which the starting thread
// may not have stored yet.
inline bool LegacyThreadExists(const LegacyThread &thread) noexcept
{
	return LegacyThreadIsCurrent(thread) || thread.hThread != nullptr;
}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept;
// On the thread, as it ends: keeps a failure and the thread's error record.
void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept;
// Waits for the thread and frees it; its kept failure becomes the caller's
// current error and result.  Without a thread: success.  On the thread
// itself (a callback stopping or freeing its own object) it fails at once
// with -7: a thread cannot wait for itself to end.
NResult LegacyThreadCollect(LegacyThread &thread) noexcept;
// The object whose capture thread calls, or NULL on any other thread.
const void *LegacyThreadCurrentObject() noexcept;
// Frees a failure that no stop collected.
void LegacyThreadDispose(LegacyThread &thread) noexcept;

#endif
