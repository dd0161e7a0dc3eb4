/*
 * Maps the Windows library calls onto dlopen, dlsym, dlclose and dladdr. A module handle is the
 * dlopen handle itself, so what LoadLibraryExW returns goes unchanged to GetProcAddress and
 * FreeLibrary. Failures return null or zero and leave their reason in SetLastError.
 */
#include "NPlatformKernel32.h"

#include <cerrno>
#include <dlfcn.h>
#include <string>


HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD) noexcept
{
	if (!lpLibFileName || !*lpLibFileName)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	// File names reach here as UTF-16; the file system speaks UTF-8.
	std::string name = NWinUtf8(lpLibFileName);
	// Replacing single bytes cannot damage a name, as UTF-8 uses no byte below 0x80 inside a
	// longer character.
	for (char &c : name)
		if (c == '\\') c = '/';
	// Only a lower-case ending after at least one character is changed: "libkernel32.dll" becomes
	// "libkernel32.so".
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
	// dladdr knows only addresses inside loaded images, so heap addresses fail here.
	if (!lpBuffer || dwLength < sizeof(MEMORY_BASIC_INFORMATION) || !dladdr(lpAddress, &info) || !info.dli_fbase)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	MEMORY_BASIC_INFORMATION result = {};
	// The address is returned as given, not rounded to a page; only AllocationBase is looked up,
	// and the remaining values are fixed.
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
