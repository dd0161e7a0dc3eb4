// AVI files and their streams: creation, formats, frames and releasing.

#include "AviObjects.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

namespace
{

std::atomic<int> initCount{0};

// The stream type and the compressor type are both accepted. AVIFileCreateStreamW stores just the
// stream type, so the file's headers do not depend on which one the caller used.
bool IsVideo(DWORD type) noexcept
{
	return type == streamtypeVIDEO || type == ICTYPE_VIDEO;
}

// A path as the system takes it: "\" separates folders too.
bool SystemPath(LPCWSTR szFile, std::string &path)
{
	// This copy may throw bad_alloc, which the try below does not handle; AVIFileOpenW catches it.
	std::u16string name(szFile);
	for (char16_t &c : name)
		if (c == u'\\') c = u'/';
	try
	{
		// Converting the UTF-16 name to the system's narrow encoding can throw filesystem_error.
		// That comes back as false, which AVIFileOpenW reports as AVIERR_FILEOPEN.
		path = std::filesystem::path(name).string();
		return !path.empty();
	}
	catch (const std::filesystem::filesystem_error &)
	{
		return false;
	}
}

bool ValidBitmapHeader(const void *pFormat, LONG size) noexcept
{
	// The comparison is signed, so a negative size is refused here too, before anything is read
	// from the format.
	if (!pFormat || size < LONG(sizeof(BITMAPINFOHEADER))) return false;
	BITMAPINFOHEADER header;
	// The header is copied out because the caller's pointer need not be aligned for the structure.
	std::memcpy(&header, pFormat, sizeof header);
	// biSize may exceed the plain header but not the bytes passed in. A negative height, meaning a
	// top-down picture, is accepted; a negative or zero width is not.
	return header.biSize >= sizeof header && header.biSize <= DWORD(size) && header.biWidth > 0 &&
		header.biHeight != 0 && header.biWidth <= 0xFFFF && header.biHeight <= 0xFFFF && header.biHeight >= -0xFFFF;
}

// The bytes of a bottom-up frame of the header's size and depth.
uint64_t FrameBytes(const BITMAPINFOHEADER &header) noexcept
{
	// Rows are rounded up to whole 32-bit units. A row of 3 pixels at 24 bits has 72 bits, and (72
	// + 31) / 32 * 4 gives 12 bytes.
	const uint64_t row = (uint64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4;
	// The height is widened before its sign is turned, so a top-down frame counts the same as a
	// bottom-up one: 12-byte rows with height -2 give 24 bytes.
	return row * uint64_t(header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight);
}

HRESULT Compressor(NAviStream &stream, UINT message, LPARAM lParam1, LPARAM lParam2) noexcept
{
	return ICSendMessage(stream.hic, message, static_cast<DWORD_PTR>(lParam1), static_cast<DWORD_PTR>(lParam2)) ==
		ICERR_OK ? AVIERR_OK : AVIERR_COMPRESSOR;
}

HRESULT SetFileStreamFormat(NAviStream &stream, const void *pFormat, LONG size)
{
	// A format is set once, and before the headers go out. NAviWriteHeaders copies it into the
	// file and gives chunk ids just to streams that have one.
	if (stream.pFile->headersWritten || !stream.format.empty()) return AVIERR_UNSUPPORTED;
	stream.format.assign(static_cast<const BYTE *>(pFormat), static_cast<const BYTE *>(pFormat) + size);
	return AVIERR_OK;
}

// The compressor's format for the frames' format, its largest frame, and
// the start of compression.
HRESULT SetCompressedFormat(NAviStream &stream, const void *pFormat, LONG size)
{
	// With no compressor, the frames' own format becomes the source stream's format.
	if (!stream.hic) return AVIStreamSetFormat(stream.pSource, 0, const_cast<void *>(pFormat), size);
	if (stream.begun) return AVIERR_UNSUPPORTED;
	// Just the fixed part of the header is kept, so biSize is reset to match; a longer header's
	// extra bytes are not there for the compressor to read.
	std::memcpy(&stream.input, pFormat, sizeof stream.input);
	stream.input.biSize = sizeof stream.input;
	const LPARAM input = reinterpret_cast<LPARAM>(&stream.input);
	// Without an output buffer the compressor answers with the size its format needs. The answer
	// must hold at least a bitmap header and is capped at 64 KiB before it is used for an
	// allocation.
	const LRESULT outputSize = ICSendMessage(stream.hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(input), 0);
	if (outputSize < LRESULT(sizeof(BITMAPINFOHEADER)) || outputSize > 0x10000) return AVIERR_BADFORMAT;
	stream.output.assign(static_cast<size_t>(outputSize), 0);
	const LPARAM output = reinterpret_cast<LPARAM>(stream.output.data());
	// The second request, now with a buffer, fills in the format itself.
	if (FAILED(Compressor(stream, ICM_COMPRESS_GET_FORMAT, input, output))) return AVIERR_BADFORMAT;
	// The largest compressed size is asked for once, so a single buffer serves every frame that
	// WriteCompressed handles.
	const LRESULT largest = ICSendMessage(stream.hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(input), DWORD_PTR(output));
	if (largest <= 0 || largest > 0x7FFFFFFF) return AVIERR_COMPRESSOR;
	stream.frame.assign(static_cast<size_t>(largest), 0);
	// The source must take the compressed format before compression starts. If it refuses, begun
	// stays false and no matching end message is owed.
	HRESULT result = AVIStreamSetFormat(stream.pSource, 0, stream.output.data(), static_cast<LONG>(stream.output.size()));
	if (FAILED(result)) return result;
	result = Compressor(stream, ICM_COMPRESS_BEGIN, input, output);
	stream.begun = SUCCEEDED(result);
	return result;
}

HRESULT WriteCompressed(NAviStream &stream, LONG start, LPVOID pBuffer, LONG size, DWORD flags)
{
	if (!stream.hic) return AVIStreamWrite(stream.pSource, start, 1, pBuffer, size, flags, nullptr, nullptr);
	if (!stream.begun) return AVIERR_BADFORMAT;
	// The compressor reads a whole frame of the format set.
	if (uint64_t(size) < FrameBytes(stream.input)) return AVIERR_BADSIZE;
	// The compressor reports each frame's size in biSizeImage, so it gets a copy of the header and
	// the stored format stays as it was set.
	BITMAPINFOHEADER output;
	std::memcpy(&output, stream.output.data(), sizeof output);
	DWORD chunkId = 0, outFlags = 0;
	ICCOMPRESS request{};
	// Each frame is requested as a key frame, and the zeroed request passes no previous frame to
	// compress against.
	request.dwFlags = ICCOMPRESS_KEYFRAME;
	request.lpbiOutput = &output;
	request.lpOutput = stream.frame.data();
	request.lpbiInput = &stream.input;
	request.lpInput = pBuffer;
	request.lpckid = &chunkId;
	request.lpdwFlags = &outFlags;
	request.lFrameNum = start;
	request.dwQuality = stream.quality;
	if (ICSendMessage(stream.hic, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&request), sizeof request) != ICERR_OK)
		return AVIERR_COMPRESSOR;
	// The reported size is checked before use, so that the write below does not read beyond the
	// frame buffer.
	if (output.biSizeImage > stream.frame.size()) return AVIERR_INTERNAL;
	return AVIStreamWrite(stream.pSource, start, 1, stream.frame.data(), static_cast<LONG>(output.biSizeImage),
		outFlags | (flags & AVIIF_KEYFRAME), nullptr, nullptr);
}

void ReleaseFile(NAviFile *pFile) noexcept
{
	// The caller's file handle and each unreleased file stream hold one reference. Whichever goes
	// last completes the file, so a file may be released before its streams.
	if (--pFile->references > 0) return;
	NAviClose(*pFile);
	delete pFile;
}

} // namespace

