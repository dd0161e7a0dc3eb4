#ifndef WX_N_TEXT_GETTER_H_INCLUDED
#define WX_N_TEXT_GETTER_H_INCLUDED

#include <wxNExceptions.h>
#include <wxNText.h>
#include <vector>

namespace Tessivar
{

// A text that the kit hands out through a getter of (handle, buffer, size):
// asked for its length first, then copied.  A failure throws.
template <typename THandle, typename TResult>
wxString wxNGetText(TResult (*get)(THandle, NWChar *, NInt), THandle handle)
{
	const NInt length = CheckResult(static_cast<NResult>(get(handle, nullptr, 0)));
	std::vector<NWChar> text(static_cast<size_t>(length) + 1);
	CheckResult(static_cast<NResult>(get(handle, text.data(), length + 1)));
	return wxNToString(text.data(), static_cast<NSizeType>(length));
}

}

#endif
