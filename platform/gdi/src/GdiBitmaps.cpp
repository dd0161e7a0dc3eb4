// DIB sections and device bitmaps: creation, their records and bits.

#include "GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

using NGdi::Fail;

namespace
{

// Larger bitmaps are refused as GDI refuses them, before any allocation.
constexpr uint64_t maxBitsSize = uint64_t{1} << 31;

bool ValidBitCount(uint32_t bits) noexcept
{
	return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Gives the object zeroed bits and enters it in the handle table. Until release the unique_ptr
// owns it, so a failed allocation frees everything; afterwards the handle is the owner and
// DeleteObject frees it.
HBITMAP Register(std::unique_ptr<NGdiObject> object, uint64_t bitsSize) noexcept
{
	try
	{
		object->bits.reset(new uint8_t[std::max<uint64_t>(bitsSize, 1)]());
		object->bitsSize = static_cast<size_t>(bitsSize);
		// Only a DIB section shows its pixels through its record; a device bitmap keeps bmBits
		// null.
		if (object->dibSection) object->bitmap.bmBits = object->bits.get();
		const auto guard = NGdi::Lock();
		NGdi::AddObject(object.get());
	}
	catch (const std::bad_alloc &)
	{
		return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	}
	return object.release();
}

} // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection, DWORD offset) noexcept
{
	// Cleared first, so that every failure below leaves the caller with null.
	if (ppvBits) *ppvBits = nullptr;
	if (!pbmi || usage != DIB_RGB_COLORS || hSection || offset) return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
	BITMAPINFOHEADER header;
	std::memcpy(&header, &pbmi->bmiHeader, sizeof header);
	const uint32_t bits = header.biBitCount;
	const bool bitFields = header.biCompression == BI_BITFIELDS;
	// INT32_MIN is refused because its magnitude does not fit the LONG that bmHeight is. Bit
	// fields are taken for 16 and 32 bits only.
	if ((header.biSize != 40 && header.biSize != 108 && header.biSize != 124) || header.biWidth <= 0 ||
		header.biHeight == 0 || header.biHeight == INT32_MIN || header.biPlanes != 1 || !ValidBitCount(bits) ||
		(header.biCompression != BI_RGB && !(bitFields && (bits == 16 || bits == 32))))
		return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
	const uint64_t height = static_cast<uint64_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
																	   : header.biHeight);
	// Rows are rounded up to 4 bytes: 3 pixels of 24 bits are 72 bits, which take 12 bytes. In 64
	// bits neither this nor the product with the height can overflow, so the size check can be
	// relied on.
	const uint64_t rowBytes = (static_cast<uint64_t>(bits) * static_cast<uint32_t>(header.biWidth) + 31) / 32 * 4;
	const uint64_t bitsSize = rowBytes * height;
	if (bitsSize > maxBitsSize) return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	std::unique_ptr<NGdiObject> object;
	try
	{
		object = std::make_unique<NGdiObject>();
		object->dibSection = true;
		// Follows the data behind the header: first any separate masks, then the colour table.
		const auto *after = reinterpret_cast<const uint8_t *>(pbmi) + header.biSize;
		if (bitFields)
		{
			// A 40-byte header keeps the masks after itself, the longer ones inside.
			const auto *masks = header.biSize == 40 ? after : reinterpret_cast<const uint8_t *>(pbmi) + 40;
			std::memcpy(object->masks, masks, sizeof object->masks);
			if (header.biSize == 40) after += sizeof object->masks;
		}
		if (bits <= 8)
		{
			const uint32_t maxEntries = 1u << bits;
			// A count of 0 means a full table, and a larger one is cut: at 8 bits 0 and 300 both
			// give 256 entries, while 16 stays 16.
			const uint32_t entries = header.biClrUsed == 0 ? maxEntries : std::min(header.biClrUsed, maxEntries);
			object->colours.resize(entries);
			std::memcpy(object->colours.data(), after, entries * sizeof(RGBQUAD));
		}
	}
	catch (const std::bad_alloc &)
	{
		return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	}
	// The kept header is always the 40-byte form with size and colour count filled in. Its height
	// keeps the sign, while the bitmap record below has the magnitude.
	header.biSize = 40;
	header.biSizeImage = static_cast<DWORD>(bitsSize);
	header.biClrUsed = static_cast<DWORD>(object->colours.size());
	object->header = header;
	object->bitmap = {0, header.biWidth, static_cast<LONG>(height), static_cast<LONG>(rowBytes), 1,
		static_cast<WORD>(bits), nullptr};
	const HBITMAP hBitmap = Register(std::move(object), bitsSize);
	if (!hBitmap) return nullptr;
	if (ppvBits) *ppvBits = hBitmap->bits.get();
	return hBitmap;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *pBits) noexcept
{
	if (width <= 0 || height <= 0 || planes != 1 || !ValidBitCount(bitCount))
		return Fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
	// Rows are rounded up to 2 bytes here, not 4: 3 pixels of 24 bits take 10 bytes.
	const uint64_t rowBytes = (static_cast<uint64_t>(bitCount) * static_cast<uint32_t>(width) + 15) / 16 * 2;
	const uint64_t bitsSize = rowBytes * static_cast<uint32_t>(height);
	if (bitsSize > maxBitsSize) return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	std::unique_ptr<NGdiObject> object;
	try
	{
		object = std::make_unique<NGdiObject>();
	}
	catch (const std::bad_alloc &)
	{
		return Fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
	}
	object->bitmap = {0, width, height, static_cast<LONG>(rowBytes), 1, static_cast<WORD>(bitCount), nullptr};
	const HBITMAP hBitmap = Register(std::move(object), bitsSize);
	// pBits must hold bitsSize bytes, with its rows padded in the same way.
	if (hBitmap && pBits) std::memcpy(hBitmap->bits.get(), pBits, static_cast<size_t>(bitsSize));
	return hBitmap;
}

