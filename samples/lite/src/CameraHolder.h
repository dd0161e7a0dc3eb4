#ifndef CAMERA_HOLDER_H_INCLUDED
#define CAMERA_HOLDER_H_INCLUDED

// The program's one camera and the thread that takes its frames.  A page
// that shows frames listens with a callback, which runs on the capture
// thread and owns the frame it is given; the thread takes no further frame
// until the listening page reports the last one consumed (or stops
// listening), so at most one frame is on its way to a page.

#include <NTypes.h>
#include <wx/string.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Tessivar::Images
{
class wxNImage;
}

namespace Tessivar::DeviceManager
{
class wxCamera;
}

namespace Tessivar::Samples
{

// Runs on the capture thread; the frame becomes the callback's.
using FrameCallback = void (*)(Images::wxNImage *pFrame, void *pContext);
// Runs on the capture thread, with the holder's mutex held, when the thread
// ends by itself: the camera failed (failed set, reason the failure's text)
// or stopped capturing, as a camera over a video does at the video's end.
// capture names the capture that ended (CameraHolder::HasEnded).
using CaptureEndCallback = void (*)(NUInt64 capture, const wxString &reason, bool failed, void *pContext);

class FrameCapturerThread
{
public:
	FrameCapturerThread(DeviceManager::wxCamera *pCamera, std::mutex &mutex, NUInt64 capture);
	~FrameCapturerThread();
	FrameCapturerThread(const FrameCapturerThread &) = delete;
	FrameCapturerThread &operator=(const FrameCapturerThread &) = delete;

	// Makes the system thread, which waits for Run (or a stop) before it
	// takes a frame; false when the system could not make it.
	bool Create();
	// Lets the thread take frames.
	void Run();
	// Asks the thread to end and waits for it.
	void StopAndJoin();

	DeviceManager::wxCamera *GetCamera() const noexcept { return camera_; }
	NUInt64 GetCapture() const noexcept { return capture_; }
	// The thread ended by itself (not through a stop).
	bool HasEnded() const noexcept { return ended_; }

	// The fields below are the holder's mutex's.
	FrameCallback frameCallback = nullptr;
	void *callbackContext = nullptr;
	CaptureEndCallback endCallback = nullptr;
	void *endContext = nullptr;
	// Counts the holder's Listen calls: a page that stops listening and
	// listens again is a new listener, which owes nothing for a frame the
	// thread gave it before.
	NUInt64 listening = 0;
	bool consumed = false;
	std::condition_variable condition;

private:
	void Entry();
	// Takes frames until a stop (empty result) or until the camera stops
	// capturing (why, for the user).
	wxString CaptureFrames();
	// Tells the end listener why the thread ends, or logs it when nobody
	// listens.
	void ReportEnd(const wxString &reason, bool failed);

	DeviceManager::wxCamera *camera_;
	std::mutex &mutex_;
	const NUInt64 capture_;
	bool running_ = false; // the mutex's
	std::atomic<bool> stop_{false};
	std::atomic<bool> ended_{false};
	std::thread thread_;
};

class CameraHolder
{
public:
	// Takes one reference of the camera manager for the holder's life.
	CameraHolder();
	// Stops capture, then drops the reference.
	~CameraHolder();
	CameraHolder(const CameraHolder &) = delete;
	CameraHolder &operator=(const CameraHolder &) = delete;

	// Runs a camera's start, given as start, and returns once it has
	// returned, throwing what it threw: how a caller waits for a start that
	// may take seconds (a network camera that does not answer), on a thread
	// of the caller's while the window thread goes on.
	using StartRunner = std::function<void(const std::function<void()> &start)>;

