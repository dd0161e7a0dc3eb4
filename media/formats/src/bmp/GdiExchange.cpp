// Images as DIB sections and images from GDI bitmaps, through the BMP
// header and pixel code, so that the layouts exchanged are exactly those
// of BMP files.

#include <NDib.h>
#include <NErrors.h>
#include <NExternalErrors.h>
#include <NPlatformGdi.h>

#include <cstring>
#include <memory>
#include <new>

#include "MediaCheck.h"
#include "bmp/BmpCodec.h"
#include "bmp/BmpImage.h"

namespace
{

// The failure of the GDI call named by site, from the thread's last error.
NResult Win32Failure(const NWChar *site) noexcept
{
	// The last error is read before any other call can replace it. A value of 0 carries no reason
	// to report, so it becomes the general failure.
	const DWORD error = GetLastError();
	if (error == 0) return NSetError(N_E_FAILED);
	return NErrorSetWin32W(error, nullptr, nullptr, site, NFalse);
}

// Cleanup calls whose failure only reaches the report callbacks, keeping
// the caller's current error.
template <typename F>
void Checked(BOOL succeeded, F report) noexcept
{
	if (succeeded) return;
	// The pending error is taken aside first because report() sets one of its own, which would
	// otherwise hide the failure that led to the cleanup.
	const HNError hSaved = NErrorRelease();
	NErrorSuppress(report());
	NErrorSetAgain(hSaved);
}

void NSelectObjectChecked(HDC hdc, HGDIOBJ hObject) noexcept
{
	// SelectObject signals failure by null or, for regions, by HGDI_ERROR, so both are tested.
	const HGDIOBJ previous = SelectObject(hdc, hObject);
	Checked(previous && previous != HGDI_ERROR, [] { return Win32Failure(u"   at SelectObject"); });
}

void NDeleteDCChecked(HDC hdc) noexcept
{
	Checked(DeleteDC(hdc), [] { return Win32Failure(u"   at DeleteDC"); });
}

void Put32(uint8_t *p, uint32_t value) noexcept
{
	// Writes the lowest byte first, the order BMP headers use whatever the host: 0x12345678
	// becomes 78 56 34 12. U32 reads the same order back.
	for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t U32(const uint8_t *p) noexcept
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
		(static_cast<uint32_t>(p[3]) << 24);
}

NResult FormatError(const std::string &error) noexcept
{
	return NSetErrorFileFormat(error.c_str());
}

// The colour table of a DIB section, read through a memory device context.
NResult ReadColourTable(HBITMAP hBitmap, uint32_t entries, RGBQUAD *table) noexcept
{
	// GetDIBColorTable reads from the bitmap selected into a device context, so a temporary memory
	// context is made and the bitmap selected into it.
	const HDC hdc = CreateCompatibleDC(nullptr);
	if (!hdc) return Win32Failure(u"   at CreateCompatibleDC");
	const HGDIOBJ previous = SelectObject(hdc, hBitmap);
	if (!previous || previous == HGDI_ERROR)
	{
		// The failure is recorded before the context is deleted, since DeleteDC may change the
		// thread's last error.
		const NResult result = Win32Failure(u"   at SelectObject");
		NDeleteDCChecked(hdc);
		return result;
	}
	const UINT read = GetDIBColorTable(hdc, 0, entries, table);
	// Saved because the two cleanup calls below can overwrite it; it is set again before
	// Win32Failure reads it. The previous object is selected back before the context goes, so that
	// the caller's bitmap is no longer held by it.
	const DWORD error = GetLastError();
	NSelectObjectChecked(hdc, previous);
	NDeleteDCChecked(hdc);
	if (read == 0)
	{
		SetLastError(error);
		return Win32Failure(u"   at GetDIBColorTable");
	}
	if (read != entries) return NSetError(N_E_FAILED);
	return N_OK;
}

// A DIB section's 40-byte header and masks, then its colour table: the
// block the BMP header code reads.
NResult FromDibSection(HBITMAP hBitmap, const DIBSECTION &section, HNImage *phImage)
{
	const BITMAPINFOHEADER &info = section.dsBmih;
	std::vector<uint8_t> block(sizeof info + sizeof section.dsBitfields);
	std::memcpy(block.data(), &info, sizeof info);
	std::memcpy(block.data() + sizeof info, section.dsBitfields, sizeof section.dsBitfields);
	// The three masks follow a 40-byte header only for BI_BITFIELDS. For other compressions the
	// block is cut from 52 bytes back to 40, or the colour table would start 12 bytes too late.
	if (info.biCompression != BI_BITFIELDS) block.resize(sizeof info);
	if (info.biBitCount <= 8)
	{
		const uint32_t maxEntries = 1u << info.biBitCount;
		// A count of 0 means the full table, and one beyond the depth's limit is treated likewise:
		// at 4 bits, 0 and 20 both give 16 entries, while 10 stays 10.
		const uint32_t entries = info.biClrUsed == 0 || info.biClrUsed > maxEntries ? maxEntries : info.biClrUsed;
		std::vector<RGBQUAD> table(entries);
		N_CHECK(ReadColourTable(hBitmap, entries, table.data()));
		const size_t at = block.size();
		block.resize(at + entries * sizeof(RGBQUAD));
		std::memcpy(block.data() + at, table.data(), entries * sizeof(RGBQUAD));
		// Offset 32 is biClrUsed. It is rewritten so that the header states exactly the number of
		// entries appended, which keeps the decoder's idea of the table in step with the block.
		Put32(block.data() + 32, entries);
	}
	std::string error;
	NBmp::Header header;
	size_t pixelStart = 0;
	if (!NBmp::DecodeHeader(block.data(), block.size(), NBmp::Layout::Dib, header, pixelStart, error))
		return FormatError(error);
	// Widened before multiplying, so the product of stride and height is formed in 64 bits.
	const uint64_t bitsSize = static_cast<uint64_t>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight;
	if (!section.dsBm.bmBits && bitsSize) return NSetError(N_E_FAILED, "The DIB section has no bits");
	NBmp::Picture picture;
	if (!NBmp::DecodePixels(header, static_cast<const uint8_t *>(section.dsBm.bmBits), static_cast<size_t>(bitsSize),
			picture, error))
		return FormatError(error);
	return NBmpPictureToImage(picture, phImage);
}

// A device bitmap: its BITMAP record, and its rows copied out.
NResult FromDeviceBitmap(HBITMAP hBitmap, const BITMAP &bitmap, HNImage *phImage)
{
	// Lays the BITMAP fields out at fixed offsets, leaving out the bits pointer. The last word
	// holds the planes in its low half and the depth in its high half: 1 plane of 24 bits gives
	// 0x00180001.
	uint8_t record[20];
	Put32(record, static_cast<uint32_t>(bitmap.bmType));
	Put32(record + 4, static_cast<uint32_t>(bitmap.bmWidth));
	Put32(record + 8, static_cast<uint32_t>(bitmap.bmHeight));
	Put32(record + 12, static_cast<uint32_t>(bitmap.bmWidthBytes));
	Put32(record + 16, static_cast<uint32_t>(bitmap.bmPlanes) | static_cast<uint32_t>(bitmap.bmBitsPixel) << 16);
	std::string error;
	NBmp::Header header;
	size_t pixelStart = 0;
	if (!NBmp::DecodeHeader(record, sizeof record, NBmp::Layout::GdiBitmap, header, pixelStart, error))
		return FormatError(error);
	if (header.storedPaletteEntries) return NSetError(N_E_NOT_SUPPORTED, "Retreival of BITMAP palette is not supported");
	const uint64_t bitsSize = header.rowBytes * header.height;
	// GetBitmapBits takes and returns a LONG, so a larger size could not be requested.
	if (bitsSize > 0x7FFFFFFF) return NSetError(N_E_OVERFLOW);
	std::vector<uint8_t> bits(static_cast<size_t>(bitsSize));
	if (bitsSize)
	{
		const LONG copied = GetBitmapBits(hBitmap, static_cast<LONG>(bitsSize), bits.data());
		if (copied == 0) return Win32Failure(u"   at GetBitmapBits");
		if (static_cast<uint64_t>(copied) != bitsSize) return NSetError(N_E_FAILED);
	}
	NBmp::Picture picture;
	if (!NBmp::DecodePixels(header, bits.data(), bits.size(), picture, error)) return FormatError(error);
	return NBmpPictureToImage(picture, phImage);
}

} // namespace

