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
#include <pthread.h>
#include <cstdlib>
#include <cstring>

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

// What a thread keeps for itself: the monitors it holds, innermost last
// (a recursive enter is listed again), its report holds, and the codes
// dropped meanwhile, in the order dropped.  Both lists grow as needed, so
// that no code dropped under a hold is lost however many there are.  Plain
// data without a destructor (a thread-local destructor would cost every
// thread a registration, and one first made by a later clean-up is never
// run): a list that grows a block asks the thread's end, through a key of
// its own, to give it back, and a clean-up that grows one again after that
// asks again.
void GiveBackAtThreadEnd() noexcept;

struct KeptReport
{
	NResult code;
	HNError hError; // the record when it was dropped
};

template <typename TItem, NInt32 inlineCount>
struct GrowingList
{
	TItem inlineItems[inlineCount];
	TItem *pItems; // inlineItems until more are needed
	NInt32 capacity;
	NInt32 count;

	TItem *Items() noexcept { return pItems ? pItems : inlineItems; }
	bool Add(const TItem &item) noexcept
	{
		if (capacity == 0) capacity = inlineCount;
		if (count == capacity)
		{
			const NInt32 grown = capacity * 2;
			TItem *pGrown = static_cast<TItem *>(std::malloc(sizeof(TItem) * static_cast<size_t>(grown)));
			if (!pGrown) return false;
			std::memcpy(pGrown, Items(), sizeof(TItem) * static_cast<size_t>(count));
			std::free(pItems);
			pItems = pGrown;
			capacity = grown;
			GiveBackAtThreadEnd();
		}
		Items()[count++] = item;
		return true;
	}
	// The items move back inline when they fit; a block still needed (a
	// thread ending with more monitors held than fit) stays.
	void GiveBack() noexcept
	{
		if (!pItems || count > inlineCount) return;
		std::memcpy(inlineItems, pItems, sizeof(TItem) * static_cast<size_t>(count));
		std::free(pItems);
		pItems = nullptr;
		capacity = inlineCount;
	}
};

struct KeptReports
{
	GrowingList<NMonitor *, 16> monitors;
	// An enter whose listing found no memory: counted, so that the reports
	// still wait for it, though NMonitorHeldHere no longer knows it.
	NInt32 unlisted;
	NInt32 holds;
	bool reporting;
	GrowingList<KeptReport, 32> reports;
	NInt32 next; // the first report not yet raised
};

thread_local KeptReports kept;

void GiveBackKept(void *) noexcept
{
	kept.monitors.GiveBack();
	kept.reports.GiveBack();
}

// Created once and never deleted: threads may end until the process does.
pthread_key_t threadEndKey;
pthread_once_t threadEndKeyOnce = PTHREAD_ONCE_INIT;

void GiveBackAtThreadEnd() noexcept
{
	pthread_once(&threadEndKeyOnce, [] { (void)pthread_key_create(&threadEndKey, GiveBackKept); });
	// Any non-null value has the key's destructor run at the thread's end.
	(void)pthread_setspecific(threadEndKey, &kept);
}

bool Holding() noexcept
{
	return kept.monitors.count > 0 || kept.unlisted > 0 || kept.holds > 0;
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
	if (kept.reporting || kept.reports.count == 0 || Holding()) return;
	kept.reporting = true;
	while (kept.next < kept.reports.count && !Holding())
	{
		const KeptReport report = kept.reports.Items()[kept.next++];
		const HNError hCurrent = NErrorRelease();
		NErrorSetAgain(report.hError);
		Raise(report.code);
		NErrorSetAgain(hCurrent);
	}
	if (kept.next == kept.reports.count) kept.reports.count = kept.next = 0;
	kept.reporting = false;
}

}

void NErrorsMonitorEntered(NMonitor *pMonitor) noexcept
{
	if (!kept.monitors.Add(pMonitor)) ++kept.unlisted;
}

void NErrorsMonitorLeft(NMonitor *pMonitor) noexcept
{
	NMonitor **pItems = kept.monitors.Items();
	NInt32 i = kept.monitors.count;
	while (i > 0 && pItems[i - 1] != pMonitor) --i;
	if (i > 0)
	{
		std::memmove(pItems + i - 1, pItems + i, sizeof(NMonitor *) * static_cast<size_t>(kept.monitors.count - i));
		--kept.monitors.count;
	}
	else if (kept.unlisted > 0)
		--kept.unlisted;
	ReportKept();
}

bool NMonitorHeldHere(NMonitor *pMonitor) noexcept
{
	NMonitor **pItems = kept.monitors.Items();
	for (NInt32 i = kept.monitors.count; i > 0; --i)
		if (pItems[i - 1] == pMonitor) return true;
	return false;
}

bool NMonitorAnyHeldHere() noexcept
{
	return kept.monitors.count > 0 || kept.unlisted > 0;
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
	// Clean-up code hands on whatever its last call returned; a success
	// dropped there is nothing a program needs to hear of.
	if (code >= 0) return;
	if (!isLockInitialized.load(std::memory_order_acquire)) return;
	if (!Holding())
	{
		Raise(code);
		return;
	}
	const KeptReport report = {code, NErrorCopyCurrent()};
	// Only a thread out of memory loses a report, and then it can record
	// nothing to say so.
	if (!kept.reports.Add(report)) NObjectFree(report.hError);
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
