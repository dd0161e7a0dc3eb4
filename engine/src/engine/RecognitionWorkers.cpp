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

// How long a worker watches for its next part, and the caller for the end
// of a run, before sleeping: longer than the calling thread's serial steps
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

}

struct RecognitionWorkerPool::Worker
{
	RecognitionWorkerPool *pPool = nullptr;
	NInt32 index = 0;
	HNThread hThread = nullptr;
	// The outcome of this worker's part in the current run, and the error
	// its thread recorded, taken over by the pool.
	NResult result = N_OK;
	HNError hError = nullptr;
	// The last run that handed this worker a part, raised by the caller, and
	// the last one it took; only the run's own workers are told of it.
	std::atomic<NUInt64> run{0};
	NUInt64 seen = 0;
	std::condition_variable wake;
};

RecognitionWorkerPool::RecognitionWorkerPool(StartThreadProc startThread) noexcept : startThread_(startThread)
{
}

RecognitionWorkerPool::~RecognitionWorkerPool()
{
	Shutdown();
}

bool RecognitionWorkerPool::AwaitRun(Worker &worker)
{
	const auto ready = [&] {
		return stopping_.load(std::memory_order_acquire) || worker.run.load(std::memory_order_acquire) != worker.seen;
	};
	if (!Watch(ready))
	{
		std::unique_lock<std::mutex> guard(lock_);
		worker.wake.wait(guard, ready);
	}
	if (stopping_.load(std::memory_order_acquire)) return false;
	worker.seen = worker.run.load(std::memory_order_acquire);
	return true;
}

void RecognitionWorkerPool::AwaitFinish()
{
	const auto done = [&] { return pending_.load(std::memory_order_acquire) == 0; };
	if (Watch(done)) return;
	std::unique_lock<std::mutex> guard(lock_);
	finished_.wait(guard, done);
}

void *RecognitionWorkerPool::WorkerMain(void *pParam)
{
	Worker &worker = *static_cast<Worker *>(pParam);
	RecognitionWorkerPool &pool = *worker.pPool;
	bool initialised = false;
	while (pool.AwaitRun(worker))
	{
		const std::function<void(NInt32)> &part = *pool.pPart_;
		// A thread the core could not take on fails its parts until it can.
		NResult result = N_OK;
		if (!initialised)
		{
			result = NCoreThreadInit();
			initialised = N_SUCCEEDED(result);
		}
		if (initialised) result = LVCatchAll([&] { part(worker.index); });
		worker.hError = N_FAILED(result) ? NErrorRelease() : nullptr;
		worker.result = result;
		// The last part to end wakes a sleeping caller; taking the lock
		// orders the wake after the caller's test of the count.
		if (pool.pending_.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			std::lock_guard<std::mutex> guard(pool.lock_);
			pool.finished_.notify_one();
		}
	}
	if (initialised) NCoreThreadUninit();
	return nullptr;
}

void RecognitionWorkerPool::Run(NInt32 count, const std::function<void(NInt32)> &part)
{
	if (count <= 0) return;
	// Workers this run needs and does not have yet, in index order; the
	// first that cannot start ends the run there.
	NResult startFailure = N_OK;
	HNError hStartError = nullptr;
	while (static_cast<NInt32>(workers_.size()) < count)
	{
		auto worker = std::make_unique<Worker>();
		worker->pPool = this;
		worker->index = static_cast<NInt32>(workers_.size());
		worker->run.store(generation_, std::memory_order_relaxed);
		worker->seen = generation_;
		const NResult started = startThread_(WorkerMain, worker.get(), &worker->hThread);
		if (N_FAILED(started))
		{
			startFailure = started;
			hStartError = NErrorRelease();
			break;
		}
		workers_.push_back(std::move(worker));
	}
	const NInt32 running = std::min(count, static_cast<NInt32>(workers_.size()));
	if (running > 0)
	{
		for (NInt32 i = 0; i < running; i++)
		{
			workers_[static_cast<size_t>(i)]->result = N_OK;
			workers_[static_cast<size_t>(i)]->hError = nullptr;
		}
		pPart_ = &part;
		pending_.store(running, std::memory_order_relaxed);
		{
			std::lock_guard<std::mutex> guard(lock_);
			generation_++;
			for (NInt32 i = 0; i < running; i++)
				workers_[static_cast<size_t>(i)]->run.store(generation_, std::memory_order_release);
		}
		for (NInt32 i = 0; i < running; i++) workers_[static_cast<size_t>(i)]->wake.notify_one();
		AwaitFinish();
		pPart_ = nullptr;
	}
	// The first failure in index order is raised, the others freed.
	NResult code = N_OK;
	HNError hRaised = nullptr;
	for (NInt32 i = 0; i < running; i++)
	{
		Worker &worker = *workers_[static_cast<size_t>(i)];
		if (N_FAILED(worker.result) && N_SUCCEEDED(code))
		{
			code = worker.result;
			hRaised = worker.hError;
		}
		else
			NObjectFree(worker.hError);
		worker.hError = nullptr;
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
		stopping_.store(true, std::memory_order_release);
	}
	for (const auto &worker : workers_) worker->wake.notify_one();
	// What the caller's thread recorded is kept aside while joining.
	HNError hPending = NErrorRelease();
	for (const auto &worker : workers_)
	{
		NThreadJoin(worker->hThread);
		NObjectFree(worker->hThread);
	}
	workers_.clear();
	NErrorSetAgain(hPending);
}

}
