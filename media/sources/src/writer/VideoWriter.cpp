// Recording images into an AVI file: each frame becomes a 24-bit bottom-up
// DIB section, which goes through a compressed stream (the chosen
// compressor, or none) into the file's video stream.  The streams are made
// with the first frame, whose size and format every later frame shares.

#include <NMedia.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NStrings.h>
#include <NTypeDefinition.h>
#include <NVideoWriter.h>

#include "MediaCheck.h"
#include "writer/KitCompressors.h"
#include "writer/VideoWriterRecords.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace
{

// The stream's dwRate, which stays fixed; the wanted frame rate is expressed through the scale
// that divides it.
constexpr double fileRate = 65535.0;

// Lives in a block from NCAlloc and runs no constructor. FreeWriter and WriteDib rely on zeros
// meaning "not opened yet", so a new field must have a valid meaning when zero.
struct AviWriter
{
	PAVIFILE pFile;
	DWORD scale;
	NInt width, height; // as given; the first frame fixes the file's
	// Read by CreateStreams at the first frame, so the options must still exist then.
	const COMPVARS *pSettings; // the options', borrowed
	PAVISTREAM pStream, pCompressed;
	// Set by the first stream creation or write that fails, and never cleared: the writer takes no
	// frames after that.
	bool failed;
	LONG frameCount;
	LONG frameWidth, frameHeight; // of the first frame
	bool aviInitialized;
};

struct NVideoWriterInstance
{
	// Must stay the first member, because handles are cast straight to this record.
	NObject header;
	AviWriter *pWriter; // owned
};

NType writerTypeRecord;
HNType hNVideoWriterType;

NVideoWriterInstance &WriterOf(HNVideoWriter hWriter) noexcept
{
	return *reinterpret_cast<NVideoWriterInstance *>(hWriter);
}

// Releasing the last reference completes the file on disk.
void FreeWriter(HNVideoWriter hWriter) noexcept
{
	AviWriter *pWriter = WriterOf(hWriter).pWriter;
	// Null when creation stopped before the block was attached.
	if (!pWriter) return;
	// The streams go before their file, and AVIFileExit comes last, after all AVI objects have
	// been let go.
	if (pWriter->pCompressed) AVIStreamRelease(pWriter->pCompressed);
	if (pWriter->pStream) AVIStreamRelease(pWriter->pStream);
	if (pWriter->pFile) AVIFileRelease(pWriter->pFile);
	if (pWriter->aviInitialized) AVIFileExit();
	NFree(pWriter);
	WriterOf(hWriter).pWriter = nullptr;
}

void SetWriterSlots(NType &record) noexcept
{
	record.pDispose = FreeWriter;
}

// Builds the chain from file to raw stream to compressed stream, then sets the format, which must
// precede the first write. Streams made before a failure stay in the writer for FreeWriter to
// release.
HRESULT CreateStreams(AviWriter &writer, const DIBSECTION &dib) noexcept
{
	AVISTREAMINFOW info{};
	info.fccType = streamtypeVIDEO;
	// A frame lasts scale / 65535 seconds. At 25 frames a second the scale is 2621, which makes
	// the real rate about 25.004.
	info.dwScale = writer.scale;
	info.dwRate = 65535;
	info.dwSuggestedBufferSize = dib.dsBmih.biSizeImage;
	info.rcFrame = RECT{0, 0, dib.dsBmih.biWidth, dib.dsBmih.biHeight};
	HRESULT result = AVIFileCreateStreamW(writer.pFile, &writer.pStream, &info);
	if (FAILED(result)) return result;
	AVICOMPRESSOPTIONS options{};
	// Without settings the handler 'DIB ' stores the frames uncompressed.
	options.fccType = writer.pSettings ? writer.pSettings->fccType : streamtypeVIDEO;
	options.fccHandler = writer.pSettings ? writer.pSettings->fccHandler : mmioFOURCC('D', 'I', 'B', ' ');
	result = AVIMakeCompressedStream(&writer.pCompressed, writer.pStream, &options, nullptr);
	if (FAILED(result)) return result;
	BITMAPINFOHEADER format = dib.dsBmih;
	// The format is the header plus 4 bytes for each palette entry in use.
	return AVIStreamSetFormat(writer.pCompressed, 0, &format,
		static_cast<LONG>(sizeof(BITMAPINFOHEADER) + 4 * dib.dsBmih.biClrUsed));
}

HRESULT WriteDib(AviWriter &writer, HBITMAP hDib) noexcept
{
	DIBSECTION dib{};
	// GetObjectW fills the whole record only for a DIB section; for another bitmap there would be
	// no pixel pointer to write from.
	if (GetObjectW(hDib, sizeof dib, &dib) != sizeof dib) return AVIERR_BADPARAM;
	// Must come before the pStream test: a failed CreateStreams can leave pStream set while
	// pCompressed is null.
	if (writer.failed) return AVIERR_ERROR;
	HRESULT result = AVIERR_OK;
	if (!writer.pStream) result = CreateStreams(writer, dib);
	if (SUCCEEDED(result))
		result = AVIStreamWrite(writer.pCompressed, writer.frameCount, 1, dib.dsBm.bmBits,
			static_cast<LONG>(dib.dsBmih.biSizeImage), AVIIF_KEYFRAME, nullptr, nullptr);
	if (FAILED(result))
	{
		writer.failed = true;
		return result;
	}
	writer.frameCount++;
	return AVIERR_OK;
}

// Copies the image into a temporary DIB section and hands that to WriteDib. Expects a 24-bit RGB
// image, which NVideoWriterAddFrame has checked.
NResult AddFrame(AviWriter &writer, HNImage hFrame) noexcept
{
	NUInt32 width = 0, height = 0;
	NSizeType size = 0;
	N_CHECK(NImageGetWidth(hFrame, &width));
	N_CHECK(NImageGetHeight(hFrame, &height));
	N_CHECK(NImageGetSize(hFrame, &size));
	// The stream holds frames of its first frame's size only.
	if (writer.frameCount > 0 && (LONG(width) != writer.frameWidth || LONG(height) != writer.frameHeight))
		return NSetError(N_E_ARGUMENT, "Frame size differs from the size of the first frame", "hFrame");
	BITMAPINFO info{};
	info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	info.bmiHeader.biWidth = static_cast<LONG>(width);
	info.bmiHeader.biHeight = static_cast<LONG>(height);
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 24;
	info.bmiHeader.biCompression = BI_RGB;
	info.bmiHeader.biSizeImage = static_cast<DWORD>(size);
	info.bmiHeader.biXPelsPerMeter = 1000;
	info.bmiHeader.biYPelsPerMeter = 1000;
	void *pBits = nullptr;
	// A side above 0x7FFFFFFF would turn negative as a LONG, and a negative height means a
	// top-down DIB; such sizes take the same error path as a failed creation.
	const HBITMAP hDib = width > 0x7FFFFFFF || height > 0x7FFFFFFF ? nullptr :
		CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
	if (!hDib) return NSetError(N_E_FAILED, "Could not convert image");
	// The row length of a 24-bit DIB, rounded up to 4 bytes: 5 pixels take 16.
	const NSizeType stride = (NSizeType(width) * 3 + 3) & ~NSizeType(3);
	// The image is flipped and its channels swapped because a DIB stores blue first and the bottom
	// row first.
	NResult result = NImageCopyToData(hFrame, npfRgb, width, height, stride, pBits, stride * height, 0, 0,
		nifReverseChannels | nifBottomToTop);
	if (result < 0) result = NSetError(N_E_FAILED, "Could not convert image");
	else if (FAILED(WriteDib(writer, hDib))) result = NSetError(N_E_FAILED, "Could not add a frame");
	else if (writer.frameCount == 1)
	{
		// Remembered only once the first frame is in the file, so a frame whose conversion failed
		// does not fix the size.
		writer.frameWidth = static_cast<LONG>(width);
		writer.frameHeight = static_cast<LONG>(height);
	}
	// Errors since the DIB was made are gathered in result instead of returned at once, so that
	// this line is reached on every path.
	DeleteObject(hDib);
	return result;
}

// "Failed to create AVI file", the file and the system's reason for it
// (a missing or read-only folder), when it gave one.
NResult CannotCreateFile(const NWChar *szFileName, int error) noexcept
{
	// Building the text can throw, which must not leave a noexcept function; without memory the
	// plain message is given.
	try
	{
		std::string text = "Failed to create AVI file";
		NAChar *szName = nullptr;
		if (szFileName && NStrOrCharsAFromStrOrCharsW(szFileName, -1, &szName, NTrue) >= 0 && szName)
			text.append(" \"").append(szName).append("\"");
		NFree(szName);
		char reason[256] = {};
		// This strerror_r returns the text, which need not be in the buffer, so the returned
		// pointer is what gets appended.
		if (error != 0) text.append(": ").append(strerror_r(error, reason, sizeof reason));
		return NSetError(N_E_FAILED, text.c_str());
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_FAILED, "Failed to create AVI file");
	}
}

