#ifndef N_UTF8_TEXT_H_INCLUDED
#define N_UTF8_TEXT_H_INCLUDED

// An owned UTF-8 copy of a narrow or wide text, for the system calls and
// the error records, which take UTF-8.

#include <NTypes.h>

namespace Kit::Files {

class Utf8Text
{
public:
	Utf8Text() noexcept = default;
	Utf8Text(const Utf8Text &) = delete;
	Utf8Text &operator=(const Utf8Text &) = delete;
	~Utf8Text();

	// A NULL text is taken as empty.
	NResult Assign(const NAChar *text) noexcept;
	NResult Assign(const NWChar *text) noexcept;
	// Takes over a block of the core heap.
	void Adopt(char *text) noexcept;

	char *Get() const noexcept { return text_; }
	NSizeType Length() const noexcept { return length_; }
	bool IsEmpty() const noexcept { return length_ == 0; }

private:
	char *text_ = nullptr;
	NSizeType length_ = 0;
};

}

#endif
