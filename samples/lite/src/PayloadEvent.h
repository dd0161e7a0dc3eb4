#ifndef PAYLOAD_EVENT_H_INCLUDED
#define PAYLOAD_EVENT_H_INCLUDED

// A command event that carries what a page's capture-thread work made for
// the GUI thread.  The event owns it: one that is never handled (posted
// just before its page stopped listening) frees it with itself.

#include <wx/event.h>
#include <memory>

namespace Tessivar::Samples
{

template <typename T>
class PayloadEvent : public wxCommandEvent
{
public:
	PayloadEvent(wxEventType type, int id, T *pPayload = nullptr) : wxCommandEvent(type, id), payload_(pPayload) {}
	// The copy takes the payload over, so that a queued clone is its one
	// owner.
	PayloadEvent(const PayloadEvent &other) : wxCommandEvent(other), payload_(std::move(other.payload_)) {}

	wxEvent *Clone() const override { return new PayloadEvent(*this); }
	// The payload becomes the caller's; NULL once taken.
	std::unique_ptr<T> TakePayload() noexcept { return std::move(payload_); }

private:
	mutable std::unique_ptr<T> payload_;
};

}

#endif