template <typename TChar>
NResult CreateWriter(const TChar *szFileName, NInt width, NInt height, NDouble frameRate,
	HNVideoWriterOptions hOptions, HNVideoWriter *phWriter) noexcept
{
	NErrorClear();
	// Whatever fails, the caller holds no writer.
	if (phWriter) *phWriter = nullptr;
	// A narrow name is converted and passed to the wide function, which checks the arguments and
	// does the work; the copy is freed whatever the result.
	if constexpr (sizeof(TChar) != sizeof(NWChar))
	{
		NWChar *szWide = nullptr;
		if (szFileName) N_CHECK(NStrOrCharsWFromStrOrCharsA(szFileName, -1, &szWide, NTrue));
		const NResult result = NVideoWriterCreate(szWide, width, height, frameRate, hOptions, phWriter);
		NFree(szWide);
		return result;
	}
	else
	{
		// 65535 frames a second at most: a faster rate would give the
		// stream a time scale of 0.
		if (!(frameRate >= 1.0 && frameRate <= fileRate)) return NSetError(N_E_ARGUMENT, "Invalid Frame Rate");
		N_CHECK_NULL(phWriter);
		NKitCompressorsInstall();
		NHalfMadeObject object;
		N_CHECK(NObjectCreate(NVideoWriterTypeOf(), object.Out()));
		void *pBlock = nullptr;
		N_CHECK(NCAlloc(sizeof(AviWriter), &pBlock));
		AviWriter &writer = *static_cast<AviWriter *>(pBlock);
		// Attached before anything is opened, so that FreeWriter finds the block and whatever was
		// opened when a later step fails and the object is disposed of.
		WriterOf(object.Get()).pWriter = &writer;
		// Rates from 1 to 65535 give scales from 65535 down to 1. The fraction is dropped: 30
		// frames a second give 2184.
		writer.scale = static_cast<DWORD>(fileRate / frameRate);
		writer.width = width;
		writer.height = height;
		AVIFileInit();
		// Noted at once so that FreeWriter calls AVIFileExit exactly when AVIFileInit was called.
		writer.aviInitialized = true;
		// Cleared so that an older error is not reported as the reason when the open fails without
		// setting errno.
		errno = 0;
		if (FAILED(AVIFileOpenW(&writer.pFile, szFileName, OF_CREATE | OF_WRITE, nullptr)))
			return CannotCreateFile(szFileName, errno);
		if (hOptions)
		{
			N_CHECK_TYPE(hOptions, NVideoWriterOptionsTypeOf);
			writer.pSettings = NVideoWriterOptionsOf(hOptions).pSettings;
		}
		object.Release(phWriter);
		return N_OK;
	}
}

} // namespace

