/*
 * Carries frames from the capture thread to the live view of two wizard pages. A static callback
 * on the capture thread queues each frame as an event to the listening page, whose preview object
 * shows it on the GUI thread. The page's next idle event then lets the capture thread take another
 * frame. Mirror settings go straight to the camera under the holder's mutex.
 */
#include "CameraPages.h"
#include "ImageView.h"
#include "LiteGlobals.h"
#include "MainFrameImpl.h"
#include <wxExceptionDlg.h>
#include <wxNCameras.h>
#include <wxNDisplayImage.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <memory>

namespace Tessivar::Samples
{

wxDEFINE_EVENT(wxEVT_CAMERA_ADJUST_FRAME, FrameEvent);
wxDEFINE_EVENT(wxEVT_FIXATE_CAMERA_FRAME, FrameEvent);

namespace
{

void PostFrame(wxEventType type, Images::wxNImage *pFrame, void *pContext)
{
	// The cast back from void is only valid because Start passes a wxEvtHandler pointer, not one
	// to the derived page. Without a page the frame is freed here, since the capture thread has
	// already released it.
	if (pContext)
		QueueFrame(static_cast<wxEvtHandler *>(pContext), type, pFrame);
	else
		delete pFrame;
}

constexpr int border = 5;

}

void PostSetupFrame(Images::wxNImage *pFrame, void *pContext)
{
	PostFrame(wxEVT_CAMERA_ADJUST_FRAME, pFrame, pContext);
}

void PostFixateFrame(Images::wxNImage *pFrame, void *pContext)
{
	PostFrame(wxEVT_FIXATE_CAMERA_FRAME, pFrame, pContext);
}

FramePreview::FramePreview(wxEvtHandler &page, ImageView &view, wxEventTypeTag<FrameEvent> type, FrameCallback callback)
	: page_(page), view_(view), type_(type), callback_(callback)
{
}

void FramePreview::Start()
{
	page_.Bind(type_, &FramePreview::OnPreviewFrame, this);
	page_.Bind(wxEVT_IDLE, &FramePreview::OnFrameConsumed, this);
	// Listening comes last, so no frame can arrive unhandled: one never marked handled would keep
	// the capture thread waiting until the listener changes.
	theCameraHolder->Listen(callback_, &page_);
}

void FramePreview::Stop()
{
	page_.Unbind(type_, &FramePreview::OnPreviewFrame, this);
	page_.Unbind(wxEVT_IDLE, &FramePreview::OnFrameConsumed, this);
	// This also raises the listener count, which frees a capture thread still waiting for a frame
	// this page will no longer report.
	theCameraHolder->Listen(nullptr, nullptr);
}

void FramePreview::OnPreviewFrame(FrameEvent &event)
{
	// Marked before anything can return early or fail, so that even a frame that cannot be shown
	// is consumed at the next idle time.
	theCameraHolder->FrameHandled();
	const std::unique_ptr<Images::wxNImage> frame(event.TakeFrame());
	if (!frame) return;
	// Fitted like every other page's view: the whole picture shows, however
	// large the camera's frames.
	Gui::RunGuarded([&] {
		view_.SetImage(Gui::ToDisplayImage(*frame));
		view_.ZoomToFit();
		view_.Update();
	});
}

void FramePreview::OnFrameConsumed(wxIdleEvent &event)
{
	theCameraHolder->FrameConsumed();
	event.Skip();
}

CameraSetupPage::CameraSetupPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *sizer = new wxBoxSizer(wxVERTICAL);
	view_ = NewPageView(this, wxSize(400, 320));
	sizer->Add(view_, 1, wxEXPAND | wxALL, border);