void AVIFileInit(void) noexcept
{
	initCount++;
}

void AVIFileExit(void) noexcept
{
	initCount--;
}

HRESULT AVIFileOpenW(PAVIFILE *ppfile, LPCWSTR szFile, UINT uMode, void *pclsidHandler) noexcept
{
	if (!ppfile) return AVIERR_BADPARAM;
	*ppfile = nullptr;
	if (!szFile || pclsidHandler) return AVIERR_BADPARAM;
	// Exactly create plus write is taken; other modes or extra flags are refused.
	if (uMode != (OF_CREATE | OF_WRITE)) return AVIERR_UNSUPPORTED;
	try
	{
		std::string path;
		if (!SystemPath(szFile, path)) return AVIERR_FILEOPEN;
		FILE *pStream = fopen(path.c_str(), "wbe");
		if (!pStream) return AVIERR_FILEOPEN;
		NAviFile *pFile = new (std::nothrow) NAviFile;
		if (!pFile)
		{
			fclose(pStream);
			return AVIERR_MEMORY;
		}
		pFile->pStream = pStream;
		// The limit is fixed at opening, so a later change of the setting does not reach this
		// file.
		pFile->limit = NAviFileSizeLimit();
		*ppfile = pFile;
		return AVIERR_OK;
	}
	catch (const std::bad_alloc &)
	{
		return AVIERR_MEMORY;
	}
}

ULONG AVIFileRelease(PAVIFILE pfile) noexcept
{
	if (!pfile) return 0;
	// The count is worked out first because ReleaseFile may delete the record.
	const ULONG left = pfile->references - 1;
	ReleaseFile(pfile);
	return left;
}

