#include <NScoped.hpp>
#include <NErrors.h>
#include <NMemory.h>
#include <NMonitor.h>
#include <NCheck.h>
#include "errors/ErrorsInit.h"
#include "list/CallbackList.h"

#include <atomic>

namespace
{

NMonitor lock;
// Set while the lock exists; read without the lock by NErrorSuppress.
std::atomic<bool> isLockInitialized{false};
NCallbackList callbacks;

// Runs action under the lock, or fails with -7 before core start-up.
template <typename TAction>
NResult UnderLock(TAction action) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire))
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");
	NMonitorLock held(&lock);
	return action();
}

}

NResult NErrorAddReportCallback(NErrorReportCallback pCallback, void *pParam) noexcept
{
	return UnderLock([&]() noexcept { return NCallbackListAdd(&callbacks, pCallback, pParam); });
}

NResult NErrorRemoveReportCallback(NErrorReportCallback pCallback, void *pParam) noexcept
{
	return UnderLock([&]() noexcept { return NCallbackListRemove(&callbacks, pCallback, pParam); });
}

void NErrorSuppress(NResult code) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	NMonitorLock held(&lock);
	// Callbacks may add or remove callbacks (themselves included), so the
	// list is read afresh for every call.
	NCallbackListBeginRaise(&callbacks);
	NCallbackEntry entry;
	for (NInt32 i = 0; isLockInitialized.load(std::memory_order_relaxed) && NCallbackListNext(&callbacks, &i, &entry); ++i)
		reinterpret_cast<NErrorReportCallback>(entry.pCallback)(code, entry.pParam);
	NCallbackListEndRaise(&callbacks);
}

NResult NErrorReportCallbacksInit() noexcept
{
	NMonitorInit(&lock);
	isLockInitialized.store(true, std::memory_order_release);
	return N_OK;
}

void NErrorReportCallbacksUninit() noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	{
		NMonitorLock held(&lock);
		isLockInitialized.store(false, std::memory_order_release);
		NCallbackListDispose(&callbacks);
	}
	NMonitorDispose(&lock);
}