	auto *mirrorRow = new wxBoxSizer(wxHORIZONTAL);
	auto *mirror = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxS("Mirror")), wxVERTICAL);
	auto *boxes = new wxBoxSizer(wxHORIZONTAL);
	horizontal_ = new wxCheckBox(mirror->GetStaticBox(), wxID_ANY, wxS("Horizontal"));
	boxes->Add(horizontal_, 0, wxALL, border);
	vertical_ = new wxCheckBox(mirror->GetStaticBox(), wxID_ANY, wxS("Vertical"));
	boxes->Add(vertical_, 0, wxALL, border);
	mirror->Add(boxes, 0, 0);
	mirrorRow->Add(mirror, 0, wxEXPAND);
	sizer->Add(mirrorRow, 0, wxEXPAND);

	sizer->Add(ButtonRow(this, wxS("&Next"), wxS("&Cancel"), next_, cancel_), 0, wxALIGN_RIGHT);
	SetSizer(sizer);
	Layout();

	// The handlers are virtual, so binding the base class's members still reaches the derived
	// page's overrides.
	horizontal_->Bind(wxEVT_CHECKBOX, &CameraSetupPage::OnHorizontal, this);
	vertical_->Bind(wxEVT_CHECKBOX, &CameraSetupPage::OnVertical, this);
	next_->Bind(wxEVT_BUTTON, &CameraSetupPage::OnNext, this);
	cancel_->Bind(wxEVT_BUTTON, &CameraSetupPage::OnCancel, this);
}

CameraSetupPage::~CameraSetupPage()
{
	// The controls still exist here: the window base class destroys its children only after this
	// body.
	horizontal_->Unbind(wxEVT_CHECKBOX, &CameraSetupPage::OnHorizontal, this);
	vertical_->Unbind(wxEVT_CHECKBOX, &CameraSetupPage::OnVertical, this);
	next_->Unbind(wxEVT_BUTTON, &CameraSetupPage::OnNext, this);
	cancel_->Unbind(wxEVT_BUTTON, &CameraSetupPage::OnCancel, this);
}

CameraSetupPageImpl::CameraSetupPageImpl(wxWindow *parent)
	: CameraSetupPage(parent, wxID_ANY, wxDefaultPosition, WizardSteps[2].pageSize),
	  preview_(*this, *view_, wxEVT_CAMERA_ADJUST_FRAME, PostSetupFrame)
{
}

void CameraSetupPageImpl::Enter()
{
	Gui::RunGuarded([this] {
		const std::lock_guard<std::mutex> locked(theCameraHolder->GetMutex());
		camera_ = theCameraHolder->camera;
		horizontal_->SetValue(camera_ && camera_->GetMirrorHorizontal());
		vertical_->SetValue(camera_ && camera_->GetMirrorVertical());
	});
	// Started after the lock is released, because Listen takes the same non-recursive mutex and
	// would deadlock.
	preview_.Start();
}

void CameraSetupPageImpl::Leave()
{
	preview_.Stop();
}

void CameraSetupPageImpl::OnHorizontal(wxCommandEvent &)
{
	Gui::RunGuarded([this] {
		// The capture thread holds this mutex while it takes a frame, so a mirror change falls
		// between two frames.
		const std::lock_guard<std::mutex> locked(theCameraHolder->GetMutex());
		if (camera_) camera_->SetMirrorHorizontal(horizontal_->IsChecked());
	});
}

void CameraSetupPageImpl::OnVertical(wxCommandEvent &)
{
	Gui::RunGuarded([this] {
		const std::lock_guard<std::mutex> locked(theCameraHolder->GetMutex());
		if (camera_) camera_->SetMirrorVertical(vertical_->IsChecked());
	});
}

void CameraSetupPageImpl::OnNext(wxCommandEvent &)
{
	theWizard->SetStep(3);
}

void CameraSetupPageImpl::OnCancel(wxCommandEvent &)
{
	theWizard->Close();
}

// The event type and the callback must match: PostFixateFrame posts the type that the preview
// binds.
FixateCameraPageImpl::FixateCameraPageImpl(wxWindow *parent)
	: CaptureViewPage(parent, wxID_ANY, wxDefaultPosition, WizardSteps[3].pageSize),
	  preview_(*this, *view_, wxEVT_FIXATE_CAMERA_FRAME, PostFixateFrame)
{
}

void FixateCameraPageImpl::OnNext(wxCommandEvent &)
{
	theWizard->SetStep(4);
}

void FixateCameraPageImpl::OnCancel(wxCommandEvent &)
{
	theWizard->Close();
}

}
