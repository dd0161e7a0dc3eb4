#include "CameraWait.h"

#include <NCheck.h>
#include <NObject.h>
#include <NRtsp.h>
#include <NScoped.hpp>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace
{

// The job threads running; never destroyed, since the program may end while
// one runs.
struct JobThreads
{
	std::mutex mutex;
	std::condition_variable ended;
	size_t running = 0;
};

// Made by the first job, so that a module that never starts one (the
// plug-in library's, which may be unloaded) keeps nothing.
std::atomic<JobThreads *> jobsMade{nullptr};

// Clean-ups waiting for every job: while one does, each job is abandoned.
std::atomic<int> closing{0};

// The job this thread runs, if it is a job's.
thread_local CameraJob *pRunning = nullptr;

// Whether a CameraAnswerFromKnown lives on this thread.
thread_local bool answerFromKnown = false;

JobThreads &Jobs() noexcept
{
	static JobThreads *pJobs = [] {
		auto *pMade = new JobThreads;
		jobsMade.store(pMade, std::memory_order_release);
		return pMade;
	}();
	return *pJobs;
}

}

void CameraWait::Come() noexcept
{
	std::lock_guard<std::mutex> held(mutex_);
	came_ = true;
	changed_.notify_all();
}

void CameraWait::End() noexcept
{
	std::lock_guard<std::mutex> held(mutex_);
	ended_ = true;
	changed_.notify_all();
}

CameraWait::Outcome CameraWait::Wait(NInt milliseconds) noexcept
{
	std::unique_lock<std::mutex> held(mutex_);
	const auto settled = [this] { return came_ || ended_; };
	if (milliseconds < 0)
		changed_.wait(held, settled);
	else if (!changed_.wait_for(held, std::chrono::milliseconds(milliseconds), settled))
		return Outcome::timedOut;
	return ended_ ? Outcome::ended : Outcome::came;
}

NResult CameraJob::Launch(std::shared_ptr<CameraJob> job) noexcept
{
	JobThreads *pJobs;
	try
	{
		pJobs = &Jobs();
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	{
		std::lock_guard<std::mutex> held(pJobs->mutex);
		++pJobs->running;
	}
	try
	{
		std::thread([job] { job->Run(); }).detach();
	}
	catch (const std::system_error &error)
	{
		{
			std::lock_guard<std::mutex> held(pJobs->mutex);
			--pJobs->running;
		}
		NSetError(N_E_SYS, error.what());
		return NSetError(N_E_FAILED, "A thread to wait for the camera cannot be started", nullptr, true);
	}
	catch (...)
	{
		std::lock_guard<std::mutex> held(pJobs->mutex);
		--pJobs->running;
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult CameraJob::Start(std::function<NResult()> work, std::function<void()> discard,
	std::shared_ptr<CameraJob> *pJob) noexcept
{
	pJob->reset();
	std::shared_ptr<CameraJob> job;
	try
	{
		job = std::make_shared<CameraJob>(std::move(work), std::move(discard));
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	N_CHECK(Launch(job));
	*pJob = std::move(job);
	return N_OK;
}

NResult CameraJob::Detach(std::function<void()> work) noexcept
{
	std::shared_ptr<CameraJob> job;
	try
	{
		job = std::make_shared<CameraJob>(
			[work = std::move(work)] {
				work();
				return N_OK;
			},
			[] {});
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Nobody takes it: taken from the start, so its thread ends once work
	// returns.
	job->taken_ = true;
	return Launch(std::move(job));
}

bool CameraJob::Abandoned() noexcept
{
	return pRunning && pRunning->GaveUp();
}

bool CameraJob::GaveUp() noexcept
{
	if (closing.load() > 0) return true;
	std::lock_guard<std::mutex> held(mutex_);
	return ended_;
}

NBool CameraJob::StreamWaitInterrupted(void *pJob) noexcept
{
	return static_cast<CameraJob *>(pJob)->GaveUp() ? NTrue : NFalse;
}

void CameraJob::Run() noexcept
{
	pRunning = this;
	// The media library's waits for a stream's server, on this thread or
	// one it waits for, end once the call gave up, as the work's own do.
	RtspSetThreadInterrupt(StreamWaitInterrupted, this);
	const NResult result = work_();
	HNError hError = result < 0 ? NErrorRelease() : nullptr;
	NErrorClear();
	bool taken;
	{
		std::unique_lock<std::mutex> held(mutex_);
		result_ = result;
		hError_ = hError;
		came_ = true;
		changed_.notify_all();
		// The call that waits takes the result or gives up, each with the
		// device lock held, which nobody keeps across a wait for the camera.
		changed_.wait(held, [this] { return taken_ || ended_; });
		taken = taken_;
		if (!taken)
		{
			hError = hError_;
			hError_ = nullptr;
		}
	}
	if (!taken)
	{
		NObjectFree(hError);
		discard_();
		NErrorClear();
	}
	RtspSetThreadInterrupt(nullptr, nullptr);
	pRunning = nullptr;
	// The work's copies go before the thread counts as ended.
	work_ = nullptr;
	discard_ = nullptr;
	JobThreads &jobs = Jobs();
	std::lock_guard<std::mutex> held(jobs.mutex);
	--jobs.running;
	jobs.ended.notify_all();
}

NResult CameraJob::Take() noexcept
{
	std::lock_guard<std::mutex> held(mutex_);
	taken_ = true;
	changed_.notify_all();
	const NResult result = result_;
	if (result < 0)
	{
		NErrorSetAgain(hError_);
		hError_ = nullptr;
	}
	return result;
}

void CameraJob::WaitForAll() noexcept
{
	if (!jobsMade.load(std::memory_order_acquire)) return;
	JobThreads &jobs = Jobs();
	closing.fetch_add(1);
	{
		std::unique_lock<std::mutex> held(jobs.mutex);
		jobs.ended.wait(held, [&] { return jobs.running == 0; });
	}
	closing.fetch_sub(1);
}

CameraAnswerFromKnown::CameraAnswerFromKnown() noexcept : outer_(answerFromKnown)
{
	answerFromKnown = true;
}

CameraAnswerFromKnown::~CameraAnswerFromKnown()
{
	answerFromKnown = outer_;
}

bool CameraAnswerFromKnown::Active() noexcept
{
	return answerFromKnown;
}
