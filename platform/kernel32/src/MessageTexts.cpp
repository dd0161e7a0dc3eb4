/*
 * Finds the text for a message number and hands it out as UTF-16. FormatMessageW tries the
 * module's own table first, then the system texts, each only if its flag is set. A buffer it
 * allocates comes from LocalAlloc and is released with LocalFree.
 */
#include "NPlatformKernel32.h"
#include "NPlatformWin32Error.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{

std::u16string SystemText(DWORD id)
{
	char buffer[512];
	NPlatformComErrorMessage(static_cast<int32_t>(id), buffer, sizeof buffer);
	std::u16string text;
	// The table's texts are ASCII.
	for (const char *p = buffer; *p; ++p) text += static_cast<char16_t>(static_cast<unsigned char>(*p));
	return text;
}

// The library exports a function that returns its table and entry count; the first entry with the
// id wins.
bool ModuleText(LPCVOID module, DWORD id, std::u16string &text)
{
	auto table = reinterpret_cast<NMessageTableProc>(dlsym(const_cast<void *>(module), N_MESSAGE_TABLE_SYMBOL));
	if (!table) return false;
	DWORD count = 0;
	const NMESSAGE_TABLE_ENTRY *entries = table(&count);
	for (DWORD i = 0; i < count; ++i)
		if (entries[i].dwMessageId == id)
		{
			text = entries[i].szText;
			return true;
		}
	return false;
}

}

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize,
	void *) noexcept
{
	std::u16string text;
	bool found = false;
	if ((dwFlags & FORMAT_MESSAGE_FROM_HMODULE) && lpSource) found = ModuleText(lpSource, dwMessageId, text);
	if (!found && (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM))
	{
		text = SystemText(dwMessageId);
		found = true;
	}
	if (!found)
	{
		SetLastError(ERROR_MR_MID_NOT_FOUND);
		return 0;
	}
	if (!lpBuffer)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	// The copy includes the terminator but the returned length does not: "abc" copies 8 bytes and
	// returns 3.
	size_t bytes = (text.size() + 1) * sizeof(WCHAR);
	WCHAR *target = lpBuffer;
	// With this flag lpBuffer is really the address of a pointer, which receives the new buffer,
	// and nSize is ignored.
	if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
	{
		target = static_cast<WCHAR *>(LocalAlloc(0, bytes));
		if (!target)
		{
			SetLastError(ERROR_NOT_ENOUGH_MEMORY);
			return 0;
		}
		*reinterpret_cast<WCHAR **>(lpBuffer) = target;
	}
	else if (nSize < text.size() + 1)
	{
		SetLastError(122u); // ERROR_INSUFFICIENT_BUFFER
		return 0;
	}
	std::memcpy(target, text.c_str(), bytes);
	return static_cast<DWORD>(text.size());
}

HLOCAL LocalAlloc(UINT, SIZE_T uBytes) noexcept
{
	// Zero bytes become one, since calloc may answer null for zero, which callers would take for
	// failure.
	return std::calloc(1, uBytes ? uBytes : 1);
}

HLOCAL LocalFree(HLOCAL hMem) noexcept
{
	std::free(hMem);
	return nullptr;
}