int GetObjectW(HANDLE h, int c, void *pv) noexcept
{
	const auto guard = NGdi::Lock();
	if (!NGdi::IsObject(h)) return Fail(ERROR_INVALID_HANDLE, 0);
	const auto &object = *static_cast<const NGdiObject *>(h);
	const int full = object.dibSection ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
	if (!pv) return full;
	// A DIB section asked with room for 32 to 103 bytes falls through and gives only its BITMAP.
	if (object.dibSection && c >= static_cast<int>(sizeof(DIBSECTION)))
	{
		DIBSECTION section{};
		section.dsBm = object.bitmap;
		section.dsBmih = object.header;
		std::memcpy(section.dsBitfields, object.masks, sizeof section.dsBitfields);
		// Filled locally and copied, so pv needs no alignment; the section handle and offset stay
		// zero.
		std::memcpy(pv, &section, sizeof section);
		return static_cast<int>(sizeof section);
	}
	if (c < static_cast<int>(sizeof(BITMAP))) return Fail(ERROR_INVALID_PARAMETER, 0);
	std::memcpy(pv, &object.bitmap, sizeof object.bitmap);
	return static_cast<int>(sizeof object.bitmap);
}

LONG GetBitmapBits(HBITMAP hbit, LONG cb, void *lpvBits) noexcept
{
	const auto guard = NGdi::Lock();
	if (!NGdi::IsObject(hbit)) return Fail<LONG>(ERROR_INVALID_HANDLE, 0);
	if (cb < 0 || !lpvBits) return Fail<LONG>(ERROR_INVALID_PARAMETER, 0);
	// A request beyond the bitmap is cut to its size, and cb itself keeps the result within LONG.
	const size_t count = std::min(static_cast<size_t>(cb), hbit->bitsSize);
	std::memcpy(lpvBits, hbit->bits.get(), count);
	return static_cast<LONG>(count);
}

BOOL DeleteObject(HGDIOBJ ho) noexcept
{
	{
		const auto guard = NGdi::Lock();
		if (!NGdi::IsObject(ho)) return Fail(ERROR_INVALID_HANDLE, 0);
		// A device context still refers to a selected bitmap, so it must be taken out there first.
		if (ho->selectedInto) return Fail(ERROR_INVALID_PARAMETER, 0);
		NGdi::RemoveObject(ho);
	}
	// Once out of the table the handle fails IsObject, so no later call can reach the memory freed
	// here.
	delete ho;
	return 1;
}

BOOL GdiFlush(void) noexcept
{
	return 1;
}