HNType NVideoWriterTypeOf(void) noexcept
{
	return NTypeDefine<NVideoWriterInstance>(writerTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NVideoWriter", .pSetSlots = SetWriterSlots,
		.phGlobal = &hNVideoWriterType});
}

NResult NVideoWriterCreate(const NWChar *szFileName, NInt width, NInt height, NDouble frameRate,
	HNVideoWriterOptions hOptions, HNVideoWriter *phWriter) noexcept
{
	return CreateWriter(szFileName, width, height, frameRate, hOptions, phWriter);
}

NResult NVideoWriterCreateA(const NAChar *szFileName, NInt width, NInt height, NDouble frameRate,
	HNVideoWriterOptions hOptions, HNVideoWriter *phWriter) noexcept
{
	return CreateWriter(szFileName, width, height, frameRate, hOptions, phWriter);
}

NResult NVideoWriterAddFrame(HNVideoWriter hWriter, HNImage hFrame) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hWriter, NVideoWriterTypeOf);
	N_CHECK_NULL(hFrame);
	NPixelFormat pixelFormat = 0;
	N_CHECK(NImageGetPixelFormat(hFrame, &pixelFormat));
	// The DIB and its row length are laid out for 3 bytes a pixel, so other formats are refused
	// before AddFrame.
	if (pixelFormat != npfRgb)
		return NSetError(N_E_ARGUMENT, "Wrong image pixel format, supported formats are npfRgb");
	return AddFrame(*WriterOf(hWriter).pWriter, hFrame);
}
