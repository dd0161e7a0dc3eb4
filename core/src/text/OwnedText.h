#ifndef N_TEXT_OWNED_TEXT_H_INCLUDED
#define N_TEXT_OWNED_TEXT_H_INCLUDED

// An owned, terminated copy of a kit text in TChar units (UTF-8 or UTF-16),
// made from a narrow or wide text: for the system calls and error records
// that take UTF-8, and for whatever must outlive the caller's text.

#include <NMemory.h>

#include "text/TextOut.h"

namespace NText
{

template <typename TChar>
class OwnedText
{
public:
	OwnedText() noexcept = default;
	OwnedText(const OwnedText &) = delete;
	OwnedText &operator=(const OwnedText &) = delete;
	~OwnedText() { NFree(text_); }

	// A NULL text is taken as empty.  Conversion replaces bad sequences as
	// Converted does.
	template <typename TSrc>
	NResult Assign(const TSrc *text) noexcept
	{
		TChar *copy;
		const NResult length = TextToAllocated(Converted<TChar>(text, TextLength(text)), &copy, true);
		if (length < 0)
			return length;
		NFree(text_);
		text_ = copy;
		length_ = static_cast<NSizeType>(length);
		return N_OK;
	}

	TChar *Get() const noexcept { return text_; }
	NSizeType Length() const noexcept { return length_; }
	bool IsEmpty() const noexcept { return length_ == 0; }

private:
	TChar *text_ = nullptr;
	NSizeType length_ = 0;
};

using Utf8Copy = OwnedText<char>;

}

#endif
