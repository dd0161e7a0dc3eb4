/*
 * Backs the COM basics with a per-thread initialisation count, the C heap and switches over the
 * variant type. Strings and identifiers in a variant come from CoTaskMemAlloc, so PropVariantClear
 * can free what PropVariantCopy duplicated. A type outside those switches is treated as a plain
 * value that owns nothing.
 */
#include "NPlatformCom.h"

#include <cstdlib>
#include <string>

namespace
{

struct Apartment
{
	int initialisations = 0;
	DWORD model = 0;
};

thread_local Apartment apartment;

}

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) noexcept
{
	// Bits 0x2, 0x4 and 0x8 pass, but only 0x2 selects the model: 0x6 gives model 2, while 0x10 is
	// refused.
	if (dwCoInit & ~COINIT_APARTMENTTHREADED & ~0xCu) return E_INVALIDARG;
	DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
	if (apartment.initialisations > 0 && apartment.model != model) return RPC_E_CHANGED_MODE;
	apartment.model = model;
	return apartment.initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize(void) noexcept
{
	if (apartment.initialisations > 0) --apartment.initialisations;
}

LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept
{
	// malloc(0) may return null, which callers would take for lack of memory.
	return std::malloc(cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) noexcept
{
	std::free(pv);
}

void PropVariantInit(PROPVARIANT *pvar) noexcept
{
	std::memset(pvar, 0, sizeof *pvar);
}

HRESULT PropVariantClear(PROPVARIANT *pvar) noexcept
{
	if (!pvar) return S_OK;
	switch (pvar->vt)
	{
	case VT_LPWSTR: CoTaskMemFree(pvar->pwszVal); break;
	case VT_CLSID: CoTaskMemFree(pvar->puuid); break;
	case VT_UNKNOWN:
		if (pvar->punkVal) pvar->punkVal->Release();
		break;
	default: break;
	}
	PropVariantInit(pvar);
	return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT *pvarDest, const PROPVARIANT *pvarSrc) noexcept
{
	if (!pvarDest || !pvarSrc) return E_POINTER;
	// Building a local copy leaves the destination untouched when allocation fails. The
	// destination is overwritten without being cleared, so its old contents must be released
	// beforehand.
	PROPVARIANT copy = *pvarSrc;
	switch (pvarSrc->vt)
	{
	case VT_LPWSTR:
	{
		size_t length = std::char_traits<char16_t>::length(pvarSrc->pwszVal);
		copy.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
		if (!copy.pwszVal) return E_OUTOFMEMORY;
		std::memcpy(copy.pwszVal, pvarSrc->pwszVal, (length + 1) * sizeof(WCHAR));
		break;
	}
	case VT_CLSID:
		copy.puuid = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
		if (!copy.puuid) return E_OUTOFMEMORY;
		*copy.puuid = *pvarSrc->puuid;
		break;
	case VT_UNKNOWN:
		if (copy.punkVal) copy.punkVal->AddRef();
		break;
	default: break;
	}
	*pvarDest = copy;
	return S_OK;
}
