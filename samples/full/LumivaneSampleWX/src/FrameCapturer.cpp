#include "FrameCapturer.h"

#include "CameraConfigurationDialog.h"
#include "ImageLoader.h"
#include "RecognizeTask.h"

#include <NCore.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace Tessivar::Samples
{

using DeviceManager::wxCameraMan;
using Images::wxNImage;

wxDEFINE_EVENT(wxEVT_CAPTURE_THREAD, CaptureEvent);

namespace
{

// The writer takes 24-bit RGB frames only: a grey camera's frames are made
// RGB on the way.
void WriteFrame(Video::wxNVideoWriter &writer, wxNImage *pImage)
{
	const std::unique_ptr<wxNImage> pRgb(pImage->RgbCopyIfNeeded());
	writer.AddFrame(pRgb ? pRgb.get() : pImage);
}

}

CaptureEvent::CaptureEvent(int id, wxNImage *pImage) : wxCommandEvent(wxEVT_CAPTURE_THREAD, id), image_(pImage)
{
}

wxEvent *CaptureEvent::Clone() const
{
	auto *pCopy = new CaptureEvent(GetId());
	pCopy->SetInt(GetInt());
	pCopy->SetString(GetString().Clone());
	pCopy->SetExtraLong(GetExtraLong());
	return pCopy;
}

FrameCapturerThread::FrameCapturerThread(DeviceManager::wxCamera *pCamera, wxEvtHandler *pSink)
	: wxThread(wxTHREAD_JOINABLE), camera_(pCamera), sink_(pSink)
{
}

void FrameCapturerThread::RequestStop(int value)
{
	bool stopStart = false;
	{
		const wxMutexLocker locked(mutex_);
		stop_ = value;
		stopStart = starting_;
		frameReleased_.Signal();
	}
	if (!stopStart) return;
	// Outside the lock: the start may end meanwhile, and a camera stopped
	// after it started stops its capture just the same.
	try
	{
		camera_->StopCapturing();
	}
	catch (wxNException *pException)
	{
		// The capture thread stops the camera again on its way out.
		delete pException;
	}
}

bool FrameCapturerThread::BeginStart()
{
	const wxMutexLocker locked(mutex_);
	starting_ = stop_ == Capturing;
	return starting_;
}

void FrameCapturerThread::EndStart()
{
	const wxMutexLocker locked(mutex_);
	starting_ = false;
}

void FrameCapturerThread::ReleaseFrame()
{
	const wxMutexLocker locked(mutex_);
	frameTaken_ = true;
	frameReleased_.Signal();
}

void FrameCapturerThread::Post(wxEvent *pEvent)
{
	wxQueueEvent(sink_, pEvent);
}

void FrameCapturerThread::PostFinished(bool cameraEnded, const wxString &notStarted)
{
	if (stop_ == Abort) return;
	auto *pEvent = new CaptureEvent(CaptureEvent::ID_FINISHED);
	pEvent->SetInt(cameraEnded ? 1 : 0);
	pEvent->SetString(notStarted.Clone());
	Post(pEvent);
}

void FrameCapturerThread::PostFailed(const wxNException &failure, bool starting)
{
	auto *pEvent = new CaptureEvent(CaptureEvent::ID_FAILED);
	pEvent->SetInt(failure.GetCode());
	pEvent->SetString(failure.GetMessage().Clone());
	pEvent->SetExtraLong(starting ? 1 : 0);
	Post(pEvent);
}

void FrameCapturerThread::Capture()
{
	if (!BeginStart())
	{
		PostFinished(false);
		return;
	}
	try
	{
		camera_->StartCapturing();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		EndStart();
		if (stop_ == Capturing)
		{
			PostFailed(*adopted, true);
			return;
		}
		// The stop ended a start that still waited for the camera.
		PostFinished(false, wxS("The camera had not answered its start when the capture was finished: check that "
								"it is on, reachable from this computer and not used by another program."));
		return;
	}
	EndStart();
	bool ended = false;
	while (stop_ == Capturing)
	{
		std::unique_ptr<wxNImage> pImage(camera_->GetFrame());
		// A camera over a video file stops by itself at the file's end and
		// gives no frame after it: the capture ends as a finish does, so
		// that what was recorded is kept.
		if (!pImage && !camera_->IsCapturing())
		{
			ended = true;
			break;
		}
		frameTaken_ = false;
		Post(new CaptureEvent(CaptureEvent::ID_FRAME, pImage.release()));
		wxMutexLocker locked(mutex_);
		while (!frameTaken_ && stop_ == Capturing) frameReleased_.WaitTimeout(100);
	}
	// A camera that stopped by itself has nothing left to stop; one that
	// was unplugged is being taken apart by the kit meanwhile.
	if (!ended) camera_->StopCapturing();
	PostFinished(ended);
}

wxThread::ExitCode FrameCapturerThread::Entry()
{
	NCoreThreadInit();
	try
	{
		Capture();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		// Asked to stop, the capture ends as asked: what the camera said
		// then is how the stop ended its start or its frame.
		if (stop_ != Capturing)
			PostFinished(false);
		else
			PostFailed(*adopted, false);
	}
	NCoreThreadUninit();
	return nullptr;
}

FrameCapturer::FrameCapturer(wxWindow *pFrame, RecognizeTask *pRecognizeTask, FileChooser chooseFile)
	: frame_(pFrame), recognizeTask_(pRecognizeTask), chooseFile_(std::move(chooseFile))
{
}

FrameCapturer::~FrameCapturer()
{
	if (thread_)
	{
		thread_->RequestStop(FrameCapturerThread::Abort);
		thread_->Wait();
		thread_.reset();
	}
	DiscardEmptyRecording();
	writer_.reset();
	writerOptions_.reset();
	DropCameraManager();
}

void FrameCapturer::DropCameraManager() noexcept
{
	if (!cameraManagerUp_) return;
	cameraManagerUp_ = false;
	try
	{
		wxCameraMan::Uninitialize();
	}
	catch (wxNException *pException)
	{
		delete pException;
	}
}

bool FrameCapturer::OnKey(wxKeyEvent &event)
{
	const int key = event.GetKeyCode();
	if (key != WXK_RETURN && key != WXK_ESCAPE) return false;
	if (thread_) thread_->RequestStop(FrameCapturerThread::Finish);
	return true;
}

void FrameCapturer::SetFrame(int, wxNImage *)
{
}

int FrameCapturer::GetCount()
{
	return 0;
}

FrameShapes *FrameCapturer::GetShapes()
{
	return nullptr;
}

bool FrameCapturer::ChooseVideoFile(wxWindow *pParent, wxString *pFileName)
{
	wxFileDialog dialog(pParent, wxS("Save captured video"), wxString(), wxString(), wxS("AVI Files|*.avi"),
		wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, wxDefaultPosition, wxDefaultSize, wxS("filedlg"));
	if (dialog.ShowModal() != wxID_OK) return false;
	*pFileName = dialog.GetPath();
	return true;
}

bool FrameCapturer::Start()
{
	if (thread_) return false;
	try
	{
		wxCameraMan::Initialize();
		cameraManagerUp_ = true;
		// None that can be used: the user is told why, when the kit or a
		// camera that went said so.
		if (const DeviceManager::wxCameraChoice choice = wxCameraMan::GetChoice(); choice.cameras.empty())
		{
			wxMessageBox(choice.text, wxS("Message"), wxOK, frame_);
			DropCameraManager();
			return false;
		}
		CameraVideoFormat format{};
		DeviceManager::wxCamera *pCamera = nullptr;
		int formatIndex = -1;
		{
			CameraConfigurationDialog dialog(frame_, wxS("Camera Configuration"), wxSize(246, 193));
			if (dialog.ShowModal() != wxID_OK || !dialog.GetSelection(&format, &pCamera))
			{
				DropCameraManager();
				return false;
			}
			formatIndex = dialog.GetFormatIndex();
		}
		if (!recognizeTask_)
		{
			wxString fileName;
			if (!chooseFile_(frame_, &fileName))
			{
				DropCameraManager();
				return false;
			}
			// The file plays at 30 frames a second whatever the camera's rate;
			// the camera keeps the format it listed, which is the only kind
			// it accepts.
			writerOptions_ = std::make_unique<Video::wxNVideoWriterOptions>(frame_);
			try
			{
				writer_ = std::make_unique<Video::wxNVideoWriter>(fileName, format.Width, format.Height, 30.0,
					writerOptions_.get());
				fileName_ = fileName;
			}
			catch (wxNException *pException)
			{
				const std::unique_ptr<wxNException> adopted(pException);
				writerOptions_.reset();
				// The kit names the file and the system's reason.
				wxMessageBox(adopted->GetMessage(), wxS("Message"), wxOK, frame_);
				DropCameraManager();
				return false;
			}
		}
		pCamera->SetCurrentVideoFormatAt(formatIndex);
		cameraId_ = pCamera->GetId();
		camera_ = pCamera;
		auto pThread = std::make_unique<FrameCapturerThread>(camera_, frame_->GetEventHandler());
		if (pThread->Create() != wxTHREAD_NO_ERROR) return false;
		thread_ = std::move(pThread);
		thread_->Run();
		return true;
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		wxMessageBox(wxString::Format(wxS("Could not start capturing from camera: %s"), adopted->GetMessage()),
			wxS("Message"), wxOK, frame_);
		DropCameraManager();
		return false;
	}
}

FrameShapes *FrameCapturer::ProcessFrame(wxNImage *pImage)
{
	FrameShapes *pShapes = nullptr;
	if (!pImage)
	{
		// The camera had no frame yet.
	}
	else if (recognizeTask_)
	{
		Recognition().SetTrackingImageSize(
			LVSize{static_cast<NInt32>(pImage->GetWidth()), static_cast<NInt32>(pImage->GetHeight())});
		recognizeTask_->SetFrame(0, pImage);
		pShapes = recognizeTask_->GetShapes();
	}
	else
	{
		++picturesTaken_;
		try
		{
			WriteFrame(*writer_, pImage);
		}
		catch (wxNException *pException)
		{
			const std::unique_ptr<wxNException> adopted(pException);
			// The thread still waits for this frame while the box shows, so
			// the end of the capture cannot arrive and delete this capturer
			// under the box.
			wxMessageBox(wxString::Format(wxS("Could not write video frame: %s"), adopted->GetMessage()),
				wxS("Message"), wxOK, frame_);
			thread_->RequestStop(FrameCapturerThread::Finish);
			return nullptr;
		}
	}
	thread_->ReleaseFrame();
	return pShapes;
}

void FrameCapturer::CloseWriter()
{
	writer_.reset();
}

bool FrameCapturer::DiscardEmptyRecording()
{
	if (!IsRecording() || picturesTaken_ > 0 || fileName_.empty()) return false;
	CloseWriter();
	if (wxFileExists(fileName_)) wxRemoveFile(fileName_);
	return true;
}

std::unique_ptr<VideoLoader> FrameCapturer::MakeVideoLoader()
{
	if (writer_ || fileName_.empty()) return nullptr;
	auto pLoader = std::make_unique<VideoLoader>(fileName_);
	if (!pLoader->Load()) return nullptr;
	return pLoader;
}

}
