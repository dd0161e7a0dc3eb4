#include "engine/RecognitionWorkers.h"

#include <NCore.h>
#include <NErrors.h>
#include <NExceptions.hpp>
#include <NObject.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "api/LVApiFrame.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

// How long a thread watches for the next run, and the caller for the end of
// a run, before sleeping: longer than the calling thread's serial steps
// between the runs of a pass, short beside a pass.  The watcher yields its
// processor between looks, so that on a busy machine the threads it waits
// for can run.
constexpr auto WatchTime = std::chrono::microseconds(100);

// Tests ready() until it holds or the watch time is over; true when it holds.
template <typename TReady>
bool Watch(TReady &&ready)
{
	const auto until = std::chrono::steady_clock::now() + WatchTime;
	for (;;)
	{
		if (ready()) return true;
		if (std::chrono::steady_clock::now() >= until) return false;
		std::this_thread::yield();
	}
}

// The work word: generation (bits 32-63), how many of the pool's threads
// may take parts (24-31), part count (12-23), next part (0-11).
constexpr NUInt32 GenerationOf(NUInt64 work) noexcept
{
	return static_cast<NUInt32>(work >> 32);
}

constexpr NInt32 HelpersOf(NUInt64 work) noexcept
{
	return static_cast<NInt32>((work >> 24) & 0xFF);
}

constexpr NInt32 CountOf(NUInt64 work) noexcept
{
	return static_cast<NInt32>((work >> 12) & 0xFFF);
}

constexpr NInt32 NextOf(NUInt64 work) noexcept
{
	return static_cast<NInt32>(work & 0xFFF);
}

constexpr NUInt64 WorkWord(NUInt32 generation, NInt32 helpers, NInt32 count) noexcept
{
	return static_cast<NUInt64>(generation) << 32 | static_cast<NUInt64>(helpers) << 24 |
		static_cast<NUInt64>(count) << 12;
}

// The most parts one run hands out, and threads that help the caller.
constexpr NInt32 MaximumParts = 0xFFF;
constexpr NInt32 MaximumHelpers = 0xFF;

}

struct RecognitionWorkerPool::Thread
{
	RecognitionWorkerPool *pPool = nullptr;
	HNThread hThread = nullptr;
	// Its place among the pool's threads: a run with fewer helpers leaves
	// it out.
	NInt32 index = 0;
	// The generation of the pool's last run when the thread started: it
	// waits for the next one.
	NUInt32 seen = 0;
};

RecognitionWorkerPool::RecognitionWorkerPool(StartThreadProc startThread) noexcept : startThread_(startThread)
{
}

RecognitionWorkerPool::~RecognitionWorkerPool()
{
	Shutdown();
}

NUInt32 RecognitionWorkerPool::AwaitRun(NUInt32 seen)
{
	const auto ready = [&] {
		return stopping_.load() || GenerationOf(work_.load()) != seen;
	};
	if (!Watch(ready))
	{
		std::unique_lock<std::mutex> guard(lock_);
		// Counted before the test under the lock: a run handed out after it
		// sees the sleeper and wakes it.
		sleepers_.fetch_add(1);
		runReady_.wait(guard, ready);
		sleepers_.fetch_sub(1);
	}
	return stopping_.load() ? 0 : GenerationOf(work_.load());
}

void RecognitionWorkerPool::TakeParts(NUInt32 generation, NInt32 helper)
{
	NUInt64 work = work_.load(std::memory_order_acquire);
	for (;;)
	{
		if (GenerationOf(work) != generation || NextOf(work) >= CountOf(work) || helper >= HelpersOf(work)) return;
		if (!work_.compare_exchange_weak(work, work + 1, std::memory_order_acq_rel, std::memory_order_acquire))
			continue;
		const NInt32 index = NextOf(work);
		const NResult result = LVCatchAll([&] { (*pPart_)(index); });
		Outcome &outcome = outcomes_[static_cast<size_t>(index)];
		outcome.hError = N_FAILED(result) ? NErrorRelease() : nullptr;
		outcome.result = result;
		// The last part to end wakes a sleeping caller; the caller counts
		// itself a sleeper under the lock before its last test.
		if (unfinished_.fetch_sub(1) == 1 && callerSleeps_.load())
		{
			std::lock_guard<std::mutex> guard(lock_);
			finished_.notify_one();
		}
		work = work_.load(std::memory_order_acquire);
	}
}

