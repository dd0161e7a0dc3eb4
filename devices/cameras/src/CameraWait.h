#ifndef CAMERA_WAIT_H_INCLUDED
#define CAMERA_WAIT_H_INCLUDED

// A call that waits for its camera (a start's login and stream set-up, its
// first frame, a reader made over the network) waits without the device
// lock, so that the device's other entries answer meanwhile.  The call puts
// a CameraWait on the device and lets go of the lock; whoever holds the
// lock next may end the wait (a stop, the device's destruction at a
// refresh or an unplug), which wakes the call at once, and the call gives
// up.  A CameraWait is shared: the waiting call keeps it whole after its
// device is gone.

#include <NErrors.h>
#include <NTypes.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CameraWait
{
public:
	enum class Outcome
	{
		came,    // what the call waits for came
		ended,   // a stop or the device's end: the call gives up
		timedOut // neither within the call's own bound
	};

	virtual ~CameraWait() = default;

	// From any thread.
	void Come() noexcept;
	// With the device lock held.
	void End() noexcept;
	// Waits for Come or End, at most milliseconds (a negative count: until
	// one of them).
	Outcome Wait(NInt milliseconds) noexcept;

protected:
	std::mutex mutex_;
	std::condition_variable changed_;
	bool came_ = false;
	bool ended_ = false;
};

// Work in code that cannot be woken once it waits for the camera (the media
// library's stream set-up, an HTTP login), run on a thread of its own, which
// comes when the work returns.  What the work makes goes to the call that
// waits when it takes it; a call that gave up takes nothing, and the job's
// thread discards what the work made once it returns.  The work and the
// discard read only what they were given (copies, shared objects): the
// device may be gone before they run.  The work's own waits must be bounded.
class CameraJob final : public CameraWait
{
public:
	// Starts work on a new thread; discard frees what work made when nobody
	// takes it (it runs after work whatever work returned).  On failure
	// neither runs.
	static NResult Start(std::function<NResult()> work, std::function<void()> discard,
		std::shared_ptr<CameraJob> *pJob) noexcept;

	// With the device lock held, after Wait gave came and the job is still
	// the device's: the work's result, its failure's record made the calling
	// thread's current error.  Afterwards what the work made is the caller's.
	NResult Take() noexcept;

	// Waits until every job thread of the process has ended: each ends once
	// its work returns and its call took it or gave up.  A module's clean-up
	// waits so, since the work runs in libraries that clean up after it.
	static void WaitForAll() noexcept;

	CameraJob(std::function<NResult()> work, std::function<void()> discard) noexcept
		: work_(std::move(work)), discard_(std::move(discard))
	{
	}

private:
	void Run() noexcept;

	std::function<NResult()> work_;
	std::function<void()> discard_;
	NResult result_ = N_OK;
	HNError hError_ = nullptr;
	bool taken_ = false;
};

#endif
