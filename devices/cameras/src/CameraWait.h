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
// device may be gone before they run.  The work's own waits must be bounded,
// and those it can leave (a socket's receive) end at once when its call
// gives up (Abandoned; the media library's RTSP waits through the thread's
// interrupt, RtspSetThreadInterrupt), so that a start that a stop ended
// leaves no thread or socket waiting on for the camera.
class CameraJob final : public CameraWait
{
public:
	// Starts work on a new thread; discard frees what work made when nobody
	// takes it (it runs after work whatever work returned).  On failure
	// neither runs, and the failure is -1 "A thread to wait for the camera
	// cannot be started" over the system's reason.
	static NResult Start(std::function<NResult()> work, std::function<void()> discard,
		std::shared_ptr<CameraJob> *pJob) noexcept;

	// Runs work on a job thread that no call waits for (what a device ends
	// after its lock is let go: a logout), counted by WaitForAll.  On
	// failure work does not run.
	static NResult Detach(std::function<void()> work) noexcept;

	// On a job's thread: whether its call gave up (a stop or the device's
	// end), or a module's clean-up waits for every job; the work then stops
	// waiting for the camera.  false on any other thread.
	static bool Abandoned() noexcept;

	// With the device lock held, after Wait gave came and the job is still
	// the device's: the work's result, its failure's record made the calling
	// thread's current error.  Afterwards what the work made is the caller's.
	NResult Take() noexcept;

	// Waits until every job thread of the process has ended: each ends once
	// its work returns and its call took it or gave up.  A module's clean-up
	// waits so, since the work runs in libraries that clean up after it.
	// Meanwhile every job is abandoned, so the wait is not one for a camera.
	static void WaitForAll() noexcept;

	CameraJob(std::function<NResult()> work, std::function<void()> discard) noexcept
		: work_(std::move(work)), discard_(std::move(discard))
	{
	}

private:
	static NResult Launch(std::shared_ptr<CameraJob> job) noexcept;
	void Run() noexcept;
	bool GaveUp() noexcept;
	static NBool StreamWaitInterrupted(void *pJob) noexcept;

	std::function<NResult()> work_;
	std::function<void()> discard_;
	NResult result_ = N_OK;
	HNError hError_ = nullptr;
	bool taken_ = false;
};

// While one lives, the calls of its thread answer from what the device
// knows and reach no camera over the network: a device that would have to
// (a media camera whose reader is made over a URL) answers as one without
// a reader (no formats, no current format, a set that changes nothing).
// CameraMan's initialisation reads its cameras' formats so.
class CameraAnswerFromKnown
{
public:
	CameraAnswerFromKnown() noexcept;
	~CameraAnswerFromKnown();
	CameraAnswerFromKnown(const CameraAnswerFromKnown &) = delete;
	CameraAnswerFromKnown &operator=(const CameraAnswerFromKnown &) = delete;
	static bool Active() noexcept;

private:
	bool outer_;
};

#endif