void RecognitionWorkerPool::AwaitFinish()
{
	const auto done = [&] { return unfinished_.load() == 0; };
	if (Watch(done)) return;
	std::unique_lock<std::mutex> guard(lock_);
	callerSleeps_.store(true);
	finished_.wait(guard, done);
	callerSleeps_.store(false);
}

void *RecognitionWorkerPool::ThreadMain(void *pParam)
{
	Thread &thread = *static_cast<Thread *>(pParam);
	RecognitionWorkerPool &pool = *thread.pPool;
	// A thread the core cannot take on takes no parts; the caller and the
	// other threads run them.
	const bool initialised = N_SUCCEEDED(NCoreThreadInit());
	for (NUInt32 seen = thread.seen; (seen = pool.AwaitRun(seen)) != 0;)
		if (initialised) pool.TakeParts(seen, thread.index);
	if (initialised) NCoreThreadUninit();
	return nullptr;
}

NResult RecognitionWorkerPool::StartThreads(NInt32 wanted, HNError *phError)
{
	while (static_cast<NInt32>(threads_.size()) < wanted)
	{
		auto thread = std::make_unique<Thread>();
		thread->pPool = this;
		thread->index = static_cast<NInt32>(threads_.size());
		thread->seen = GenerationOf(work_.load());
		const NResult started = startThread_(ThreadMain, thread.get(), &thread->hThread);
		if (N_FAILED(started))
		{
			*phError = NErrorRelease();
			return started;
		}
		threads_.push_back(std::move(thread));
	}
	return N_OK;
}

void RecognitionWorkerPool::Run(NInt32 count, const std::function<void(NInt32)> &part)
{
	if (count <= 0) return;
	if (count > MaximumParts) ThrowArgumentOutOfRangeException(u"count", u"count is out of range");
	const NInt32 helpers = std::min({count, std::max(workerCount, 1), MaximumHelpers + 1}) - 1;
	HNError hStartError = nullptr;
	const NResult startFailure = StartThreads(helpers, &hStartError);
	// Without all its threads a run ends its parts where the threads it has
	// end.
	const NInt32 running = N_FAILED(startFailure) ? static_cast<NInt32>(threads_.size()) + 1 : count;
	const NInt32 helping = std::min(helpers, static_cast<NInt32>(threads_.size()));

	outcomes_.assign(static_cast<size_t>(running), Outcome());
	pPart_ = &part;
	unfinished_.store(running);
	const NUInt32 generation = GenerationOf(work_.load()) == 0xFFFFFFFFu ? 1 : GenerationOf(work_.load()) + 1;
	work_.store(WorkWord(generation, helping, running));
	if (sleepers_.load() > 0)
	{
		std::lock_guard<std::mutex> guard(lock_);
		runReady_.notify_all();
	}
	TakeParts(generation, -1);
	AwaitFinish();
	pPart_ = nullptr;

	// The first failure in index order is raised, the others freed.
	NResult code = N_OK;
	HNError hRaised = nullptr;
	for (Outcome &outcome : outcomes_)
	{
		if (N_FAILED(outcome.result) && N_SUCCEEDED(code))
		{
			code = outcome.result;
			hRaised = outcome.hError;
		}
		else
			NObjectFree(outcome.hError);
		outcome = Outcome();
	}
	if (N_SUCCEEDED(code) && N_FAILED(startFailure))
	{
		code = startFailure;
		hRaised = hStartError;
		hStartError = nullptr;
	}
	NObjectFree(hStartError);
	if (N_SUCCEEDED(code)) return;
	NErrorSetAgain(hRaised);
	ThrowLastError(code);
}

void RecognitionWorkerPool::Shutdown() noexcept
{
	{
		std::lock_guard<std::mutex> guard(lock_);
		stopping_.store(true);
	}
	runReady_.notify_all();
	// What the caller's thread recorded is kept aside while joining.
	HNError hPending = NErrorRelease();
	for (const auto &thread : threads_)
	{
		NThreadJoin(thread->hThread);
		NObjectFree(thread->hThread);
	}
	threads_.clear();
	NErrorSetAgain(hPending);
}

}
