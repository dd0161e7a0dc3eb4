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
};

inline bool LegacyThreadExists(const LegacyThread &thread) noexcept
{
	return thread.hThread != nullptr;
}

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept;
// On the thread, as it ends: keeps a failure and the thread's error record.
void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept;
// Waits for the thread and frees it; its kept failure becomes the caller's
// current error and result.  Without a thread: success.
NResult LegacyThreadCollect(LegacyThread &thread) noexcept;
// Frees a failure that no stop collected.
void LegacyThreadDispose(LegacyThread &thread) noexcept;

#endif
