#ifndef N_PLATFORM_WIN_TYPES_H_INCLUDED
#define N_PLATFORM_WIN_TYPES_H_INCLUDED

/* The Windows base types every stand-in under platform/ speaks, at the
   widths Windows gives them: LONG and DWORD stay 32 bits on this 64-bit
   platform, so records the kit exchanges keep their Windows sizes.  Wide
   characters are UTF-16 (char16_t), as everywhere in the kit. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define N_WIN_API extern "C" __attribute__((visibility("default")))
#define N_WIN_NOEXCEPT noexcept
#else
#define N_WIN_API __attribute__((visibility("default")))
#define N_WIN_NOEXCEPT
#endif

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef uint32_t UINT;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int32_t HRESULT;
typedef void *HANDLE;
typedef void *LPVOID;
typedef char16_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t DWORD_PTR;
typedef DWORD_PTR *PDWORD_PTR;
typedef uintptr_t SIZE_T;
typedef void *PVOID;
typedef const void *LPCVOID;
typedef void *HMODULE;
typedef void *HINSTANCE;
typedef void *HLOCAL;
typedef uint16_t ATOM;

/* A 128-bit identifier in the Windows field order. */
typedef struct _GUID
{
	DWORD Data1;
	WORD Data2;
	WORD Data3;
	BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID *REFGUID;
typedef const IID *REFIID;
typedef const CLSID *REFCLSID;
#ifdef __cplusplus
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#endif

/* A rectangle in the Windows field order, as bitmaps, video and file
   headers carry it. */
typedef struct tagRECT
{
	LONG left;
	LONG top;
	LONG right;
	LONG bottom;
} RECT;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#define ERROR_CLASS_HAS_WINDOWS 1412u
#define ERROR_MR_MID_NOT_FOUND 317u
#define ERROR_TIMEOUT 1460u

#endif
