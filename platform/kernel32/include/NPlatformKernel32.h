#ifndef N_PLATFORM_KERNEL32_H_INCLUDED
#define N_PLATFORM_KERNEL32_H_INCLUDED

/* The kernel services the stand-ins share.  There is one copy of this
   library in a process, so a failing call of any stand-in leaves its error
   where every other stand-in and the kit read it. */

#include "NPlatformWinTypes.h"

/* The calling thread's last error. */
N_WIN_API DWORD GetLastError(void) N_WIN_NOEXCEPT;
N_WIN_API void SetLastError(DWORD dwErrCode) N_WIN_NOEXCEPT;

/* The calling thread's identifier, unique among the process's live threads. */
N_WIN_API DWORD GetCurrentThreadId(void) N_WIN_NOEXCEPT;

/* Text conversion: only CP_UTF8.  cchWideChar -1 takes the terminator too;
   with cbMultiByte 0 the size needed is returned.  Unpaired surrogates become
   U+FFFD. */
#define CP_UTF8 65001u
N_WIN_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
	char *lpMultiByteStr, int cbMultiByte, const char *lpDefaultChar, BOOL *lpUsedDefaultChar) N_WIN_NOEXCEPT;

#ifdef __cplusplus
#include <string>
// The UTF-8 form of a terminated wide text.
inline std::string NWinUtf8(LPCWSTR text)
{
	int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
	if (size <= 0) return std::string();
	std::string result(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
	result.resize(result.size() - 1);
	return result;
}
#endif

/* Libraries.  A name ending in ".dll" is looked for as ".so"; a bare name
   goes through the system's library search, a path is taken as it is. */
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
N_WIN_API HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) N_WIN_NOEXCEPT;
N_WIN_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName) N_WIN_NOEXCEPT;
N_WIN_API BOOL FreeLibrary(HMODULE hLibModule) N_WIN_NOEXCEPT;
N_WIN_API void *GetProcAddress(HMODULE hModule, const char *lpProcName) N_WIN_NOEXCEPT;

/* The region of a loaded image holding an address: AllocationBase is the
   base address of the library (or program) that holds it, the instance
   handle windows classes are registered under. */
typedef struct _MEMORY_BASIC_INFORMATION
{
	PVOID BaseAddress;
	PVOID AllocationBase;
	DWORD AllocationProtect;
	WORD PartitionId;
	SIZE_T RegionSize;
	DWORD State;
	DWORD Protect;
	DWORD Type;
} MEMORY_BASIC_INFORMATION;
#define MEM_COMMIT 0x1000u
#define MEM_IMAGE 0x1000000u
#define PAGE_EXECUTE_READ 0x20u
/* sizeof(MEMORY_BASIC_INFORMATION) for an address inside a loaded image, 0
   (ERROR_INVALID_PARAMETER) elsewhere. */
N_WIN_API SIZE_T VirtualQuery(LPCVOID lpAddress, MEMORY_BASIC_INFORMATION *lpBuffer, SIZE_T dwLength) N_WIN_NOEXCEPT;

/* Message texts.  A library that carries messages (FORMAT_MESSAGE_FROM_HMODULE)
   exports them as a table: NMessageTable returns the entries and their
   count.  System texts are those of the Win32 and COM numbers. */
typedef struct NMESSAGE_TABLE_ENTRY_
{
	DWORD dwMessageId;
	const WCHAR *szText;
} NMESSAGE_TABLE_ENTRY;
typedef const NMESSAGE_TABLE_ENTRY *(*NMessageTableProc)(DWORD *pdwCount);
#define N_MESSAGE_TABLE_SYMBOL "NMessageTable"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
/* The text of dwMessageId, without inserts; with ALLOCATE_BUFFER lpBuffer is
   an LPWSTR * that receives a buffer freed with LocalFree.  The number of
   characters written, 0 (ERROR_MR_MID_NOT_FOUND) when there is no text. */
N_WIN_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
	LPWSTR lpBuffer, DWORD nSize, void *Arguments) N_WIN_NOEXCEPT;
N_WIN_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) N_WIN_NOEXCEPT;
N_WIN_API HLOCAL LocalFree(HLOCAL hMem) N_WIN_NOEXCEPT;

#endif
