#include "NPlatformKernel32.h"

#include <cerrno>
#include <dlfcn.h>
#include <string>

namespace
{

std::string Narrow(LPCWSTR text)
{
	// File names reach here as UTF-16; the file system speaks UTF-8.
	std::string result;
	for (const WCHAR *p = text; *p; ++p)
	{
		uint32_t c = *p;
		if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
		{
			c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
			++p;
		}
		if (c < 0x80) result += static_cast<char>(c);
		else if (c < 0x800)
		{
			result += static_cast<char>(0xC0 | (c >> 6));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
		else if (c < 0x10000)
		{
			result += static_cast<char>(0xE0 | (c >> 12));
			result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
		else
		{
			result += static_cast<char>(0xF0 | (c >> 18));
			result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
			result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	return result;
}

}

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD) noexcept
{
	if (!lpLibFileName || !*lpLibFileName)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	std::string name = Narrow(lpLibFileName);
	for (char &c : name)
		if (c == '\\') c = '/';
	if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.replace(name.size() - 4, 4, ".so");
	// A data file is still loaded as a library: its message table is code.
	void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		SetLastError(ERROR_MOD_NOT_FOUND);
		return nullptr;
	}
	return handle;
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) noexcept
{
	return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

BOOL FreeLibrary(HMODULE hLibModule) noexcept
{
	if (!hLibModule || dlclose(hLibModule) != 0)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	return TRUE;
}

void *GetProcAddress(HMODULE hModule, const char *lpProcName) noexcept
{
	void *address = hModule && lpProcName ? dlsym(hModule, lpProcName) : nullptr;
	if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
	return address;
}

SIZE_T VirtualQuery(LPCVOID lpAddress, MEMORY_BASIC_INFORMATION *lpBuffer, SIZE_T dwLength) noexcept
{
	Dl_info info;
	if (!lpBuffer || dwLength < sizeof(MEMORY_BASIC_INFORMATION) || !dladdr(lpAddress, &info) || !info.dli_fbase)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	MEMORY_BASIC_INFORMATION result = {};
	result.BaseAddress = const_cast<void *>(lpAddress);
	result.AllocationBase = info.dli_fbase;
	result.AllocationProtect = PAGE_EXECUTE_READ;
	result.RegionSize = 1;
	result.State = MEM_COMMIT;
	result.Protect = PAGE_EXECUTE_READ;
	result.Type = MEM_IMAGE;
	*lpBuffer = result;
	return sizeof(MEMORY_BASIC_INFORMATION);
}
