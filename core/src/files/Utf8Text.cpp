/*
 * Fills the owned block from narrow or wide text, making the new copy before the old block is
 * given up.
 */
#include "files/Utf8Text.h"

#include <NMemory.h>

#include "NCheck.h"
#include "text/TextOut.h"
#include "text/Utf.h"

namespace Kit::Files {

Utf8Text::~Utf8Text()
{
	NFree(text_);
}

void Utf8Text::Adopt(char *text) noexcept
{
	// Freed first, so text must not be the block already held.
	NFree(text_);
	text_ = text;
	length_ = NText::TextLength(text);
}

NResult Utf8Text::Assign(const NAChar *text) noexcept
{
	char *copy;
	N_CHECK(NText::TextToAllocated(NText::CopyOf(text, NText::TextLength(text)), &copy, true));
	// Reached only on success, so a failed copy leaves the old text in place.
	Adopt(copy);
	return 0;
}

NResult Utf8Text::Assign(const NWChar *text) noexcept
{
	NSizeType length = NText::TextLength(text);
	char *copy;
	N_CHECK(NText::TextToAllocated([text, length](char *dst) noexcept {
		return static_cast<NSSizeType>(NText::Utf16ToUtf8(text, length, dst));
	}, &copy, true));
	Adopt(copy);
	return 0;
}

}
