/*
 * Recognizes learned objects in each camera frame and shows the frame with their labels. OnFrame
 * does the engine work on the capture thread and queues a result that owns the picture and labels;
 * OnRecognitionResult takes it over on the GUI thread and puts it in the view. Enter and Leave
 * start and stop this flow, and gate_ is closed for each queued result and opened once it is
 * handled.
 */
#include "RecognitionPage.h"
#include "CameraHolder.h"
#include "LiteGlobals.h"
#include "ModelNames.h"
#include "PayloadEvent.h"
#include <wxExceptionDlg.h>
#include <wxLVEngine.h>
#include <wxNDisplayImage.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <algorithm>
#include <cmath>

namespace Tessivar::Samples
{

using Images::wxNImage;
using RecognitionEvent = PayloadEvent<RecognitionFrameResult>;

wxDEFINE_EVENT(wxEVT_RECOGNITION_RESULT, wxCommandEvent);

// The score is cut towards zero: 1234.9 gives 1234, -1234.9 gives -1234, 3e9 is held at 2147483647
// and NaN becomes 0.
ObjectLabel LabelOf(const wxString &name, double x, double y, double score)
{
	ObjectLabel label;
	label.x = x;
	label.y = y;
	// Clamped before the cut, so that no score is out of an int's range.
	label.score = std::isnan(score) ? 0 : static_cast<NInt32>(std::trunc(std::clamp(score, -2147483648.0, 2147483647.0)));
	label.name = name;
	return label;
}

RecognitionPageImpl::RecognitionPageImpl(wxWindow *parent)
	: RecognitionPage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300))
{
}

void RecognitionPageImpl::Enter()
{
	shownFrames_ = 0;
	gate_.Open();
	Bind(wxEVT_RECOGNITION_RESULT, &RecognitionPageImpl::OnRecognitionResult, this);
	Bind(wxEVT_IDLE, &RecognitionPageImpl::OnFrameConsumed, this);
	// Comes last, so that the handlers are bound before the first frame can queue a result.
	theCameraHolder->Listen(OnFrame, this);
}

void RecognitionPageImpl::Leave()
{
	// A result still queued after this finds no handler and frees its payload with the event.
	Unbind(wxEVT_IDLE, &RecognitionPageImpl::OnFrameConsumed, this);
	Unbind(wxEVT_RECOGNITION_RESULT, &RecognitionPageImpl::OnRecognitionResult, this);
	theCameraHolder->Listen(nullptr, nullptr);
	gate_.Open();
}

void RecognitionPageImpl::OnFrame(wxNImage *pFrame, void *pContext)
{
	// The frame belongs to this function from here on and is freed on every way out.
	std::unique_ptr<wxNImage> frame(pFrame);
	auto *page = static_cast<RecognitionPageImpl *>(pContext);
	// Objects are found in frames like those they were learned from: a grey
	// camera's are made RGB first.
	if (wxNImage *pRgb = frame->RgbCopyIfNeeded()) frame.reset(pRgb);
	auto result = std::make_unique<RecognitionFrameResult>();
	{
		// Held until the details are read as well, since they belong to the engine's shared
		// recognition object. NameOf takes its own mutex inside this lock; an id without a name
		// gives an empty label.
		const std::lock_guard<std::mutex> locked(EngineLock());
		Lumivane::LVRecognition &recognition = *theEngine->GetRecognition();
		recognition.Recognize(frame.get());
		Lumivane::RecognitionDetailsCollection &details = *recognition.GetRecognitionDetails();
		const NInt count = details.GetCount();
		for (NInt i = 0; i < count; ++i)
		{
			Lumivane::wxLVRecognitionDetails &found = *details.Get(i);
			const Geometry::wxNPointD centre = found.GetShape()->GetCenter();
			result->labels.push_back(
				LabelOf(LearnedModelNames().NameOf(found.GetModelId()), centre.X, centre.Y, found.GetScore()));
		}
	}
	result->image = Gui::ToDisplayImage(*frame);
	frame.reset();
	// Closed before the event is queued: the other way round, the GUI thread could open the gate
	// first and it would then stay closed.
	page->gate_.Close();
	wxQueueEvent(page, new RecognitionEvent(wxEVT_RECOGNITION_RESULT, 0, result.release()));
}

void RecognitionPageImpl::OnRecognitionResult(wxCommandEvent &event)
{
	theCameraHolder->FrameHandled();
	const std::unique_ptr<RecognitionFrameResult> result = static_cast<RecognitionEvent &>(event).TakePayload();
	if (result)
	{
		++shownFrames_;
		view_->SetImage(result->image);
		view_->SetLabels(result->labels);
		view_->Refresh(false);
		view_->ZoomToFit();
		view_->Refresh(true);
	}
	// Opened even when there was no payload, to match the Close in OnFrame.
	gate_.Open();
}

void RecognitionPageImpl::OnFrameConsumed(wxIdleEvent &event)
{
	event.Skip();
	theCameraHolder->FrameConsumed();
}

void RecognitionPageImpl::OnLearnAnother(wxCommandEvent &)
{
	// Steps count from 0, so 8 is "Learn object"; background and hand are not learned again.
	theWizard->SetStep(8);
}

void RecognitionPageImpl::OnExit(wxCommandEvent &)
{
	// Asks the user first; a No leaves this page running.
	theWizard->Close();
}

}
