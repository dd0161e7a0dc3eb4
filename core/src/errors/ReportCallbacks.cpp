#include <NErrors.h>
#include <NMemory.h>
#include <NMonitor.h>
#include "NCheck.h"
#include "errors/ErrorsInit.h"

#include <atomic>

namespace
{

struct ReportCallback
{
	NErrorReportCallback pCallback;
	void *pParam;
};

NMonitor lock;
// Set while the lock exists; read without the lock by NErrorSuppress.
std::atomic<bool> isLockInitialized{false};
ReportCallback *callbacks = nullptr;
NInt capacity = 0;
NInt count = 0;

// Runs action under the lock, or fails with -7 before core start-up.
template <typename TAction>
NResult UnderLock(NErrorReportCallback pCallback, TAction action) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire))
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");
	NMonitorEnter(&lock);
	const NResult result = pCallback ? action() : NSetError(N_E_ARGUMENT_NULL, "pCallback is NULL");
	NMonitorExit(&lock);
	return result;
}

NResult Grow() noexcept
{
	const NInt64 newCapacity = capacity == 0 ? 4 : capacity + capacity / 2;
	if (newCapacity > N_INT32_MAX) return NSetError(N_E_OVERFLOW);
	void *pBlock = callbacks;
	N_CHECK(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(newCapacity), sizeof(ReportCallback)));
	callbacks = static_cast<ReportCallback *>(pBlock);
	capacity = static_cast<NInt>(newCapacity);
	return N_OK;
}

}

NResult NErrorAddReportCallback(NErrorReportCallback pCallback, void *pParam) noexcept
{
	return UnderLock(pCallback, [&]() noexcept -> NResult {
		if (count == capacity) N_CHECK(Grow());
		callbacks[count++] = {pCallback, pParam};
		return N_OK;
	});
}

NResult NErrorRemoveReportCallback(NErrorReportCallback pCallback, void *pParam) noexcept
{
	return UnderLock(pCallback, [&]() noexcept -> NResult {
		for (NInt i = count - 1; i >= 0; --i)
		{
			if (callbacks[i].pCallback == pCallback && callbacks[i].pParam == pParam)
			{
				NMove(&callbacks[i], &callbacks[i + 1], static_cast<NSizeType>(count - i - 1) * sizeof(ReportCallback));
				--count;
				break;
			}
		}
		return N_OK;
	});
}

void NErrorSuppress(NResult code) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	NMonitorEnter(&lock);
	// Callbacks may add or remove callbacks, so the list is read afresh for
	// every call.
	for (NInt i = 0; isLockInitialized.load(std::memory_order_relaxed) && i < count; ++i)
		callbacks[i].pCallback(code, callbacks[i].pParam);
	NMonitorExit(&lock);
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
	NMonitorEnter(&lock);
	isLockInitialized.store(false, std::memory_order_release);
	NFree(callbacks);
	callbacks = nullptr;
	capacity = count = 0;
	NMonitorExit(&lock);
	NMonitorDispose(&lock);
}
