/*
 * Looks for a loaded kernel driver by name: EnumerateDrivers collects the image bases, then
 * IsDeviceDriverLoaded asks Windows for each base's file name until one matches. The block of
 * bases passes from the first to the second, which frees it on success and failure alike.
 */
#include "contract/DriverCheck.h"

#include <NCheck.h>
#include <NExternalErrors.h>
#include <NMemory.h>
#include <NPlatformKernel32.h>
#include <NPlatformPsapi.h>
#include <NStrings.h>

namespace
{

constexpr DWORD maxName = 260;

NResult Failed(const NWChar *szCallSite) noexcept
{
	return NErrorSetWin32W(GetLastError(), nullptr, nullptr, szCallSite, NFalse);
}

// The image bases of every loaded driver, in a block that grows until the
// enumeration fits (16 at least); the caller frees it.
NResult EnumerateDrivers(LPVOID **parBases, NInt *pCount) noexcept
{
	NSizeType capacity = 16;
	for (;;)
	{
		void *pBlock;
		N_CHECK(NAllocRowRaw(capacity, sizeof(LPVOID), &pBlock));
		LPVOID *arBases = static_cast<LPVOID *>(pBlock);
		DWORD needed = 0;
		if (!EnumDeviceDrivers(arBases, static_cast<DWORD>(capacity * sizeof(LPVOID)), &needed))
		{
			NFree(arBases);
			return Failed(u"   at EnumDeviceDrivers");
		}
		// The call succeeds even when the block is too small and reports the bytes it wanted. With
		// 8-byte pointers, 1600 bytes mean 200 drivers; 200 exceeds 16, so the next round
		// allocates 200.
		const NSizeType count = needed / sizeof(LPVOID);
		if (count <= capacity)
		{
			*parBases = arBases;
			*pCount = static_cast<NInt>(count);
			return N_OK;
		}
		NFree(arBases);
		// Drivers may load between two rounds, so the new size is checked again.
		capacity = count;
	}
}

}

NResult IsDeviceDriverLoaded(const NWChar *szName, NBool *pValue) noexcept
{
	N_CHECK_NULL(szName);
	N_CHECK_NULL(pValue);
	*pValue = NFalse;
	LPVOID *arBases = nullptr;
	NInt count = 0;
	N_CHECK(EnumerateDrivers(&arBases, &count));
	NResult result = N_OK;
	for (NInt i = 0; i < count && !*pValue; ++i)
	{
		WCHAR name[maxName];
		if (GetDeviceDriverBaseNameW(arBases[i], name, maxName) == 0)
		{
			// A driver that went away meanwhile only has no name.
			if (GetLastError() != ERROR_INVALID_HANDLE)
			{
				result = Failed(u"   at GetDeviceDriverBaseNameW");
				// Leaves the loop instead of returning, so that the block is still freed.
				break;
			}
			name[0] = 0;
		}
		NBool equal = NFalse;
		result = NStrOrCharsEqualsW(name, -1, szName, -1, NTrue, static_cast<NSizeType>(-1), &equal);
		if (N_FAILED(result)) break;
		*pValue = equal;
	}
	NFree(arBases);
	return result < 0 ? NPassError(result) : N_OK;
}
