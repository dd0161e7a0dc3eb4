#ifndef CAMERA_HOLDER_H_INCLUDED
#define CAMERA_HOLDER_H_INCLUDED

// The program's one camera and the thread that takes its frames.  A page
// that shows frames listens with a callback, which runs on the capture
// thread and owns the frame it is given; the thread takes no further frame
// until the listening page reports the last one consumed (or stops
// listening), so at most one frame is on its way to a page.

#include <atomic>
#include <condition_variable>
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

class FrameCapturerThread
{
public:
	FrameCapturerThread(DeviceManager::wxCamera *pCamera, std::mutex &mutex);
	~FrameCapturerThread();
	FrameCapturerThread(const FrameCapturerThread &) = delete;
	FrameCapturerThread &operator=(const FrameCapturerThread &) = delete;

	// Starts the thread; false when the system could not make it.
	bool Run();
	// Asks the thread to end and waits for it.
	void StopAndJoin();

	DeviceManager::wxCamera *GetCamera() const noexcept { return camera_; }

	// The fields below are the holder's mutex's.
	FrameCallback frameCallback = nullptr;
	void *callbackContext = nullptr;
	bool consumed = false;
	std::condition_variable condition;

private:
	void Entry();
	void CaptureFrames();

	DeviceManager::wxCamera *camera_;
	std::mutex &mutex_;
	std::atomic<bool> stop_{false};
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

	// Starts capturing on pCamera with a new capture thread, after ending a
	// thread that still runs (and stopping capturing on its camera).
	// Throws the wrapper exception of a failure.
	void StartCapture(DeviceManager::wxCamera *pCamera);
	// Ends the capture thread, if any, then stops capturing on the current
	// camera, if any.  The current camera stays.
	void StopCapture();

	// Makes (pCallback, pContext) the listener of the holder and of a running
	// thread (NULL: nobody).  A thread waiting for its last frame to be
	// consumed goes on: the listener it gave the frame to has gone.
	void Listen(FrameCallback pCallback, void *pContext);
	// The listening page's idle work: the frame it was given is consumed.
	void FrameConsumed();

	// The current camera, chosen by the camera selection page; not owned.
	DeviceManager::wxCamera *camera = nullptr;

	// Guards the listener, the thread's consumed flag and the taking of a
	// frame; pages also hold it while they change the camera's settings.
	std::mutex &GetMutex() noexcept { return mutex_; }
	bool IsCapturing() const noexcept { return captureThread_ != nullptr; }
	const FrameCapturerThread *GetCaptureThread() const noexcept { return captureThread_.get(); }

private:
	// Ends and frees the capture thread, if any.
	void EndThread() noexcept;

	FrameCallback frameCallback_ = nullptr;
	void *callbackContext_ = nullptr;
	std::unique_ptr<FrameCapturerThread> captureThread_;
	std::mutex mutex_;
};

}

#endif
