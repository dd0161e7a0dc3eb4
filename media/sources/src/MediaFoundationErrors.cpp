/*
 * Turns COM and Win32 error codes into kit errors, with the text for framework codes read from a
 * module set at run time.
 */
#include "MediaFoundationErrors.h"

#include <NErrors.h>
#include <NExternalErrors.h>

#include <atomic>

namespace
{

std::atomic<HMODULE> errorModule{nullptr};

}

void MediaFoundationSetErrorModule(HMODULE hModule)
{
	errorModule = hModule;
}

NResult MediaFoundationSetError(HRESULT hr, const NWChar *szCallSite)
{
	LPWSTR message = nullptr;
	HMODULE module = errorModule;
	// The upper half holds severity and facility: 0xC00D36B2 gives 0xC00D. Without a module,
	// message stays null.
	if ((static_cast<DWORD>(hr) >> 16) == 0xC00Du && module)
	{
		FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
			module, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
	}
	NResult result = NErrorSetComW(hr, message, nullptr, szCallSite, NFalse);
	if (message) LocalFree(message);
	return result;
}

void MediaFoundationReportWin32(DWORD error, const NWChar *szCallSite)
{
	NErrorSuppress(NErrorSetWin32W(error, nullptr, nullptr, szCallSite, NFalse));
}
