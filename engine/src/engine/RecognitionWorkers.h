#ifndef LV_RECOGNITION_WORKERS_H_INCLUDED
#define LV_RECOGNITION_WORKERS_H_INCLUDED

// The threads of the recognition passes.  The models of the recognition set
// are dealt out in blocks: with M models and n workers, worker i matches
// models i*b .. i*b + b - 1 (b = M / n) and then the single model n*b + i
// when there is one, so the M mod n remaining models go one each to the
// first workers.  A worker owns the matchers of its index and the detail
// lists of its models, so workers never write the same memory.  Scene
// extraction lends the same workers to the keypoint detector's bands.

#include <LVParallel.hpp>
#include <NThreads.h>
#include <NTypes.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

// Calls visit(model index) for every model worker handles, in order.
template <typename TVisit>
void ForEachModelOfWorker(NInt32 worker, NInt32 workerCount, NInt32 modelCount, TVisit &&visit)
{
	if (workerCount <= 0 || worker < 0 || worker >= workerCount || modelCount <= 0) return;
	const NInt32 block = modelCount / workerCount;
	for (NInt32 m = worker * block; m < worker * block + block && m < modelCount; m++) visit(m);
	const NInt32 remainder = workerCount * block + worker;
	if (remainder < modelCount) visit(remainder);
}

using StartThreadProc = NResult (*)(NThreadStartProc, void *, HNThread *);

// Core threads kept from pass to pass: worker i is started, in index order,
// the first time a run needs it and ends with the pool.  A run hands part i
// to worker i and returns once every part has returned; then the first
// failure in index order is raised on the calling thread with the error
// record the worker left (a thread that could not start counts as the
// failure of its index, and later indices do not run); later failures are
// dropped.  One run at a time: the pool belongs to one engine, which is
// used from one thread at a time.
//
// A pass hands out well over a hundred short runs (every band of the
// keypoint detector is one), so a sleeping thread's wake-up would cost more
// than many of the parts: between runs a worker watches for its next part
// for a short while before it sleeps, and the caller watches for the end of
// a run likewise, giving its processor away while it waits.
class RecognitionWorkerPool final : public LVParallelRunner
{
public:
	explicit RecognitionWorkerPool(StartThreadProc startThread = NThreadCreate) noexcept;
	RecognitionWorkerPool(const RecognitionWorkerPool &) = delete;
	RecognitionWorkerPool &operator=(const RecognitionWorkerPool &) = delete;
	// Ends and joins every worker.
	~RecognitionWorkerPool();

	// The parts a run hands out at once; set by the pool's owner.
	NInt32 workerCount = 1;

	NInt32 GetWorkerCount() const noexcept override { return workerCount; }
	void Run(NInt32 count, const std::function<void(NInt32)> &part) override;
	// How many threads have been started and are kept.
	NInt32 GetThreadCount() const noexcept { return static_cast<NInt32>(workers_.size()); }

private:
	struct Worker;
	static void *WorkerMain(void *pParam);
	// Waits until worker has a part of a new run (true) or the pool stops
	// (false).
	bool AwaitRun(Worker &worker);
	void AwaitFinish();
	void Shutdown() noexcept;

	StartThreadProc startThread_;
	std::vector<std::unique_ptr<Worker>> workers_;
	// Guards the sleeping: a run's start and end and the stop are published
	// under it so that no sleeper misses them.
	std::mutex lock_;
	std::condition_variable finished_;
	// Set before the workers are told of a run; read only by the run's
	// workers, which are all done before the next run sets it.
	const std::function<void(NInt32)> *pPart_ = nullptr;
	NUInt64 generation_ = 0;
	std::atomic<NInt32> pending_{0};
	std::atomic<bool> stopping_{false};
};

}

#endif
