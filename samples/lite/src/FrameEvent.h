#ifndef FRAME_EVENT_H_INCLUDED
#define FRAME_EVENT_H_INCLUDED

// A camera frame on its way from the capture thread to a page.  The event
// owns the frame: one that is never handled (posted just before the page
// left) frees it with itself.

#include <wx/event.h>
#include <memory>

namespace Tessivar::Images
{
class wxNImage;
}

namespace Tessivar::Samples
{

class FrameEvent : public wxCommandEvent
{
public:
	FrameEvent(wxEventType type, Images::wxNImage *pFrame);
	// The copy takes the frame over, so that a queued clone is its one owner.
	FrameEvent(const FrameEvent &other);
	~FrameEvent() override;

	wxEvent *Clone() const override { return new FrameEvent(*this); }
	// The frame becomes the caller's; NULL once taken.
	Images::wxNImage *TakeFrame() noexcept { return frame_.release(); }

private:
	mutable std::unique_ptr<Images::wxNImage> frame_;
};

// Adds an event of type owning pFrame to handler's pending events; callable
// from any thread.
void QueueFrame(wxEvtHandler *handler, wxEventType type, Images::wxNImage *pFrame);

}

#endif
