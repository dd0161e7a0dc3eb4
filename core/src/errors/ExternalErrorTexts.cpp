/*
 * Copies the system text of an errno number into the caller's buffer in either width. There are no
 * MacOS texts, so those getters fail even when the guard is free.
 */
#include <NExternalErrors.h>

#include <NCheck.h>
#include "errors/ErrorSlots.h"
#include "errors/SysErrorText.h"
#include "text/TextOut.h"

namespace {

// Like the error getters these run under the guard: -1 at once when it is
// set, and their own failures are returned, not recorded.
template <typename TChar>
NResult GetSysErrorMessage(NInt32 errnum, TChar *szValue, NInt valueSize) noexcept
{
	NErrorGuard guard;
	if (!guard)
		return N_E_FAILED;
	// The text is built narrow, in at most 512 bytes with its terminator, and converted to TChar
	// only on the way out.
	char text[512];
	if (!NSysErrorText(errnum, text, sizeof(text)))
		return NSetError(N_E_ARGUMENT, "errnum is invalid", "errnum");
	return NText::TextToDst(NText::Converted<TChar>(text, NText::TextLength(text)), szValue, valueSize, true,
		"valueSize is insufficient", "valueSize");
}

NResult GetMacErrorMessage() noexcept
{
	NErrorGuard guard;
	if (!guard)
		return N_E_FAILED;
	return NSetError(N_E_ARGUMENT, "err is invalid", "err");
}

} // namespace

NResult NErrorGetSysErrorMessageA(NInt32 errnum, NAChar *szValue, NInt valueSize) noexcept
{
	return GetSysErrorMessage(errnum, szValue, valueSize);
}

NResult NErrorGetSysErrorMessageW(NInt32 errnum, NWChar *szValue, NInt valueSize) noexcept
{
	return GetSysErrorMessage(errnum, szValue, valueSize);
}

// The number and the buffer are ignored, so szValue keeps whatever it held before the call.
NResult NErrorGetMacErrorMessageA(NInt32, NAChar *, NInt) noexcept
{
	return GetMacErrorMessage();
}

NResult NErrorGetMacErrorMessageW(NInt32, NWChar *, NInt) noexcept
{
	return GetMacErrorMessage();
}
