// The main frame's way through the frames of its source: showing a frame
// with the task's outlines, stepping, playing, zooming and the frame-level
// commands of the task.
#include "LVSampleFrm.h"

#include "FrameCapturer.h"
#include "LVView.h"
#include "ProgressRun.h"
#include "SampleGlobals.h"
#include "Task.h"

#include <wxNCameras.h>

#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Tessivar::Samples
{

const double LVSampleFrm::ZoomLevels[6] = {0.25, 0.5, 1.0, 2.0, 3.0, 4.0};

int LVSampleFrm::NearestZoomLevel(double scale)
{
	int nearest = 0;
	for (int level = 1; level < static_cast<int>(std::size(ZoomLevels)); ++level)
		if (std::fabs(ZoomLevels[level] - scale) < std::fabs(ZoomLevels[nearest] - scale)) nearest = level;
	return nearest;
}

void LVSampleFrm::ShowFrame(int index)
{
	int count = task_ && source_ ? source_->GetCount() : 0;
	if (count > 0)
	{
		// One unreadable file of many is a frame that fails to load, not a
		// failure of the command: the index still moves past it.
		std::unique_ptr<Images::wxNImage> pImage;
		wxString failure, cutFailure;
		// A jump or a step back may decode from a key picture well before
		// the frame.
		std::optional<wxBusyCursor> busy;
		if (index != frameIndex_ + 1) busy.emplace();
		readCancelled_ = false;
		for (;;)
		{
			index = index < 0 ? 0 : (index >= count ? count - 1 : index);
			try
			{
				pImage.reset(source_->GetImage(index));
			}
			catch (wxNException *pException)
			{
				const std::unique_ptr<wxNException> adopted(pException);
				failure = adopted->GetMessage();
			}
			// A video may end before the count its length and rate gave:
			// the source then counts fewer frames, and the last it holds
			// shows in place of one it never held.  The task keeps its
			// larger count; the frames past the end are never shown.  So
			// too where the read failed because the file is cut short
			// there, whose failure is still told, once.
			const int found = source_->GetCount();
			if (!pImage && !failure.empty() && found > 0 && found < count && index >= found)
			{
				cutFailure = failure;
				failure.clear();
			}
			else if (pImage || !failure.empty() || found <= 0 || found >= count)
			{
				break;
			}
			count = found;
		}
		busy.reset();
		if (readCancelled_)
		{
			// The frame shown stays, under its own number.
			timer_.Stop();
			frameNumber_->SetValue(wxString::Format(wxS("%d"), frameIndex_ + 1));
			return;
		}
		view_->SetImage(pImage.get());
		if (pImage)
		{
			TheEngine().GetRecognition()->SetTrackingImageSize(
				LVSize{static_cast<NInt32>(pImage->GetWidth()), static_cast<NInt32>(pImage->GetHeight())});
			task_->SetFrame(index, pImage.get());
			FrameShapes *pShapes = task_->GetShapes();
			view_->SetShapes(pShapes);
			view_->SetKeyListener(task_.get());
			ShowFoundCount(pShapes);
		}
		else
		{
			SetStatusText(wxS("Error while loading frame."), 0);
			view_->SetShapes(nullptr);
			view_->SetKeyListener(nullptr);
		}
		frameIndex_ = index;
		SetStatusText(wxString::Format(wxS("(%d / %d) %s"), frameIndex_ + 1, count, source_->GetName(index)), 1);
		frameNumber_->SetValue(wxString::Format(wxS("%d"), frameIndex_ + 1));
		if (!pImage || !cutFailure.empty())
		{
			// Playback ends at the first frame that fails: a damaged file
			// fails on every frame from there, one box a tick.
			timer_.Stop();
			const wxString name = source_->GetName(index);
			wxString text;
			if (!cutFailure.empty())
			{
				failure = cutFailure;
				text = wxString::Format(
					wxS("The video ends before the frame asked for: the file is cut short after frame %d, "
						"which is shown."),
					count);
			}
			else if (wxFileName::FileExists(name))
				text = source_->UnreadableText(index);
			else
				text = wxS("Failed to load frame. Most likely the file was not found or format is invalid.");
			text << wxS("\n\n") << name;
			if (!failure.empty()) text << wxS(": ") << failure;
			wxMessageBox(text, wxS("Message"), wxOK | wxCENTRE, this);
		}
	}
	else
	{
		view_->SetImage(nullptr);
		view_->SetShapes(nullptr);
		view_->SetKeyListener(nullptr);
		SetStatusText(wxS("No images loaded"), 1);
	}
	view_->Refresh();
}

void LVSampleFrm::ReadLongWithProgress()
{
	auto *pVideo = dynamic_cast<VideoLoader *>(source_.get());
	if (!pVideo) return;
	pVideo->SetLongReads(
		[this](int pictures, const ProgressWork &read)
		{
			readCancelled_ = RunWithProgress(this, wxS("Reading video"),
				wxS("Reading the video's frames up to the one asked for..."), pictures, read);
			return readCancelled_;
		});
}

void LVSampleFrm::ShowFoundCount(const FrameShapes *pShapes)
{
	const int found = pShapes ? pShapes->GetCount() : 0;
	SetStatusText(found != 0 ? wxString::Format(wxS("Found %d object(s)"), found) : wxS("No objects found"), 0);
}

std::vector<int> LVSampleFrm::FrameListNumbers(int count)
{
	// Steps of 1, 2 and 5 times a power of ten, the first that keeps the
	// list within its length.
	int step = 1;
	for (int power = 1; count / step > FrameListLength; power *= 10)
		for (int factor : {1, 2, 5})
			if (count / step > FrameListLength) step = factor * power;
	std::vector<int> numbers;
	if (count > 0) numbers.push_back(1);
	for (int number = step; number <= count; number += step)
		if (number > 1) numbers.push_back(number);
	if (count > 1 && numbers.back() != count) numbers.push_back(count);
	return numbers;
}

void LVSampleFrm::FillFrameList()
{
	frameNumber_->Clear();
	if (source_)
	{
		const int count = source_->GetCount();
		// Each line of the toolkit's list costs more the more it holds (a
		// long video's would take seconds): a long video lists evenly
		// spaced numbers, and any other is typed.
		wxArrayString numbers;
		for (int number : FrameListNumbers(count)) numbers.Add(wxString::Format(wxS("%d"), number));
		frameNumber_->Append(numbers);
		if (count > 0) frameNumber_->SetSelection(0);
		FitFrameNumber(count);
	}
	ShowFrame(0);
}

void LVSampleFrm::FitFrameNumber(int largest)
{
	// The drop-down button takes its room out of the given width, which
	// on GTK leaves one digit: the box grows to show the largest number.
	const int width =
		std::max(FrameNumberWidth, frameNumber_->GetSizeFromText(wxString::Format(wxS("%d"), largest)).x);
	if (width == frameNumber_->GetSize().x) return;
	const wxSize size(width, frameNumber_->GetSize().y);
	frameNumber_->SetMinSize(size);
	frameNumber_->SetSize(size);
	navigateToolbar_->Realize();
	dockManager_.GetPane(navigateToolbar_).BestSize(navigateToolbar_->GetBestSize());
	dockManager_.Update();
}

void LVSampleFrm::OnPrevious(wxCommandEvent &)
{
	if (source_ && frameIndex_ > 0) ShowFrame(frameIndex_ - 1);
}

void LVSampleFrm::OnNext(wxCommandEvent &)
{
	if (source_ && frameIndex_ < source_->GetCount() - 1) ShowFrame(frameIndex_ + 1);
}

void LVSampleFrm::OnPlay(wxCommandEvent &)
{
	timer_.Start(500, wxTIMER_CONTINUOUS);
}

void LVSampleFrm::OnStop(wxCommandEvent &)
{
	timer_.Stop();
}

void LVSampleFrm::OnTimer(wxTimerEvent &)
{
	if (!source_ || !timer_.IsRunning()) return;
	try
	{
		ShowFrame(frameIndex_ + 1 == source_->GetCount() ? 0 : frameIndex_ + 1);
	}
	catch (...)
	{
		// The failure is shown in a modal dialog, under which the timer
		// would go on and show one more per tick.
		timer_.Stop();
		throw;
	}
}

void LVSampleFrm::OnFrameNumber(wxCommandEvent &)
{
	// A number past the count, however long, names the last frame; what
	// names no frame leaves the box showing the frame on screen.
	const wxString text = frameNumber_->GetValue();
	long long number = 0;
	if (!text.ToLongLong(&number, 10))
		number = !text.empty() && text.find_first_not_of(wxS("0123456789")) == wxString::npos
			? std::numeric_limits<long long>::max()
			: 0;
	const int count = source_ ? source_->GetCount() : 0;
	const int index = number >= 1 && count > 0 ? static_cast<int>(std::min<long long>(number, count) - 1) : frameIndex_;
	if (index != frameIndex_)
		ShowFrame(index);
	else
		frameNumber_->SetValue(wxString::Format(wxS("%d"), frameIndex_ + 1));
}

void LVSampleFrm::OnMarkInvalid(wxCommandEvent &)
{
	if (!task_) return;
	task_->ClearShapes();
	view_->SetShapes(task_->GetShapes());
	view_->Refresh();
}

void LVSampleFrm::OnReload(wxCommandEvent &)
{
	if (!task_) return;
	task_->ResetShapes();
	view_->Refresh();
}

void LVSampleFrm::OnZoomIn(wxCommandEvent &)
{
	const int level = NearestZoomLevel(view_->GetZoom());
	if (level < static_cast<int>(std::size(ZoomLevels)) - 1) view_->SetZoom(ZoomLevels[level + 1]);
}

void LVSampleFrm::OnZoomOut(wxCommandEvent &)
{
	const int level = NearestZoomLevel(view_->GetZoom());
	if (level > 0) view_->SetZoom(ZoomLevels[level - 1]);
}

void LVSampleFrm::OnFinishCapture(wxCommandEvent &event)
{
	// Only a running capture is finished by Space; without one the key goes
	// on to the window that has the focus.
	if (!capturer_)
	{
		event.Skip();
		return;
	}
	if (FrameCapturerThread *pThread = capturer_->GetThread()) pThread->RequestStop(FrameCapturerThread::Finish);
}

void LVSampleFrm::OnCaptureEvent(CaptureEvent &event)
{
	// Taken at once, so that it is freed whatever happens below.
	const std::unique_ptr<Images::wxNImage> pImage(event.TakeImage());
	if (!capturer_) return;
	switch (event.GetId())
	{
	case CaptureEvent::ID_FAILED:
		// A camera that cannot start is named with what to check, as the
		// Lite program names it.
		EndCapture(event, event.StartFailed()
							  ? DeviceManager::CameraStartFailureText(capturer_->GetCameraId(), event.GetString(),
									wxS("try again, or choose another camera"))
							  : wxString::Format(wxS("Capturing from camera failed: %s"), event.GetString()));
		break;
	case CaptureEvent::ID_FRAME:
	{
		FrameCapturerThread *pThread = capturer_->GetThread();
		if (!pThread || pThread->GetStop() != FrameCapturerThread::Capturing) break;
		view_->SetImage(pImage.get());
		view_->Refresh();
		FrameShapes *pShapes = capturer_->ProcessFrame(pImage.get());
		view_->SetShapes(pShapes);
		if (!capturer_->IsRecording()) ShowFoundCount(pShapes);
		break;
	}
	case CaptureEvent::ID_FINISHED: EndCapture(event, wxString()); break;
	default: break;
	}
}

void LVSampleFrm::EndCapture(const CaptureEvent &event, const wxString &failure)
{
	const bool recording = capturer_->IsRecording();
	const wxString fileName = capturer_->GetFileName();
	if (capturer_->DiscardEmptyRecording())
	{
		// No picture came: there is nothing to learn from, and an AVI
		// file of a header alone is no recording to keep.
		LeaveMode(false);
		wxString text;
		if (!failure.empty())
			text = wxString::Format(wxS("%s\n\nNothing was recorded: the empty file %s was deleted."), failure, fileName);
		else
		{
			wxString why = event.GetString();
			if (why.empty())
				why = event.CameraEnded() ? wxString(wxS("The camera stopped capturing."))
										  : wxString(wxS("It started, but gave none before the capture was finished."));
			text = wxString::Format(
				wxS("Nothing was recorded: the camera gave no picture. %s\n\nThe empty file %s was deleted."), why,
				fileName);
		}
		wxMessageBox(text, wxS("Message"), wxOK | wxCENTRE, this);
		return;
	}
	if (!recording && !failure.empty())
	{
		capturer_.reset();
		LeaveMode(false);
		wxMessageBox(failure, wxS("Message"), wxOK | wxCENTRE, this);
		return;
	}
	capturer_->CloseWriter();
	std::unique_ptr<VideoLoader> pLoader = capturer_->MakeVideoLoader();
	// A recording without frames is nothing to work on.
	if (pLoader && pLoader->GetCount() == 0) pLoader.reset();
	LeaveMode(false);
	source_ = std::move(pLoader);
	ReadLongWithProgress();
	if (source_) EnterMode(mode_);
	// The end of a video used as a camera is no failure: the user is told
	// over what was recorded, and so of a failure that ended a recording.
	if (!failure.empty())
		wxMessageBox(failure, wxS("Message"), wxOK | wxCENTRE, this);
	else if (event.CameraEnded())
		wxMessageBox(wxS("The camera stopped capturing."), wxS("Message"), wxOK | wxICON_INFORMATION | wxCENTRE, this);
	if (!source_ && recording)
	{
		// No frame reached the file, or it cannot be read back.
		wxMessageBox(wxString::Format(wxS("Failed to load recorded video: %s"), fileName), wxS("Message"),
			wxOK | wxCENTRE, this);
	}
}

}
