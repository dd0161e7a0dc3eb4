#include "LearnPage.h"
#include "ImageView.h"
#include "CameraHolder.h"
#include "LiteGlobals.h"
#include "PayloadEvent.h"
#include <wxExceptionDlg.h>
#include <wxNDisplayImage.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <chrono>

namespace Tessivar::Samples
{

using Images::wxNImage;
using LearnPageEvent = PayloadEvent<LearnFrameResult>;

wxDEFINE_EVENT(wxEVT_LEARN_PAGE, wxCommandEvent);

namespace
{

NInt64 SteadyMilliseconds()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ShowIn(ImageView &view, const wxImage &image)
{
	view.SetImage(image);
	view.ZoomToFit();
	view.Refresh(true);
}

}

NInt64 (*LearnPageImpl::Now)() = SteadyMilliseconds;

LearnPageImpl::LearnPageImpl(wxWindow *parent) : SplitCaptureViewPage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300))
{
}

void LearnPageImpl::SetBudget(bool countFrames, NInt32 frames, NInt32 seconds)
{
	frameBudget_ = countFrames ? frames : 0;
	secondsBudget_ = countFrames ? 0 : seconds;
	const NInt32 range = countFrames ? frameBudget_ : secondsBudget_ * 10;
	if (range > 0) gauge_->SetRange(range);
	gauge_->SetValue(0);
}

void LearnPageImpl::Enter()
{
	finished_ = false;
	frameCounter_ = 0;
	shownFrames_ = 0;
	elapsedTime_ = 0;
	lastFrameTime_ = Now();
	visiting_ = true;
	gate_.Open();
	Bind(wxEVT_LEARN_PAGE, &LearnPageImpl::OnLearnPageEvent, this);
	Bind(wxEVT_IDLE, &LearnPageImpl::OnFrameConsumed, this);
	theCameraHolder->Listen(OnFrame, this);
}

void LearnPageImpl::Leave()
{
	Unbind(wxEVT_IDLE, &LearnPageImpl::OnFrameConsumed, this);
	Unbind(wxEVT_LEARN_PAGE, &LearnPageImpl::OnLearnPageEvent, this);
	theCameraHolder->Listen(nullptr, nullptr);
	// Nothing half learned stays behind (the camera failed, or the wizard
	// closes): the next visit starts afresh either way.  A failure is shown
	// once the engine is free again.
	Gui::RunGuarded([this] {
		const std::lock_guard<std::mutex> locked(EngineLock());
		visiting_ = false;
		if (!finished_) DropLearning();
	});
	// A capture thread waiting to post into a page that no longer shows
	// anything goes on.
	gate_.Open();
}

void LearnPageImpl::Finish()
{
	if (finished_.exchange(true)) return;
	theCameraHolder->Listen(nullptr, nullptr);
	wxQueueEvent(this, new LearnPageEvent(wxEVT_LEARN_PAGE, LearningFinishedId));
}

void LearnPageImpl::OnFrame(wxNImage *pFrame, void *pContext)
{
	std::unique_ptr<wxNImage> frame(pFrame);
	auto *page = static_cast<LearnPageImpl *>(pContext);
	NPixelFormat pixelFormat = 0;
	CheckResult(NImageGetPixelFormat(frame->GetHandle(), &pixelFormat));
	const bool grey = NPixelFormatGetPixelType(pixelFormat) == nptGrayscale;
	// The engine segments and learns RGB frames only: a grey camera's are
	// made RGB first.
	if (wxNImage *pRgb = frame->RgbCopyIfNeeded()) frame.reset(pRgb);
	auto result = std::make_unique<LearnFrameResult>();
	{
		const std::lock_guard<std::mutex> locked(EngineLock());
		// A frame taken just before learning ended is not learned: the
		// page's finish may already work on what it learned.
		if (page->finished_ || !page->visiting_) return;
		page->greyFrame_ = grey;
		wxNImage *pProcessed = nullptr;
		result->counted = page->ProcessFrame(frame.get(), &pProcessed);
		// The engine changes its pictures only under the lock.
		if (pProcessed) result->processed = Gui::ToDisplayImage(*pProcessed);
	}
	result->camera = Gui::ToDisplayImage(*frame);
	frame.reset();
	page->gate_.Close();
	wxQueueEvent(page, new LearnPageEvent(wxEVT_LEARN_PAGE, FrameResultId, result.release()));
}

void LearnPageImpl::OnLearnPageEvent(wxCommandEvent &event)
{
	switch (event.GetId())
	{
	case FrameResultId:
	{
		theCameraHolder->FrameHandled();
		const std::unique_ptr<LearnFrameResult> result = static_cast<LearnPageEvent &>(event).TakePayload();
		if (result)
		{
			++shownFrames_;
			Gui::RunGuarded([&] {
				ShowFrameResult(*result);
				OnFrameShown();
			});
		}
		gate_.Open();
		break;
	}
	case LearningFinishedId:
		Gui::RunGuarded([this] { OnLearningFinished(); });
		break;
	default:
		event.Skip();
	}
}

void LearnPageImpl::ShowFrameResult(const LearnFrameResult &result)
{
	ShowIn(*cameraView_, result.camera);
	if (result.processed.IsOk())
		ShowIn(*processedView_, result.processed);
	else
		processedView_->Clear();
	const NInt64 now = Now();
	if (result.counted)
	{
		if (secondsBudget_ > 0)
		{
			elapsedTime_ += now - lastFrameTime_;
			if (elapsedTime_ / 1000 >= secondsBudget_)
			{
				Finish();
				elapsedTime_ = static_cast<NInt64>(secondsBudget_) * 1000;
			}
			gauge_->SetValue(static_cast<int>(elapsedTime_ / 100));
		}
		else if (frameBudget_ > 0)
		{
			if (++frameCounter_ >= frameBudget_)
			{
				Finish();
				frameCounter_ = frameBudget_;
			}
			gauge_->SetValue(frameCounter_);
		}
		else
			gauge_->Pulse();
	}
	lastFrameTime_ = now;
}

void LearnPageImpl::OnFrameConsumed(wxIdleEvent &event)
{
	event.Skip();
	theCameraHolder->FrameConsumed();
}

}
