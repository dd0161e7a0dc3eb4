/*
 * Hands camera frames to event handlers inside events that own them.
 */
#include "FrameEvent.h"
#include <wxNImages.h>

namespace Tessivar::Samples
{

FrameEvent::FrameEvent(wxEventType type, Images::wxNImage *pFrame) : wxCommandEvent(type), frame_(pFrame)
{
}

FrameEvent::FrameEvent(const FrameEvent &other) : wxCommandEvent(other), frame_(std::move(other.frame_))
{
}

// Defined here because deleting the frame needs the complete wxNImage type, which the header only
// declares.
FrameEvent::~FrameEvent() = default;

void QueueFrame(wxEvtHandler *handler, wxEventType type, Images::wxNImage *pFrame)
{
	wxQueueEvent(handler, new FrameEvent(type, pFrame));
}

}
