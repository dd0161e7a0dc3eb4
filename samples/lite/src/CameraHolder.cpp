#include "CameraHolder.h"
#include <wxNCameras.h>
#include <wx/log.h>
#include <chrono>
#include <system_error>

namespace Tessivar::Samples
{

using DeviceManager::wxCamera;
using DeviceManager::wxCameraMan;

FrameCapturerThread::FrameCapturerThread(wxCamera *pCamera, std::mutex &mutex) : camera_(pCamera), mutex_(mutex)
{
}

FrameCapturerThread::~FrameCapturerThread()
{
	StopAndJoin();
}

bool FrameCapturerThread::Run()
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
	try
	{
		CaptureFrames();
	}
	catch (wxNException *pException)
	{
		// A camera failure ends the pictures; the log shows why on the GUI
		// thread, since a learning page has no button to give up with.
		const std::unique_ptr<wxNException> adopted(pException);
		// A frame call cut short by the stop is no failure.
		if (!stop_) wxLogError(wxS("%s"), pException->GetMessage());
	}
}

void FrameCapturerThread::CaptureFrames()
{
	using namespace std::chrono_literals;
	while (!stop_)
	{
		FrameCallback pCallback = nullptr;
		void *pContext = nullptr;
		std::unique_ptr<Images::wxNImage> frame;
		{
			const std::lock_guard<std::mutex> locked(mutex_);
			consumed = false;
			pCallback = frameCallback;
			pContext = callbackContext;
			frame.reset(camera_->GetFrame());
		}
		if (!frame || !pCallback) continue; // a frame nobody listens for goes at once
		pCallback(frame.release(), pContext);
		std::unique_lock<std::mutex> locked(mutex_);
		// A listener that left, or gave way to another, will consume
		// nothing more.
		while (!consumed && !stop_ && frameCallback == pCallback && callbackContext == pContext)
			condition.wait_for(locked, 500ms);
	}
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

void CameraHolder::StartCapture(wxCamera *pCamera)
{
	if (!pCamera) RaiseArgumentNull(wxS("pCamera"));
	if (captureThread_)
	{
		wxCamera *pOldCamera = captureThread_->GetCamera();
		EndThread();
		CheckResult(CameraStopCapturing(pOldCamera->GetHandle()));
	}
	captureThread_ = std::make_unique<FrameCapturerThread>(pCamera, mutex_);
	CheckResult(CameraStartCapturing(pCamera->GetHandle()));
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		captureThread_->frameCallback = frameCallback_;
		captureThread_->callbackContext = callbackContext_;
	}
	if (!captureThread_->Run()) throw new wxNException(wxS("Could not create capture thread."));
}

void CameraHolder::StopCapture()
{
	EndThread();
	if (camera) CheckResult(CameraStopCapturing(camera->GetHandle()));
}

void CameraHolder::Listen(FrameCallback pCallback, void *pContext)
{
	const std::lock_guard<std::mutex> locked(mutex_);
	frameCallback_ = pCallback;
	callbackContext_ = pContext;
	if (captureThread_)
	{
		captureThread_->frameCallback = pCallback;
		captureThread_->callbackContext = pContext;
		captureThread_->condition.notify_all();
	}
}

void CameraHolder::FrameConsumed()
{
	if (!captureThread_) return;
	const std::lock_guard<std::mutex> locked(mutex_);
	captureThread_->consumed = true;
	captureThread_->condition.notify_one();
}

}