// Encodes the image as a packed DIB, lets CreateDIBSection allocate the pixels from its header and
// palette, then copies the pixel data in. On success the caller owns the bitmap; on failure after
// the null check *phBitmap stays null.
NResult NImageToHBitmap(HNImage hImage, HBITMAP *phBitmap) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phBitmap);
	*phBitmap = nullptr;
	try
	{
		N_CHECK(NBmpCheckImage(hImage));
		std::vector<uint8_t> dib;
		N_CHECK(NBmpEncodeImage(hImage, false, dib));
		// The encoder states the pixel data's size, and the pixels end the block.
		const size_t imageSize = U32(dib.data() + 20);
		void *pBits = nullptr;
		const HBITMAP hBitmap =
			CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(dib.data()), DIB_RGB_COLORS, &pBits, nullptr, 0);
		if (!hBitmap) return Win32Failure(u"   at CreateDIBSection");
		// The copy starts imageSize bytes before the end of the block, so the header and palette
		// lengths need not be known: a block of 1128 bytes with 64 of pixels is copied from offset
		// 1064.
		if (imageSize) std::memcpy(pBits, dib.data() + dib.size() - imageSize, imageSize);
		if (!GdiFlush())
		{
			// The error is taken before DeleteObject, which could change it, and the bitmap is
			// released because the caller never receives it.
			const NResult result = Win32Failure(u"   at GdiFlush");
			DeleteObject(hBitmap);
			return result;
		}
		*phBitmap = hBitmap;
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

NResult NImageCreateFromHBitmap(HBITMAP hBitmap, NUInt32, HNImage *phImage) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hBitmap);
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	try
	{
		DIBSECTION record{};
		const int size = GetObjectW(hBitmap, sizeof record, &record);
		if (size == 0) return Win32Failure(u"   at GetObjectW");
		// GetObjectW fills a DIBSECTION for a DIB section and only a BITMAP for a device bitmap,
		// so the returned size tells them apart. One buffer serves both because dsBm is the first
		// member of DIBSECTION.
		if (size == sizeof(DIBSECTION)) return NPassError(FromDibSection(hBitmap, record, phImage));
		if (size == sizeof(BITMAP)) return NPassError(FromDeviceBitmap(hBitmap, record.dsBm, phImage));
		return NSetError(N_E_NOT_SUPPORTED, "Unknown GDI object info size");
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}
