#include <NScoped.hpp>
#include <NErrors.h>
#include <NMemory.h>
#include <NMonitor.h>
#include <NCheck.h>
#include <NHeldReports.hpp>
#include "errors/ErrorsInit.h"
#include "errors/HeldReports.h"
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

namespace
{

// The codes a thread keeps back while it holds a monitor or holds its
// reports.  Past the room here a code is dropped unreported: a thread
// that drops that many under one lock hold has reported the cause already.
struct KeptReports
{
	NInt32 monitors;
	NInt32 holds;
	bool reporting;
	NInt32 count;
	struct
	{
		NResult code;
		HNError hError; // the record when it was dropped
	} reports[32];
};

thread_local KeptReports kept;

bool Holding() noexcept
{
	return kept.monitors > 0 || kept.holds > 0;
}

// The callbacks run without the lock, each read under it, so that a callback
// may wait for another thread that is itself about to report.
void Raise(NResult code) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	{
		NMonitorLock held(&lock);
		if (!isLockInitialized.load(std::memory_order_relaxed)) return;
		NCallbackListBeginRaise(&callbacks);
	}
	for (NInt32 i = 0;; ++i)
	{
		NCallbackEntry entry;
		{
			if (!isLockInitialized.load(std::memory_order_acquire)) return;
			NMonitorLock held(&lock);
			if (!isLockInitialized.load(std::memory_order_relaxed)) return;
			if (!NCallbackListNext(&callbacks, &i, &entry))
			{
				NCallbackListEndRaise(&callbacks);
				return;
			}
		}
		reinterpret_cast<NErrorReportCallback>(entry.pCallback)(code, entry.pParam);
	}
}

// In the order dropped; codes that the callbacks drop under locks of their
// own join the queue rather than start a raise inside this one.
void ReportKept() noexcept
{
	if (kept.reporting || kept.count == 0 || Holding()) return;
	kept.reporting = true;
	while (kept.count > 0 && !Holding())
	{
		const auto report = kept.reports[0];
		--kept.count;
		for (NInt32 i = 0; i < kept.count; ++i) kept.reports[i] = kept.reports[i + 1];
		const HNError hCurrent = NErrorRelease();
		NErrorSetAgain(report.hError);
		Raise(report.code);
		NErrorSetAgain(hCurrent);
	}
	kept.reporting = false;
}

}

void NErrorsMonitorEntered() noexcept
{
	++kept.monitors;
}

void NErrorsMonitorLeft() noexcept
{
	if (--kept.monitors == 0) ReportKept();
}

void NErrorHoldReports() noexcept
{
	++kept.holds;
}

void NErrorLetGoReports() noexcept
{
	if (--kept.holds == 0) ReportKept();
}

void NErrorSuppress(NResult code) noexcept
{
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	if (!Holding())
	{
		Raise(code);
		return;
	}
	if (kept.count < static_cast<NInt32>(sizeof kept.reports / sizeof kept.reports[0]))
		kept.reports[kept.count++] = {code, NErrorCopyCurrent()};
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
