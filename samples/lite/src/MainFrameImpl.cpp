#include "MainFrameImpl.h"

#include <wxAboutBox.h>
#include "CameraHolder.h"
#include "LiteGlobals.h"
#include "LVSampleApp.h"
#include "LiteIcon.h"
#include "OptionsDlg.h"
#include <wxExceptionDlg.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Tessivar::Samples
{

const WizardStep WizardSteps[StepCount] = {
	{wxS("Welcome"), wxS("Introduction"), {500, 300}},
	{wxS("Choose camera"), wxS("Choose camera to use."), {563, 413}},
	{wxS("Camera setup"), wxS("Adjust camera parameters."), {585, 447}},
	{wxS("Fixate camera"), wxS("Point camera to a static background. To continue click 'Next'."), {597, 431}},
	{wxS("Learn background"), wxS("Learning background."), {500, 300}},
	{wxS("Explain hand learning"), wxS("Hand learning process. To continue click 'Next'."), {598, 384}},
	{wxS("Learn hand"), wxS("Please rotate your hand in front of the camera to learn it."), {500, 300}},
	{wxS("Explain object learning"), wxS("Object learning process. To continue click 'Next'."), {598, 384}},
	{wxS("Learn object"), wxS("Please rotate an object in front of the camera. Lumivane will learn it."), {500, 300}},
	{wxS("Recognize"), wxS("Let Lumivane recognize objects."), {500, 300}},
};

wxDEFINE_EVENT(wxEVT_CAPTURE_ENDED, wxThreadEvent);

MainFrameImpl::MainFrameImpl(const PageMakers &makers)
{
	for (int index = 0; index < StepCount; ++index) AddPage(makers[static_cast<size_t>(index)](this, index), index);
	dynamic_cast<wxWindow *>(pages_[0])->SetSize(largestWidth_, largestHeight_);
	SetTitle(ProductName);
	SetIcon(LiteIcon());
	Bind(wxEVT_CAPTURE_ENDED, &MainFrameImpl::OnCaptureEnded, this);
	if (theCameraHolder) theCameraHolder->ListenForEnd(QueueCaptureEnded, this);
}

MainFrameImpl::~MainFrameImpl()
{
	if (theCameraHolder) theCameraHolder->ListenForEnd(nullptr, nullptr);
	Unbind(wxEVT_CAPTURE_ENDED, &MainFrameImpl::OnCaptureEnded, this);
}

void MainFrameImpl::QueueCaptureEnded(NUInt64 capture, const wxString &reason, bool failed, void *pContext)
{
	auto *pEvent = new wxThreadEvent(wxEVT_CAPTURE_ENDED);
	pEvent->SetString(reason);
	pEvent->SetInt(failed);
	pEvent->SetPayload(capture);
	wxQueueEvent(static_cast<MainFrameImpl *>(pContext), pEvent);
}

void MainFrameImpl::OnCaptureEnded(wxThreadEvent &event)
{
	captureEnd_ = CaptureEnd{event.GetPayload<NUInt64>(), event.GetString(), event.GetInt() != 0};
	// A page asking the user (the name of a model just learned) is answered
	// first; its move then goes to the camera choice instead.
	if (holds_ == 0) TellCaptureEnded();
}

bool MainFrameImpl::TellCaptureEnded()
{
	if (!captureEnd_) return false;
	const CaptureEnd ended = std::move(*captureEnd_);
	captureEnd_.reset();
	// Stopped or replaced since: the user has moved on.
	if (!theCameraHolder || !theCameraHolder->HasEnded(ended.capture)) return false;
	// Chosen again, a camera that ran out is to play again from its start.
	// Stopping a camera that failed may fail as well; that says nothing new.
	if (ended.failed)
		theCameraHolder->GiveUpCamera();
	else
		theCameraHolder->LetRanOutCameraGo();
	// Leaving a learning page before its end drops what it half learned.
	ShowStep(1);
	const wxString text = ended.reason + wxS("\n\nCapture has ended. Choose a camera to go on.");
	// The end of a video is no error: the user is told over the wizard.
	if (ended.failed)
		Gui::ShowMessage(text);
	else
		wxMessageBox(text, wxS("Message"), wxOK | wxICON_INFORMATION, this);
	return true;
}

void MainFrameImpl::HoldPage()
{
	++holds_;
}

void MainFrameImpl::ReleasePage()
{
	if (holds_ > 0) --holds_;
	// A page that does not move the wizard after all.
	if (holds_ == 0 && captureEnd_)
		CallAfter([this] {
			if (holds_ == 0) TellCaptureEnded();
		});
}

void MainFrameImpl::AddPage(IWizardPage *page, int index)
{
	auto *window = dynamic_cast<wxWindow *>(page);
	pageColumn_->Add(window, 1, wxEXPAND);
	mainSizer_->Fit(this);
	fittedSize_.IncTo(GetSize());
	const wxSize size = window->GetSize();
	largestWidth_ = std::max(largestWidth_, size.GetWidth());
	largestHeight_ = std::max(largestHeight_, size.GetHeight());
	window->Hide();
	pages_[static_cast<size_t>(index)] = page;
}

wxString MainFrameImpl::StepsText(int current)
{
	wxString text = wxS("<html><head><title>Steps</title></head><body bgcolor=\"#afeeee\">\n<ul>\n");
	for (int index = 0; index < StepCount; ++index)
		text += wxString::Format(index == current ? wxS("<li><b>%s</b>\n") : wxS("<li>%s\n"), WizardSteps[index].name);
	text += wxS("</ul>\n</body></html>\n");
	return text;
}

int MainFrameImpl::WidestInstruction() const
{
	int widest = 0;
	for (const WizardStep &step : WizardSteps)
		widest = std::max(widest, titleLine_->GetTextExtent(step.instruction).GetWidth());
	return widest;
}

wxString MainFrameImpl::GetTitleLine() const
{
	return titleLine_->GetLabel();
}

void MainFrameImpl::LeaveCurrentPage()
{
	if (!currentPage_) return;
	currentPage_->Leave();
	dynamic_cast<wxWindow *>(currentPage_)->Hide();
	currentPage_ = nullptr;
}

void MainFrameImpl::SetStep(int index)
{
	wxCHECK_RET(index >= 0 && index < StepCount, wxS("no such step"));
	// The camera ended while the page was held: no step after it has a
	// camera to show.
	if (holds_ == 0 && TellCaptureEnded()) return;
	ShowStep(index);
}

void MainFrameImpl::ShowStep(int index)
{
	LeaveCurrentPage();
	stepsHtml_ = StepsText(index);
	stepsPane_->SetPage(stepsHtml_);
	titleLine_->SetLabel(WizardSteps[index].instruction);
	currentPage_ = pages_[static_cast<size_t>(index)];
	auto *window = dynamic_cast<wxWindow *>(currentPage_);
	pageColumn_->Layout();
	window->Show();
	if (!sized_)
	{
		wxSize size = GetSize();
		size.IncTo(fittedSize_);
		SetSize(size);
		Layout();
		// Wide enough for every instruction on its one line.
		const int missing = WidestInstruction() - titleLine_->GetSize().GetWidth();
		if (missing > 0) SetSize(size.GetWidth() + missing, size.GetHeight());
		// Never smaller than laid out around its largest page and longest
		// instruction: every page's buttons stay within reach.
		SetMinSize(wxSize(std::max(fittedSize_.GetWidth(), size.GetWidth() + missing), fittedSize_.GetHeight()));
		sized_ = true;
	}
	currentPage_->Enter();
	Layout();
}

void MainFrameImpl::Close()
{
	wxFrame::Close(false);
}

void MainFrameImpl::OnClose(wxCloseEvent &event)
{
	// The camera step waits for a camera's start: the start ends at once,
	// and the step then asks to close again, which asks the user.
	if (theCameraHolder && theCameraHolder->IsStarting())
	{
		theCameraHolder->StopStarting();
		if (event.CanVeto()) event.Veto();
		return;
	}
	int answer;
	{
		// The wizard stays beneath the question whatever the camera does;
		// a No then finds it as it was left.
		const PageHold asking(*this);
		answer = wxMessageBox(
			wxS("Are you sure you want to exit ?"), wxS("Confirm exit"), wxYES_NO | wxICON_QUESTION, nullptr);
		// Nobody is left to tell of a capture that ended meanwhile.
		if (answer == wxYES) captureEnd_.reset();
	}
	if (answer != wxYES)
	{
		if (event.CanVeto()) event.Veto();
		return;
	}
	LeaveCurrentPage();
	if (theCameraHolder)
	{
		// A camera that fails to stop is shown; the program still ends.
		Gui::RunGuarded([] { theCameraHolder->StopCapture(); });
		theCameraHolder->camera = nullptr;
	}
	Destroy();
}

void MainFrameImpl::OnAbout(wxCommandEvent &)
{
	auto *pBox = new Gui::wxAboutBox(this, wxS("Lumivane Technology Sample Lite"), wxS("3.0.0.0"),
		wxS("Copyright (C) Kelvarith. All rights reserved."), wxS("About"));
	{
		const PageHold showing(*this);
		pBox->ShowModal();
	}
	pBox->Destroy();
}

void MainFrameImpl::OnOptions(wxCommandEvent &)
{
	OptionsDlgImpl dialog(this);
	dialog.LoadFromSettings();
	int answer;
	{
		const PageHold editing(*this);
		answer = dialog.ShowModal();
	}
	if (answer != wxID_OK) return;
	dialog.StoreToSettings();
	std::unique_ptr<wxNException> failure;
	{
		// Always under the engine lock: the capture thread's page may be in
		// the middle of its engine work.
		const std::lock_guard<std::mutex> locked(EngineLock());
		try
		{
			LVSampleApp::ApplyEngineSettings();
		}
		catch (wxNException *pException)
		{
			failure.reset(pException);
		}
	}
	if (failure) Gui::ShowException(failure.get());
}

}