HRESULT AVIFileCreateStreamW(PAVIFILE pfile, PAVISTREAM *ppavi, const AVISTREAMINFOW *psi) noexcept
{
	if (!ppavi) return AVIERR_BADPARAM;
	*ppavi = nullptr;
	if (!pfile || !psi) return AVIERR_BADPARAM;
	// The rate is a divisor when the headers are made, and a zero scale would give frames no
	// duration.
	if (!IsVideo(psi->fccType) || psi->dwScale == 0 || psi->dwRate == 0) return AVIERR_UNSUPPORTED;
	// Chunk ids carry a two-digit stream number, 00 to 99, hence at most 100 streams. Once the
	// headers are written there is no room for another stream's header.
	if (pfile->headersWritten || pfile->streams.size() >= 100) return AVIERR_UNSUPPORTED;
	try
	{
		auto stream = std::make_unique<NAviStream>();
		stream->pFile = pfile;
		stream->info = *psi;
		stream->info.fccType = streamtypeVIDEO;
		pfile->streams.push_back(std::move(stream));
	}
	catch (const std::bad_alloc &)
	{
		return AVIERR_MEMORY;
	}
	// The reference is taken after the record is stored, so a failed allocation leaves the file's
	// count unchanged.
	pfile->references++;
	*ppavi = pfile->streams.back().get();
	return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM *ppsCompressed, PAVISTREAM psSource, const AVICOMPRESSOPTIONS *lpOptions,
	void *pclsidHandler) noexcept
{
	if (!ppsCompressed) return AVIERR_BADPARAM;
	*ppsCompressed = nullptr;
	if (!psSource || !lpOptions || pclsidHandler) return AVIERR_BADPARAM;
	if (!IsVideo(lpOptions->fccType)) return AVIERR_UNSUPPORTED;
	HIC hic = 0;
	const DWORD handler = lpOptions->fccHandler;
	// Handler 0 and 'DIB ' both mean uncompressed frames: hic stays 0, and formats and frames pass
	// straight to the source.
	if (handler != 0 && handler != mmioFOURCC('D', 'I', 'B', ' '))
	{
		hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_COMPRESS);
		if (!hic) return AVIERR_NOCOMPRESSOR;
	}
	NAviStream *pStream = new (std::nothrow) NAviStream;
	if (!pStream)
	{
		if (hic) ICClose(hic);
		return AVIERR_MEMORY;
	}
	pStream->pSource = psSource;
	pStream->hic = hic;
	pStream->quality = lpOptions->dwQuality ? lpOptions->dwQuality : ICQUALITY_DEFAULT;
	// The compressed stream holds its own reference to the source, so the caller may release the
	// source first. AVIStreamRelease gives it back.
	psSource->references++;
	*ppsCompressed = pStream;
	return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat) noexcept
{
	if (!pavi || lPos != 0) return AVIERR_BADPARAM;
	if (!ValidBitmapHeader(lpFormat, cbFormat)) return AVIERR_BADFORMAT;
	try
	{
		// pFile tells the two kinds of stream apart: it is set for streams of a file and null for
		// compressed streams.
		return pavi->pFile ? SetFileStreamFormat(*pavi, lpFormat, cbFormat) : SetCompressedFormat(*pavi, lpFormat, cbFormat);
	}
	catch (const std::bad_alloc &)
	{
		return AVIERR_MEMORY;
	}
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer, DWORD dwFlags,
	LONG *plSampWritten, LONG *plBytesWritten) noexcept
{
	if (plSampWritten) *plSampWritten = 0;
	if (plBytesWritten) *plBytesWritten = 0;
	if (!pavi || !lpBuffer || cbBuffer < 0) return AVIERR_BADPARAM;
	if (lSamples != 1) return AVIERR_UNSUPPORTED;
	HRESULT result = AVIERR_OK;
	if (pavi->pFile)
	{
		// Frames are appended in order. After three frames the next start must be 3, or -1 for "at
		// the end". Compressed streams pass their start on, so it is checked here as well.
		if (lStart != -1 && DWORD(lStart) != pavi->length) return AVIERR_UNSUPPORTED;
		if (pavi->format.empty()) return AVIERR_BADFORMAT;
		result = NAviWriteChunk(*pavi->pFile, *pavi, lpBuffer, static_cast<DWORD>(cbBuffer), dwFlags);
	}
	else
	{
		try
		{
			result = WriteCompressed(*pavi, lStart, lpBuffer, cbBuffer, dwFlags);
		}
		catch (const std::bad_alloc &)
		{
			return AVIERR_MEMORY;
		}
	}
	if (FAILED(result)) return result;
	if (plSampWritten) *plSampWritten = 1;
	// For a compressed stream this is the size of the frame handed in, not of the compressed
	// chunk.
	if (plBytesWritten) *plBytesWritten = cbBuffer;
	return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) noexcept
{
	if (!pavi) return 0;
	const ULONG left = --pavi->references;
	if (left > 0) return left;
	if (pavi->pFile)
	{
		// The file keeps the record for its headers.
		ReleaseFile(pavi->pFile);
		// Releasing the file may have deleted it together with this stream's record, so pavi must
		// not be touched from here on.
		return 0;
	}
	// Compression is ended while the handle is still open, and the source is let go last.
	if (pavi->begun) ICSendMessage(pavi->hic, ICM_COMPRESS_END, 0, 0);
	if (pavi->hic) ICClose(pavi->hic);
	AVIStreamRelease(pavi->pSource);
	delete pavi;
	return 0;
}
