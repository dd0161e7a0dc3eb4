#include "engine/RecognitionWorkers.h"

#include <NCore.h>
#include <NErrors.h>
#include <NExceptions.hpp>
#include <NObject.h>

#include <vector>

#include "api/LVApiFrame.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

struct WorkerTask
{
	NInt32 index = 0;
	const std::function<void(NInt32)> *pBody = nullptr;
	HNThread hThread = nullptr;
	NResult result = N_OK;
	// The error the worker's thread recorded, taken over by the task.
	HNError hError = nullptr;
};

void *RecognitionWorker(void *pParam)
{
	auto &task = *static_cast<WorkerTask *>(pParam);
	const NResult initResult = NCoreThreadInit();
	if (N_FAILED(initResult))
	{
		task.result = initResult;
		task.hError = NErrorRelease();
		return nullptr;
	}
	task.result = LVCatchAll([&] { (*task.pBody)(task.index); });
	if (N_FAILED(task.result)) task.hError = NErrorRelease();
	NCoreThreadUninit();
	return nullptr;
}

// Joins and frees every started thread; what the caller's thread recorded
// meanwhile is kept aside and put back.
void JoinAll(std::vector<WorkerTask> &tasks) noexcept
{
	HNError hPending = NErrorRelease();
	for (WorkerTask &task : tasks)
	{
		if (!task.hThread) continue;
		const NResult joined = NThreadJoin(task.hThread);
		if (N_FAILED(joined) && N_SUCCEEDED(task.result))
		{
			task.result = joined;
			task.hError = NErrorRelease();
		}
		NObjectFree(task.hThread);
		task.hThread = nullptr;
	}
	NErrorSetAgain(hPending);
}

void FreeErrors(std::vector<WorkerTask> &tasks) noexcept
{
	for (WorkerTask &task : tasks)
	{
		NObjectFree(task.hError);
		task.hError = nullptr;
	}
}

}

void RunRecognitionWorkers(NInt32 count, const std::function<void(NInt32)> &body,
	NResult (*startThread)(NThreadStartProc, void *, HNThread *))
{
	if (count <= 0) return;
	std::vector<WorkerTask> tasks(static_cast<size_t>(count));
	for (NInt32 i = 0; i < count; i++)
	{
		WorkerTask &task = tasks[static_cast<size_t>(i)];
		task.index = i;
		task.pBody = &body;
		const NResult started = startThread(RecognitionWorker, &task, &task.hThread);
		if (N_FAILED(started))
		{
			task.hThread = nullptr;
			task.result = started;
			task.hError = NErrorRelease();
			break;
		}
	}
	JoinAll(tasks);
	for (WorkerTask &task : tasks)
	{
		if (N_SUCCEEDED(task.result)) continue;
		const NResult code = task.result;
		NErrorSetAgain(task.hError);
		task.hError = nullptr;
		FreeErrors(tasks);
		ThrowLastError(code);
	}
	FreeErrors(tasks);
}

}
