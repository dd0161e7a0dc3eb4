#ifndef FRAME_CAPTURER_H_INCLUDED
#define FRAME_CAPTURER_H_INCLUDED

// The task that takes frames from a camera: live recognition of every frame
// with its own recognition task, or recording into an AVI file that then
// becomes a video source.  A worker thread takes one frame at a time and
// posts it to the frame; it takes the next only when the frame is done with
// it, so slow recognition drops frames instead of queueing them.

#include "Task.h"

#include <wxNCameras.h>
#include <wxNVideoWriter.h>
#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Tessivar::Samples
{

class RecognizeTask;
class VideoLoader;

// An event of the capture thread: 7000 capturing failed (the code as the
// integer, the message as the text; the extra long 1 when the camera's start
// failed, 0 when a frame did), 7001 a frame was taken (the image),
// 7002 capturing finished (the integer 1 when the camera stopped by itself,
// as a camera over a video file does at the file's end; 0 when asked to;
// the text, when the camera had not started by then, says so).
// The event owns its image until it is taken, so an event that no one
// handles frees it.
class CaptureEvent : public wxCommandEvent
{
public:
	enum
	{
		ID_FAILED = 7000,
		ID_FRAME = 7001,
		ID_FINISHED = 7002
	};

	CaptureEvent(int id, Images::wxNImage *pImage = nullptr);
	// A copy carries no image: only one event can own it.
	wxEvent *Clone() const override;

	// A 7002 of a camera that stopped by itself.
	bool CameraEnded() const noexcept { return GetId() == ID_FINISHED && GetInt() != 0; }
	// A 7000 of a camera that could not start.
	bool StartFailed() const noexcept { return GetId() == ID_FAILED && GetExtraLong() != 0; }
	Images::wxNImage *GetImage() const noexcept { return image_.get(); }
	Images::wxNImage *TakeImage() noexcept { return image_.release(); }

private:
	std::unique_ptr<Images::wxNImage> image_;
};

wxDECLARE_EVENT(wxEVT_CAPTURE_THREAD, CaptureEvent);

class FrameCapturerThread : public wxThread
{
public:
	enum Stop
	{
		Capturing = 0,
		Finish = 1,
		Abort = 2
	};

	FrameCapturerThread(DeviceManager::wxCamera *pCamera, wxEvtHandler *pSink);

	int GetStop() const noexcept { return stop_; }
	// Finish or Abort; wakes a thread that waits for its frame, and stops
	// the camera of a start that still waits for it (a network camera that
	// does not answer), which ends that start at once.  Once asked, the
	// capture ends as asked, whatever the camera says meanwhile: a start
	// ended so is no failure.
	void RequestStop(int value);
	// The frame is done with the posted image: the thread takes the next.
	void ReleaseFrame();

protected:
	ExitCode Entry() override;

private:
	void Capture();
	// Marks the start as running, unless a stop was asked for first.
	bool BeginStart();
	void EndStart();
	// The 7002 of a capture that ended, unless it was aborted.
	void PostFinished(bool cameraEnded, const wxString &notStarted = wxString());
	// The 7000 of a failure the capture was not asked to end with.
	void PostFailed(const wxNException &failure, bool starting);
	void Post(wxEvent *pEvent);

	DeviceManager::wxCamera *camera_;
	wxEvtHandler *sink_;
	std::atomic<int> stop_{Capturing};
	wxMutex mutex_;
	wxCondition frameReleased_{mutex_};
	std::atomic<bool> frameTaken_{false};
	// The camera's start runs; under mutex_.
	bool starting_ = false;
};

class FrameCapturer : public Task
{
public:
	// Asks for the file to record into; false when the user cancels.
	using FileChooser = std::function<bool(wxWindow *pParent, wxString *pFileName)>;

	// Without pRecognizeTask, records; the capturer owns a given task.
	FrameCapturer(wxWindow *pFrame, RecognizeTask *pRecognizeTask, FileChooser chooseFile = ChooseVideoFile);
	~FrameCapturer() override;

	// Enter and Escape finish a running capture.
	bool OnKey(wxKeyEvent &event) override;
	void SetFrame(int index, Images::wxNImage *pImage) override;
	int GetCount() override;
	FrameShapes *GetShapes() override;

	// Lets the user choose the camera, its format and (recording) the file,
	// and starts the thread; false when the user cancels or anything fails
	// (shown), with no thread running.
	bool Start();
	// One frame of event 7001, on the GUI thread: the recognised outlines
	// (live recognition) or NULL (recording).
	FrameShapes *ProcessFrame(Images::wxNImage *pImage);
	// The recorded file as a loaded frame source, once the writer is gone;
	// NULL in live recognition or when the file cannot be loaded.
	std::unique_ptr<VideoLoader> MakeVideoLoader();
	// Completes the recorded file.
	void CloseWriter();
	// Completes and deletes a recording the camera gave no picture for (an
	// AVI file of a header alone); false when it holds any.  A capturer
	// freed before that (the program closes, or the mode is left) deletes
	// such a file too: however the capture ends, it leaves no empty
	// recording.  A file the writer could not be made for is never touched.
	bool DiscardEmptyRecording();

	FrameCapturerThread *GetThread() const noexcept { return thread_.get(); }
	bool HasWriter() const noexcept { return writer_ != nullptr; }
	bool IsRecording() const noexcept { return !recognizeTask_; }
	const wxString &GetFileName() const noexcept { return fileName_; }
	// The id of the chosen camera, once Start has chosen it.
	const wxString &GetCameraId() const noexcept { return cameraId_; }

	// The save dialog of the recording.
	static bool ChooseVideoFile(wxWindow *pParent, wxString *pFileName);

private:
	void DropCameraManager() noexcept;

	wxWindow *frame_;
	DeviceManager::wxCamera *camera_ = nullptr;
	std::unique_ptr<FrameCapturerThread> thread_;
	std::unique_ptr<RecognizeTask> recognizeTask_;
	std::unique_ptr<Video::wxNVideoWriter> writer_;
	std::unique_ptr<Video::wxNVideoWriterOptions> writerOptions_;
	// Set once the writer made the file.
	wxString fileName_;
	wxString cameraId_;
	// Pictures the camera gave, on the GUI thread.
	int picturesTaken_ = 0;
	bool cameraManagerUp_ = false;
	FileChooser chooseFile_;
};

}

#endif
