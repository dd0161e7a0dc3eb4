// "MJPG": a compressor driver over the kit's JPEG writer.  Frames come as
// 24-bit bottom-up DIBs (blue, green, red) and leave as one baseline JPEG
// each, every one a key frame.

#include "writer/KitCompressors.h"

#include <NErrors.h>
#include <NImage.h>
#include <NJpegFormat.h>
#include <NMemory.h>
#include <NPixelFormat.h>
#include <NPlatformVfw.h>

#include <cstring>
#include <mutex>

namespace
{

constexpr DWORD mjpg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr NInt defaultQuality = 75;
// JPEG frames are at most 65535 pixels wide and high.
constexpr LONG maxSide = 65535;

// The other functions rely on these limits. A positive biHeight means bottom-up rows, so top-down
// images are refused.
bool Compressible(const BITMAPINFOHEADER *pInput) noexcept
{
	return pInput && pInput->biSize >= sizeof(BITMAPINFOHEADER) && pInput->biCompression == BI_RGB &&
		pInput->biBitCount == 24 && pInput->biPlanes == 1 && pInput->biWidth > 0 && pInput->biWidth <= maxSide &&
		pInput->biHeight > 0 && pInput->biHeight <= maxSide;
}

NSizeType RowBytes(const BITMAPINFOHEADER &input) noexcept
{
	// DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
	return (NSizeType(input.biWidth) * 3 + 3) & ~NSizeType(3);
}

// Room for any frame: a JPEG of noise at the highest quality stays well
// within twice the raw size plus its tables.
NSizeType LargestFrame(const BITMAPINFOHEADER &input) noexcept
{
	// Twice the 3 bytes of a pixel, plus 64 KB; an 8 by 8 frame gets 384 + 65536 = 65920 bytes.
	return NSizeType(input.biWidth) * NSizeType(input.biHeight) * 6 + 65536;
}

LRESULT GetFormat(const BITMAPINFOHEADER *pInput, BITMAPINFOHEADER *pOutput) noexcept
{
	if (!Compressible(pInput)) return ICERR_BADFORMAT;
	// Without an output the caller is asking how large the format record is.
	if (!pOutput) return sizeof(BITMAPINFOHEADER);
	*pOutput = BITMAPINFOHEADER{};
	pOutput->biSize = sizeof(BITMAPINFOHEADER);
	pOutput->biWidth = pInput->biWidth;
	pOutput->biHeight = pInput->biHeight;
	pOutput->biPlanes = 1;
	pOutput->biBitCount = 24;
	pOutput->biCompression = mjpg;
	pOutput->biSizeImage = static_cast<DWORD>(NSizeType(pInput->biWidth) * NSizeType(pInput->biHeight) * 3);
	pOutput->biXPelsPerMeter = pInput->biXPelsPerMeter;
	pOutput->biYPelsPerMeter = pInput->biYPelsPerMeter;
	return ICERR_OK;
}

// Maps the 0 to 10000 scale of Video for Windows to 1 to 100: 5000 gives 1 + 49 = 50. The default
// value is tested first because as a DWORD it is above 10000 and would otherwise give 100.
NInt QualityOf(DWORD quality) noexcept
{
	if (quality == ICQUALITY_DEFAULT || quality == 0) return defaultQuality;
	return quality >= 10000 ? 100 : static_cast<NInt>(1 + quality * 99 / 10000);
}

LRESULT Compress(ICCOMPRESS *pRequest) noexcept
{
	if (!pRequest || !pRequest->lpInput || !pRequest->lpOutput || !pRequest->lpbiOutput ||
		!Compressible(pRequest->lpbiInput))
		return ICERR_BADPARAM;
	const BITMAPINFOHEADER &input = *pRequest->lpbiInput;
	const NSizeType stride = RowBytes(input);
	const NUInt32 width = static_cast<NUInt32>(input.biWidth), height = static_cast<NUInt32>(input.biHeight);
	HNImage hImage = nullptr;
	// The flags describe the DIB's layout, blue first and bottom row first, so that the image is
	// read upright with its colours in order.
	if (NImageCreateFromDataEx(npfRgb, width, height, 0, stride, pRequest->lpInput, stride * height,
			nifSrcReverseChannels | nifSrcBottomToTop, &hImage) < 0)
		return ICERR_MEMORY;
	void *pJpeg = nullptr;
	NSizeType jpegSize = 0;
	const NResult result = NImageSaveToJpegMemory(hImage, QualityOf(pRequest->dwQuality), &pJpeg, &jpegSize);
	// Freed before the result is looked at, so the failing path needs no clean-up of its own.
	NObjectFree(hImage);
	if (result < 0) return ICERR_INTERNAL;
	LRESULT answer = ICERR_BADSIZE;
	// The request carries no length for lpOutput here, so the caller must have allocated what
	// ICM_COMPRESS_GET_SIZE answered; a larger JPEG is refused rather than copied.
	if (jpegSize <= LargestFrame(input))
	{
		std::memcpy(pRequest->lpOutput, pJpeg, jpegSize);
		// Tells the caller how many bytes of its buffer hold the JPEG.
		pRequest->lpbiOutput->biSizeImage = static_cast<DWORD>(jpegSize);
		if (pRequest->lpckid) *pRequest->lpckid = mmioFOURCC('d', 'c', 0, 0);
		if (pRequest->lpdwFlags) *pRequest->lpdwFlags = AVIIF_KEYFRAME;
		answer = ICERR_OK;
	}
	NFree(pJpeg);
	return answer;
}

// Keeps nothing between messages: opening answers 1 merely to be non-zero, and begin and end have
// nothing to set up or free. Each frame is complete in itself.
LRESULT JpegDriver(DWORD_PTR, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2)
{
	const auto *pInput = reinterpret_cast<const BITMAPINFOHEADER *>(lParam1);
	switch (message)
	{
	case DRV_OPEN: return 1;
	case DRV_CLOSE: return 1;
	case ICM_COMPRESS_GET_FORMAT: return GetFormat(pInput, reinterpret_cast<BITMAPINFOHEADER *>(lParam2));
	case ICM_COMPRESS_GET_SIZE: return Compressible(pInput) ? static_cast<LRESULT>(LargestFrame(*pInput)) : 0;
	case ICM_COMPRESS_BEGIN: return Compressible(pInput) ? ICERR_OK : ICERR_BADFORMAT;
	case ICM_COMPRESS: return Compress(reinterpret_cast<ICCOMPRESS *>(lParam1));
	case ICM_COMPRESS_END: return ICERR_OK;
	default: return ICERR_UNSUPPORTED;
	}
}

} // namespace

void NKitCompressorsInstall() noexcept
{
	static std::once_flag installed;
	// Several threads may get here at once; call_once lets one install the driver while the others
	// wait for it.
	std::call_once(installed,
		[] { ICInstall(ICTYPE_VIDEO, mjpg, reinterpret_cast<LPARAM>(JpegDriver), "Motion JPEG", ICINSTALL_FUNCTION); });
}
