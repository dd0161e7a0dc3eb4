#include <NErrors.h>
#include <NExternalErrors.h>
#include <NPlatformWin32Error.h>

#include "errors/ErrorSlots.h"
#include "errors/ExternalErrorTables.h"
#include "errors/SysErrorText.h"
#include "text/Utf.h"

// Each setter records the external record first, then the kit record over it
// (keepInner), so the foreign number stays reachable as the inner error.

namespace {

inline NResult SetLast(NResult code, const NAChar *szMessage, const NAChar *szParam, NInt externalError,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return NErrorSetLastA(code, szMessage, szParam, externalError, szCallStack, keepInner);
}

inline NResult SetLast(NResult code, const NWChar *szMessage, const NWChar *szParam, NInt externalError,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return NErrorSetLastW(code, szMessage, szParam, externalError, szCallStack, keepInner);
}

template <typename TChar>
bool IsEmpty(const TChar *text) noexcept
{
	return !text || !text[0];
}

// The caller's message, or else a system text in the caller's width; the text
// lives as long as this object.
template <typename TChar>
class MessageOrSystemText
{
public:
	// fill(buffer, size) writes the system text as terminated UTF-8.  It is
	// looked up only when it can be recorded, that is when the guard is free.
	template <typename TFill>
	MessageOrSystemText(const TChar *szMessage, TFill fill) noexcept : message_(szMessage)
	{
		if (!IsEmpty(szMessage))
			return;
		{
			NErrorGuard guard;
			if (!guard)
				return;
			fill(narrow_, sizeof(narrow_));
		}
		if constexpr (sizeof(TChar) == sizeof(char))
			message_ = narrow_;
		else
		{
			// UTF-8 never takes fewer units than UTF-16, so the text fits.
			const NSizeType length = NText::TextLength(narrow_);
			wide_[NText::Utf8ToUtf16(narrow_, length, wide_)] = 0;
			message_ = wide_;
		}
	}

	const TChar *Get() const noexcept { return message_; }

private:
	const TChar *message_;
	char narrow_[512];
	char16_t wide_[sizeof(TChar) == sizeof(char) ? 1 : 512];
};

template <typename TChar>
NResult Record(NResult external, NExternalErrorMapping mapping, NInt externalError, const TChar *szMessage,
	const TChar *szParam, const TChar *szCallStack, NBool keepInner) noexcept
{
	SetLast(external, szMessage, nullptr, externalError, szCallStack, keepInner);
	if (mapping.code != external)
		SetLast(mapping.code, szMessage, mapping.keepsParam ? szParam : nullptr, 0, nullptr, NTrue);
	return mapping.code;
}

template <typename TChar>
NResult SetWin32(NUInt32 win32Error, const TChar *szMessage, const TChar *szParam, const TChar *szCallStack,
	NBool keepInner) noexcept
{
	MessageOrSystemText<TChar> message(szMessage, [win32Error](char *buffer, NSizeType size) {
		NPlatformWin32ErrorMessage(win32Error, buffer, size);
	});
	return Record(N_E_WIN32, NMapWin32Error(win32Error), static_cast<NInt>(win32Error), message.Get(), szParam,
		szCallStack, keepInner);
}

// This platform has no COM error information: the message is the caller's or
// the system text, and the call stack the caller's.
template <typename TChar>
NResult SetCom(NInt32 hResult, const TChar *szMessage, const TChar *szParam, const TChar *szCallStack,
	NBool keepInner) noexcept
{
	MessageOrSystemText<TChar> message(szMessage, [hResult](char *buffer, NSizeType size) {
		NPlatformComErrorMessage(hResult, buffer, size);
	});
	const NUInt32 value = static_cast<NUInt32>(hResult);
	if ((value >> 16) == 0x8007)
	{
		SetLast(N_E_COM, message.Get(), nullptr, hResult, szCallStack, keepInner);
		return SetWin32<TChar>(value & 0xFFFF, message.Get(), szParam, nullptr, NTrue);
	}
	return Record(N_E_COM, NMapComError(hResult), hResult, message.Get(), szParam, szCallStack, keepInner);
}

template <typename TChar>
NResult SetSys(NInt32 errnum, const TChar *szMessage, const TChar *szParam, NBool bDirectory,
	const TChar *szCallStack, NBool keepInner) noexcept
{
	MessageOrSystemText<TChar> message(szMessage, [errnum](char *buffer, NSizeType size) {
		NSysErrorText(errnum, buffer, size);
	});
	return Record(N_E_SYS, NMapSysError(errnum, bDirectory), errnum, message.Get(), szParam, szCallStack,
		keepInner);
}

// No MacOS texts exist here: without a message the codes' default messages
// apply.
template <typename TChar>
NResult SetMac(NInt32 err, const TChar *szMessage, const TChar *szParam, NBool bDirectory,
	const TChar *szCallStack, NBool keepInner) noexcept
{
	if (err >= 100000 && err <= 100999)
	{
		SetLast(N_E_MAC, szMessage, nullptr, err, szCallStack, keepInner);
		return SetSys<TChar>(err - 100000, szMessage, szParam, bDirectory, nullptr, NTrue);
	}
	return Record(N_E_MAC, NMapMacError(err), err, szMessage, szParam, szCallStack, keepInner);
}

} // namespace

NResult NErrorSetWin32A(NUInt32 win32Error, const NAChar *szMessage, const NAChar *szParam,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return SetWin32(win32Error, szMessage, szParam, szCallStack, keepInner);
}

NResult NErrorSetWin32W(NUInt32 win32Error, const NWChar *szMessage, const NWChar *szParam,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return SetWin32(win32Error, szMessage, szParam, szCallStack, keepInner);
}

NResult NErrorSetComA(NInt32 hResult, const NAChar *szMessage, const NAChar *szParam,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return SetCom(hResult, szMessage, szParam, szCallStack, keepInner);
}

NResult NErrorSetComW(NInt32 hResult, const NWChar *szMessage, const NWChar *szParam,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return SetCom(hResult, szMessage, szParam, szCallStack, keepInner);
}

NResult NErrorSetSysA(NInt32 errnum, const NAChar *szMessage, const NAChar *szParam, NBool bDirectory,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return SetSys(errnum, szMessage, szParam, bDirectory, szCallStack, keepInner);
}

NResult NErrorSetSysW(NInt32 errnum, const NWChar *szMessage, const NWChar *szParam, NBool bDirectory,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return SetSys(errnum, szMessage, szParam, bDirectory, szCallStack, keepInner);
}

NResult NErrorSetMacA(NInt32 err, const NAChar *szMessage, const NAChar *szParam, NBool bDirectory,
	const NAChar *szCallStack, NBool keepInner) noexcept
{
	return SetMac(err, szMessage, szParam, bDirectory, szCallStack, keepInner);
}

NResult NErrorSetMacW(NInt32 err, const NWChar *szMessage, const NWChar *szParam, NBool bDirectory,
	const NWChar *szCallStack, NBool keepInner) noexcept
{
	return SetMac(err, szMessage, szParam, bDirectory, szCallStack, keepInner);
}
