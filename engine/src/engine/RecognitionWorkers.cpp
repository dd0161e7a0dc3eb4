#include "engine/RecognitionWorkers.h"

#include <NCore.h>
#include <NErrors.h>
#include <NExceptions.hpp>
#include <NObject.h>

#include <algorithm>

#include "api/LVApiFrame.h"

namespace Tessivar::Lumivane::Internal
{

struct RecognitionWorkerPool::Worker
{
	RecognitionWorkerPool *pPool = nullptr;
	NInt32 index = 0;
	HNThread hThread = nullptr;
	// The outcome of this worker's part in the current run, and the error
	// its thread recorded, taken over by the pool.
	NResult result = N_OK;
	HNError hError = nullptr;
	// The last run this worker has seen: the one before it started.
	NUInt64 seen = 0;
};

RecognitionWorkerPool::RecognitionWorkerPool(StartThreadProc startThread) noexcept : startThread_(startThread)
{
}

RecognitionWorkerPool::~RecognitionWorkerPool()
{
	Shutdown();
}

void *RecognitionWorkerPool::WorkerMain(void *pParam)
{
	Worker &worker = *static_cast<Worker *>(pParam);
	RecognitionWorkerPool &pool = *worker.pPool;
	bool initialised = false;
	NUInt64 &seen = worker.seen;
	for (;;)
	{
		const std::function<void(NInt32)> *pPart = nullptr;
		{
			std::unique_lock<std::mutex> guard(pool.lock_);
			pool.wake_.wait(guard, [&] { return pool.stopping_ || pool.generation_ != seen; });
			if (pool.stopping_) break;
			seen = pool.generation_;
			if (worker.index >= pool.partCount_) continue;
			pPart = pool.pPart_;
		}
		// A thread the core could not take on fails its parts until it can.
		NResult result = N_OK;
		if (!initialised)
		{
			result = NCoreThreadInit();
			initialised = N_SUCCEEDED(result);
		}
		if (initialised) result = LVCatchAll([&] { (*pPart)(worker.index); });
		HNError hError = N_FAILED(result) ? NErrorRelease() : nullptr;
		std::lock_guard<std::mutex> guard(pool.lock_);
		worker.result = result;
		worker.hError = hError;
		if (--pool.pending_ == 0) pool.finished_.notify_one();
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
		std::unique_lock<std::mutex> guard(lock_);
		for (NInt32 i = 0; i < running; i++)
		{
			workers_[static_cast<size_t>(i)]->result = N_OK;
			workers_[static_cast<size_t>(i)]->hError = nullptr;
		}
		pPart_ = &part;
		partCount_ = running;
		pending_ = running;
		generation_++;
		wake_.notify_all();
		finished_.wait(guard, [&] { return pending_ == 0; });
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
		stopping_ = true;
	}
	wake_.notify_all();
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