	// Starts capturing on pCamera with a new capture thread, after ending a
	// thread that still runs (and stopping capturing on its camera).  The
	// thread is made before capturing starts, so that a camera never
	// captures without a reader.  The camera's start runs through runStart
	// when given, else on the calling thread.  Throws the wrapper exception
	// of a failure.  False when StopStarting ended the start: then nothing
	// captures and no failure is thrown.
	bool StartCapture(DeviceManager::wxCamera *pCamera, const StartRunner &runStart = {});
	// From the thread that called StartCapture while its start runs through
	// runStart (from a window event): ends that start at once, by stopping
	// the camera.  Nothing at other times.
	void StopStarting() noexcept;
	// StartCapture waits for its camera's start.
	bool IsStarting() const noexcept { return starting_ != nullptr; }
	// Ends the capture thread, if any, then stops capturing on the current
	// camera, if any.  The current camera stays.
	void StopCapture();

	// Ends the capture thread, stops capturing on the current camera as far
	// as it still can (a failure goes to the kit's error reports) and
	// forgets it: for a camera that failed, which may be gone by now.
	void GiveUpCamera() noexcept;
	// Ends the capture thread and forgets the current camera without
	// stopping it: for a camera that stopped capturing by itself, as a
	// camera over a video does at the video's end, which has nothing left
	// to stop.  It becomes ranOutCamera.
	void LetRanOutCameraGo() noexcept;

	// Makes (pCallback, pContext) the listener of the holder and of a running
	// thread (NULL: nobody).  A thread waiting for its last frame to be
	// consumed goes on: the listener it gave the frame to has gone, also
	// where the same page listens again (a new visit), which never shows a
	// frame its last visit dropped.
	void Listen(FrameCallback pCallback, void *pContext);
	// The listening page's handler of what its callback posted, on the GUI
	// thread: the frame has reached the page.
	void FrameHandled() noexcept { frameHandled_ = true; }
	// The listening page's idle work: the frame it handled is consumed.  An
	// idle time before the frame is handled consumes nothing, or a second
	// frame could be queued behind one the page has not seen yet.
	void FrameConsumed();
	// Makes (pCallback, pContext) the one told when a capture thread ends by
	// itself (NULL: nobody; the end is then logged).
	void ListenForEnd(CaptureEndCallback pCallback, void *pContext);
	// Whether capture is the current capture and its thread has ended by
	// itself: an end told before the capture was stopped or replaced is
	// stale once it reaches the GUI thread.
	bool HasEnded(NUInt64 capture) const noexcept;

	// The current camera, chosen by the camera selection page; not owned.
	DeviceManager::wxCamera *camera = nullptr;
	// The camera whose capture last ended by itself without failing, as a
	// camera over a video does at the video's end: it gives no frame again
	// until the cameras are listed anew, which forgets it.  Not owned.
	DeviceManager::wxCamera *ranOutCamera = nullptr;

	// Guards the listener, the thread's consumed flag and the taking of a
	// frame; pages also hold it while they change the camera's settings.
	std::mutex &GetMutex() noexcept { return mutex_; }
	bool IsCapturing() const noexcept { return captureThread_ != nullptr; }
	const FrameCapturerThread *GetCaptureThread() const noexcept { return captureThread_.get(); }

private:
	// Ends and frees the capture thread, if any.
	void EndThread() noexcept;
	// Ends the capture thread and stops capturing on pCamera, if any, as
	// far as it still can.
	void GiveUpCamera(DeviceManager::wxCamera *pCamera) noexcept;
	// The holder's listeners into a thread, if any (mutex held): both
	// always name the same ones.
	void CopyListenersToThread() noexcept;

	FrameCallback frameCallback_ = nullptr;
	void *callbackContext_ = nullptr;
	CaptureEndCallback endCallback_ = nullptr;
	void *endContext_ = nullptr;
	NUInt64 listening_ = 0;
	NUInt64 lastCapture_ = 0;
	// Set by FrameHandled, taken by FrameConsumed; a new listener starts
	// with nothing handled.
	std::atomic<bool> frameHandled_{false};
	std::unique_ptr<FrameCapturerThread> captureThread_;
	std::mutex mutex_;
	// The camera whose start StartCapture waits for, and whether
	// StopStarting ended it; the thread's that calls both.
	DeviceManager::wxCamera *starting_ = nullptr;
	bool startStopped_ = false;
};

}

#endif
