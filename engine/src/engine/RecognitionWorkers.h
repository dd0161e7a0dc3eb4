#ifndef LV_RECOGNITION_WORKERS_H_INCLUDED
#define LV_RECOGNITION_WORKERS_H_INCLUDED

// The threads of one recognition pass.  The models of the recognition set
// are dealt out in blocks: with M models and n workers, worker i matches
// models i*b .. i*b + b - 1 (b = M / n) and then the single model n*b + i
// when there is one, so the M mod n remaining models go one each to the
// first workers.  A worker owns the matchers of its index and the detail
// lists of its models, so workers never write the same memory.

#include <NThreads.h>
#include <NTypes.h>

#include <functional>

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

// Runs body(i) for i = 0 .. count - 1, each on a core thread started in
// index order with startThread, and joins every thread that started before
// anything is reported, so no worker outlives the call.  Then the first
// failure in index order is raised on the calling thread with the error
// record the worker left (a thread that could not start counts as the
// failure of its index); later failures are dropped.
void RunRecognitionWorkers(NInt32 count, const std::function<void(NInt32)> &body,
	NResult (*startThread)(NThreadStartProc, void *, HNThread *) = NThreadCreate);

}

#endif
