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
#include <NErrors.h>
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

// The calling thread and core threads kept from pass to pass run the parts
// of a run together: workerCount threads in all, the caller being one of
// them, so the pool starts workerCount - 1 threads of its own, in order,
// the first time a run needs them, and ends them with the pool.  Whichever
// thread is free takes the next part, so a part's index, not the thread it
// runs on, decides what it works on; threads beyond a run's worker count
// sit it out.  A run returns once every part has returned; then the first
// failure in index order is raised on the calling thread with the error
// record the part left.  When a thread cannot start, the run hands out only
// as many parts as it has threads, the caller included (the later parts do
// not run), and raises the start failure when no part failed.  One run at
// a time: the pool belongs to one engine, which is used from one thread at
// a time.
//
// A pass hands out dozens of short runs (the keypoint detector's stages run
// in bands), so a sleeping thread's wake-up would cost more than many of the
// parts: a thread that finds no part left watches for the next run for a
// short while before it sleeps, and the caller watches for the end of a run
// likewise, giving its processor away while it waits.
class RecognitionWorkerPool final : public LVParallelRunner
{
public:
	explicit RecognitionWorkerPool(StartThreadProc startThread = NThreadCreate) noexcept;
	RecognitionWorkerPool(const RecognitionWorkerPool &) = delete;
	RecognitionWorkerPool &operator=(const RecognitionWorkerPool &) = delete;
	// Ends and joins every thread.
	~RecognitionWorkerPool();

	// The threads that run a run's parts at once, the caller included; set
	// by the pool's owner.
	NInt32 workerCount = 1;

	NInt32 GetWorkerCount() const noexcept override { return workerCount; }
	void Run(NInt32 count, const std::function<void(NInt32)> &part) override;
	// How many threads the pool has started and keeps (the caller not
	// counted).
	NInt32 GetThreadCount() const noexcept { return static_cast<NInt32>(threads_.size()); }

private:
	struct Thread;
	struct Outcome
	{
		NResult result = N_OK;
		HNError hError = nullptr;
	};
	static void *ThreadMain(void *pParam);
	// Starts threads until there are wanted; the failure of the first that
	// could not start, or N_OK.
	NResult StartThreads(NInt32 wanted, HNError *phError);
	// Waits until a run later than seen is handed out (its generation) or
	// the pool stops (0).
	NUInt32 AwaitRun(NUInt32 seen);
	// Runs parts of run generation until none is left to take; helper is
	// the taking thread's index, -1 for the caller.
	void TakeParts(NUInt32 generation, NInt32 helper);
	void AwaitFinish();
	void Shutdown() noexcept;

	StartThreadProc startThread_;
	std::vector<std::unique_ptr<Thread>> threads_;
	// The run being handed out: its generation, how many threads help the
	// caller, its part count and the next part to take; a thread takes a
	// part by raising the last.
	std::atomic<NUInt64> work_{0};
	// Set before a run is handed out and read only by those that took one
	// of its parts, which all end before the next run sets them.
	const std::function<void(NInt32)> *pPart_ = nullptr;
	std::vector<Outcome> outcomes_;
	std::atomic<NInt32> unfinished_{0};
	// Guards the sleeping: who sleeps is published under it, so that no
	// sleeper misses the run or the end it waits for.
	std::mutex lock_;
	std::condition_variable runReady_;
	std::condition_variable finished_;
	std::atomic<NInt32> sleepers_{0};
	std::atomic<bool> callerSleeps_{false};
	std::atomic<bool> stopping_{false};
};

}

#endif
