#include "CameraHolder.h"
#include <NErrors.h>
#include <wxNCameras.h>
#include <wx/log.h>
#include <chrono>
#include <system_error>

namespace Tessivar::Samples
{

using DeviceManager::wxCamera;
using DeviceManager::wxCameraMan;

FrameCapturerThread::FrameCapturerThread(wxCamera *pCamera, std::mutex &mutex, NUInt64 capture)
	: camera_(pCamera), mutex_(mutex), capture_(capture)
{
}

FrameCapturerThread::~FrameCapturerThread()
{
	StopAndJoin();
}

bool FrameCapturerThread::Create()
{
	try
	{
		thread_ = std::thread(&FrameCapturerThread::Entry, this);
		return true;
	}
	catch (const std::system_error &)
	{
		return false;
	}
}

void FrameCapturerThread::Run()
{
	const std::lock_guard<std::mutex> locked(mutex_);
	running_ = true;
	condition.notify_all();
}

void FrameCapturerThread::StopAndJoin()
{
	stop_ = true;
	{
		// Under the mutex, so that a waiter between its test and its wait
		// cannot miss the wake-up.
		const std::lock_guard<std::mutex> locked(mutex_);
		condition.notify_all();
	}
	if (thread_.joinable()) thread_.join();
}

void FrameCapturerThread::Entry()
{
	{
		std::unique_lock<std::mutex> locked(mutex_);
		condition.wait(locked, [this] { return running_ || stop_; });
	}
	if (stop_) return;
	wxString reason;
	bool failed = false;
	try
	{
		reason = CaptureFrames();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		reason = wxNException::ToString(pException);
		failed = true;
	}
	// A frame call cut short by the stop is no failure.
	if (!stop_ && !reason.empty()) ReportEnd(reason, failed);
}

void FrameCapturerThread::ReportEnd(const wxString &reason, bool failed)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	ended_ = true;
	// A learning page has no button to give up with: somebody must hear.
	if (endCallback)
		endCallback(capture_, reason, failed, endContext);
	else
		wxLogError(wxS("%s"), reason);
}

wxString FrameCapturerThread::CaptureFrames()
{
	using namespace std::chrono_literals;
	while (!stop_)
	{
		FrameCallback pCallback = nullptr;
		void *pContext = nullptr;
		NUInt64 listener = 0;
		std::unique_ptr<Images::wxNImage> frame;
		{
			const std::lock_guard<std::mutex> locked(mutex_);
			consumed = false;
			pCallback = frameCallback;
			pContext = callbackContext;
			listener = listening;
			frame.reset(camera_->GetFrame());
		}
		if (!frame)
		{
			// A camera over a file that has ended gives no frame ever again.
			NBool capturing = NTrue;
			CheckResult(CameraIsCapturing(camera_->GetHandle(), &capturing));
			if (!capturing && !stop_) return wxS("The camera stopped capturing.");
			continue;
		}
		if (!pCallback) continue; // a frame nobody listens for goes at once
		pCallback(frame.release(), pContext);
		std::unique_lock<std::mutex> locked(mutex_);
		// A listener that left, or gave way to another, will consume
		// nothing more: also a page that left and came back while its
		// callback ran, whose new visit dropped that frame unshown.
		while (!consumed && !stop_ && listening == listener) condition.wait_for(locked, 500ms);
	}
	return wxString();
}

CameraHolder::CameraHolder()
{
	wxCameraMan::Initialize();
}

CameraHolder::~CameraHolder()
{
	try
	{
		StopCapture();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		wxLogError(wxS("%s"), pException->GetMessage());
	}
	try
	{
		wxCameraMan::Uninitialize();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		wxLogError(wxS("%s"), pException->GetMessage());
	}
}

void CameraHolder::EndThread() noexcept
{
	if (captureThread_)
	{
		captureThread_->StopAndJoin();
		captureThread_.reset();
	}
}

bool CameraHolder::StartCapture(wxCamera *pCamera, const StartRunner &runStart)
{
	if (!pCamera) RaiseArgumentNull(wxS("pCamera"));
	if (captureThread_)
	{
		wxCamera *pOldCamera = captureThread_->GetCamera();
		EndThread();
		CheckResult(CameraStopCapturing(pOldCamera->GetHandle()));
	}
	captureThread_ = std::make_unique<FrameCapturerThread>(pCamera, mutex_, ++lastCapture_);
	if (!captureThread_->Create()) throw new wxNException(wxS("Could not create capture thread."));
	const auto handle = pCamera->GetHandle();
	const auto start = [handle] { CheckResult(CameraStartCapturing(handle)); };
	starting_ = pCamera;
	startStopped_ = false;
	try
	{
		if (runStart)
			runStart(start);
		else
			start();
	}
	catch (wxNException *pException)
	{
		starting_ = nullptr;
		if (!startStopped_) throw;
		// What the camera said is how the stop ended its start.
		delete pException;
	}
	catch (...)
	{
		starting_ = nullptr;
		throw;
	}
	starting_ = nullptr;
	if (startStopped_)
	{
		// A start that ended just before the stop reached it is stopped
		// now; the thread never took a frame.
		GiveUpCamera(pCamera);
		return false;
	}
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		CopyListenersToThread();
	}
	captureThread_->Run();
	return true;
}

void CameraHolder::StopStarting() noexcept
{
	if (!starting_ || startStopped_) return;
	startStopped_ = true;
	if (const NResult result = CameraStopCapturing(starting_->GetHandle()); result < 0) NErrorSuppress(result);
}

void CameraHolder::StopCapture()
{
	EndThread();
	if (camera) CheckResult(CameraStopCapturing(camera->GetHandle()));
}

void CameraHolder::GiveUpCamera() noexcept
{
	GiveUpCamera(camera);
	camera = nullptr;
}

void CameraHolder::GiveUpCamera(wxCamera *pCamera) noexcept
{
	EndThread();
	if (pCamera)
		try
		{
			if (const NResult result = CameraStopCapturing(pCamera->GetHandle()); result < 0) NErrorSuppress(result);
		}
		catch (wxNException *pException)
		{
			// The camera object itself is gone: nothing is left to stop.
			delete pException;
		}
}

void CameraHolder::LetRanOutCameraGo() noexcept
{
	EndThread();
	ranOutCamera = camera;
	camera = nullptr;
}

void CameraHolder::CopyListenersToThread() noexcept
{
	if (!captureThread_) return;
	captureThread_->frameCallback = frameCallback_;
	captureThread_->callbackContext = callbackContext_;
	captureThread_->endCallback = endCallback_;
	captureThread_->endContext = endContext_;
	captureThread_->listening = listening_;
}

void CameraHolder::Listen(FrameCallback pCallback, void *pContext)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	frameCallback_ = pCallback;
	callbackContext_ = pContext;
	++listening_;
	frameHandled_ = false;
	CopyListenersToThread();
	if (captureThread_) captureThread_->condition.notify_all();
}

void CameraHolder::ListenForEnd(CaptureEndCallback pCallback, void *pContext)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	endCallback_ = pCallback;
	endContext_ = pContext;
	CopyListenersToThread();
}

bool CameraHolder::HasEnded(NUInt64 capture) const noexcept
{
	return captureThread_ && captureThread_->GetCapture() == capture && captureThread_->HasEnded();
}

void CameraHolder::FrameConsumed()
{
	if (!frameHandled_.exchange(false) || !captureThread_) return;
	const std::lock_guard<std::mutex> locked(mutex_);
	captureThread_->consumed = true;
	captureThread_->condition.notify_one();
}

}
