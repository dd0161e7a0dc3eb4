// Memory device contexts: what bitmap each holds, and the colour table of
// the DIB section selected into one.

#include "GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

using NGdi::Fail;

// The context stays owned by the unique_ptr until AddDc has registered it, so an allocation
// failure in either step frees it and returns null with ERROR_NOT_ENOUGH_MEMORY.
HDC CreateCompatibleDC(HDC hdc) noexcept
{
	if (hdc) return Fail<HDC>(ERROR_INVALID_PARAMETER, nullptr);
	try
	{
		auto dc = std::make_unique<NGdiDeviceContext>();
		// A single one-bit pixel still has a 2-byte row, as BITMAP rows are padded to 16 bits.
		dc->defaultBitmap.bitmap = {0, 1, 1, 2, 1, 1, nullptr};
		dc->selected = &dc->defaultBitmap;
		const auto guard = NGdi::Lock();
		NGdi::AddDc(dc.get());
		return dc.release();
	}
	catch (const std::bad_alloc &)
	{
		return Fail<HDC>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	}
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) noexcept
{
	const auto guard = NGdi::Lock();
	if (!NGdi::IsDc(hdc)) return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
	// The default bitmap is never registered, so it is recognised by address, and only for its own
	// context.
	const bool ownDefault = h == &hdc->defaultBitmap;
	if (!ownDefault && !NGdi::IsObject(h)) return Fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
	if (h->selectedInto && h->selectedInto != hdc) return Fail(ERROR_INVALID_PARAMETER, HGDI_ERROR);
	const HGDIOBJ previous = hdc->selected;
	// Cleared before h is marked: reselecting the current bitmap would otherwise leave it marked
	// as free.
	previous->selectedInto = nullptr;
	hdc->selected = h;
	if (!ownDefault) h->selectedInto = hdc;
	return previous;
}

BOOL DeleteDC(HDC hdc) noexcept
{
	{
		const auto guard = NGdi::Lock();
		if (!NGdi::IsDc(hdc)) return Fail(ERROR_INVALID_HANDLE, 0);
		NGdi::RemoveDc(hdc);
		// A bitmap still selected is let go, so it can be deleted afterwards.
		hdc->selected->selectedInto = nullptr;
	}
	// Already unregistered, so a later call with this handle fails in IsDc.
	delete hdc;
	return 1;
}

UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD *prgbq) noexcept
{
	const auto guard = NGdi::Lock();
	if (!NGdi::IsDc(hdc)) return Fail<UINT>(ERROR_INVALID_HANDLE, 0);
	const NGdiObject &bitmap = *hdc->selected;
	if (!bitmap.dibSection || iStart >= bitmap.colours.size() || !prgbq) return 0;
	// The check above keeps this subtraction from wrapping: of 256 colours, iStart 250 and
	// cEntries 16 copy 6.
	const UINT count = std::min<UINT>(cEntries, static_cast<UINT>(bitmap.colours.size()) - iStart);
	std::memcpy(prgbq, bitmap.colours.data() + iStart, count * sizeof(RGBQUAD));
	return count;
}
