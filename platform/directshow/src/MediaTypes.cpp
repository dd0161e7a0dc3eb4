/*
 * Manages the memory and references behind media types and turns result codes into text. The free
 * functions copy, build and release AM_MEDIA_TYPE structures, whose format block comes from
 * CoTaskMemAlloc and whose pUnk holds a counted reference. CMediaType wraps them so that
 * construction, assignment and destruction keep one owner for each format block. Error text comes
 * from the system for Win32 codes where it has any, then from a built-in table, and last from the
 * bare number.
 */
#include "NDirectShowBaseClasses.h"

#include <cstdio>
#include <cstring>
#include <new>

void FreeMediaType(AM_MEDIA_TYPE *pmt) noexcept
{
	if (!pmt) return;
	// cbFormat decides whether there is a block to free, so it must be 0 whenever pbFormat owns
	// nothing. Both are reset below, which makes a second call harmless.
	if (pmt->cbFormat) CoTaskMemFree(pmt->pbFormat);
	pmt->cbFormat = 0;
	pmt->pbFormat = nullptr;
	if (pmt->pUnk) pmt->pUnk->Release();
	pmt->pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE *pmt) noexcept
{
	if (!pmt) return;
	FreeMediaType(pmt);
	// The structure itself is freed too, so it must come from CoTaskMemAlloc, as CreateMediaType's
	// does; for a local or member type use FreeMediaType.
	CoTaskMemFree(pmt);
}

// Overwrites the target without releasing what it held, so a target in use must be freed first, as
// CMediaType does with Clear.
HRESULT CopyMediaType(AM_MEDIA_TYPE *pmtTarget, const AM_MEDIA_TYPE *pmtSource) noexcept
{
	if (!pmtTarget || !pmtSource) return E_POINTER;
	*pmtTarget = *pmtSource;
	if (pmtSource->cbFormat)
	{
		pmtTarget->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(pmtSource->cbFormat));
		if (!pmtTarget->pbFormat)
		{
			// The plain copy above left the source's size and pUnk here. Both are cleared so that
			// freeing the target later does not release a reference it never took.
			pmtTarget->cbFormat = 0;
			pmtTarget->pUnk = nullptr;
			return E_OUTOFMEMORY;
		}
		std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
	}
	else
	{
		pmtTarget->pbFormat = nullptr;
	}
	if (pmtTarget->pUnk) pmtTarget->pUnk->AddRef();
	return S_OK;
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *pSrc) noexcept
{
	auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
	if (!type) return nullptr;
	// A null pSrc also ends here, since CopyMediaType answers E_POINTER.
	if (FAILED(CopyMediaType(type, pSrc)))
	{
		CoTaskMemFree(type);
		return nullptr;
	}
	return type;
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX *pwfx, AM_MEDIA_TYPE *pmt, BOOL bSetFormat) noexcept
{
	if (!pwfx || !pmt) return E_POINTER;
	// Old contents are wiped, not released, so pmt must own nothing on entry.
	std::memset(pmt, 0, sizeof *pmt);
	pmt->majortype = MEDIATYPE_Audio;
	// SubFormat lies in the 22 bytes that WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX, so it is
	// read only when cbSize says they are there. Otherwise the tag gives the subtype.
	pmt->subtype = pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && pwfx->cbSize >= 22 ?
		reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(pwfx)->SubFormat :
		FourCCGuid(pwfx->wFormatTag);
	pmt->formattype = FORMAT_WaveFormatEx;
	pmt->bFixedSizeSamples = TRUE;
	pmt->lSampleSize = pwfx->nBlockAlign;
	if (bSetFormat)
	{
		// The codec's extra bytes follow the structure and are copied with it: a cbSize of 22
		// makes the block 22 bytes longer than WAVEFORMATEX.
		ULONG size = sizeof(WAVEFORMATEX) + pwfx->cbSize;
		pmt->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(size));
		if (!pmt->pbFormat) return E_OUTOFMEMORY;
		std::memcpy(pmt->pbFormat, pwfx, size);
		// Set only once the block is filled, so that after a failed allocation the type still
		// reads as having no format.
		pmt->cbFormat = size;
	}
	return S_OK;
}

namespace
{

// Returns null for a code it does not know, and the caller then prints the number.
const char *ErrorText(HRESULT hr)
{
	switch (hr)
	{
	case S_OK: return "No error.";
	case E_FAIL: return "Unspecified error.";
	case E_NOTIMPL: return "Not implemented.";
	case E_NOINTERFACE: return "No such interface supported.";
	case E_POINTER: return "Invalid pointer.";
	case E_OUTOFMEMORY: return "Ran out of memory.";
	case E_INVALIDARG: return "One or more arguments are invalid.";
	case E_UNEXPECTED: return "Catastrophic failure.";
	case VFW_E_INVALIDMEDIATYPE: return "The specified media type is invalid.";
	case VFW_E_NOT_CONNECTED: return "The operation cannot be performed because the pins are not connected.";
	case VFW_E_ALREADY_CONNECTED: return "The pin is already connected.";
	case VFW_E_NO_ACCEPTABLE_TYPES: return "No acceptable types could be found.";
	case VFW_E_NOT_COMMITTED: return "The allocator has not been committed.";
	case VFW_E_CANNOT_CONNECT: return "No combination of intermediate filters could be found to make the connection.";
	case VFW_E_CANNOT_RENDER: return "No combination of filters could be found to render the stream.";
	case VFW_E_NOT_FOUND: return "An object or name was not found.";
	case VFW_E_WRONG_STATE: return "The operation could not be performed because the filter is in the wrong state.";
	case VFW_E_SAMPLE_TIME_NOT_SET: return "No time stamp has been set for this sample.";
	case VFW_E_TYPE_NOT_ACCEPTED: return "This media type is not accepted.";
	case VFW_E_NOT_IN_GRAPH: return "The filter is not in a filter graph.";
	case VFW_E_UNKNOWN_FILE_TYPE: return "The media type of this file is not recognized.";
	case VFW_E_CANNOT_LOAD_SOURCE_FILTER: return "The source filter for this file could not be loaded.";
	case VFW_E_UNSUPPORTED_STREAM: return "Cannot play back the file: the format is not supported.";
	case VFW_E_STREAM_STARVED:
		return "A stream starved while another stream's queued samples went untaken: read the file's streams in "
			   "time order or on separate threads.";
	case VFW_E_PICTURE_SIZE_CHANGED:
		return "A picture of the video stream decoded to another size than the stream's: the stream cannot be read "
			   "past it.";
	case VFW_E_FILE_EMPTY: return "The file is empty.";
	case VFW_E_FILE_IS_FOLDER: return "The file is a folder.";
	case VFW_E_FILE_DAMAGED:
		return "The file could not be read on: it is damaged, and its streams cannot be read past this point.";
	case VFW_E_FILE_CUT_SHORT:
		return "The file is cut short: it ends before all that it says it holds, and its streams cannot be read past "
			   "its end.";
	case VFW_E_STREAM_UNDECODABLE:
		return "A packet or picture of the stream could not be decoded or converted: the stream cannot be read past "
			   "it.";
	default: return nullptr;
	}
}

}

DWORD AMGetErrorTextW(HRESULT hr, WCHAR *pbuffer, DWORD MaxLen) noexcept
{
	if (!pbuffer || MaxLen == 0) return 0;
	// Results of the Win32 facility read as the system words them.
	WCHAR system[512];
	// 0x80070005, for example, gives 0x8007 after the shift; the cast to DWORD keeps the sign bit
	// from spreading. E_OUTOFMEMORY and E_INVALIDARG are in this range too, so their table entries
	// serve only when the system has no text. Inserts are ignored because no arguments are passed
	// for them.
	if ((static_cast<DWORD>(hr) >> 16) == 0x8007 &&
		FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr), 0,
			system, 512, nullptr))
	{
		DWORD length = 0;
		for (; system[length] && length + 1 < MaxLen; ++length) pbuffer[length] = system[length];
		pbuffer[length] = 0;
		return length;
	}
	char text[64];
	const char *message = ErrorText(hr);
	if (!message)
	{
		std::snprintf(text, sizeof text, "Unknown error 0x%08X.", static_cast<unsigned>(hr));
		message = text;
	}
	DWORD length = 0;
	// One place is kept for the terminator, which the returned length leaves out: with MaxLen 5,
	// "No error." becomes "No e" and 4 is returned.
	while (message[length] && length + 1 < MaxLen)
	{
		pbuffer[length] = static_cast<WCHAR>(static_cast<unsigned char>(message[length]));
		++length;
	}
	pbuffer[length] = 0;
	return length;
}

CMediaType::CMediaType()
{
	std::memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
}

// The default constructor runs first because the assignment calls Clear, which would otherwise
// free an uninitialised pointer.
CMediaType::CMediaType(const AM_MEDIA_TYPE &other) : CMediaType()
{
	*this = other;
}

CMediaType::CMediaType(const CMediaType &other) : CMediaType()
{
	*this = static_cast<const AM_MEDIA_TYPE &>(other);
}

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &other)
{
	// Clear would free the source's own block before it could be copied.
	if (&other == this) return *this;
	Clear();
	// Assignment cannot report a failure, so a copy that runs out of memory leaves an empty type.
	if (FAILED(CopyMediaType(this, &other))) Clear();
	return *this;
}

// Needed because a memberwise copy would leave two objects freeing the same format block.
CMediaType &CMediaType::operator=(const CMediaType &other)
{
	return *this = static_cast<const AM_MEDIA_TYPE &>(other);
}

CMediaType::~CMediaType()
{
	FreeMediaType(this);
}

void CMediaType::Clear()
{
	FreeMediaType(this);
	std::memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
}

BYTE *CMediaType::AllocFormat(ULONG size)
{
	// The old block goes without being copied, so its contents and pointers into it are lost. The
	// new one is zeroed; on failure the result is null and cbFormat is 0.
	if (cbFormat) CoTaskMemFree(pbFormat);
	pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(size));
	cbFormat = pbFormat ? size : 0;
	if (pbFormat) std::memset(pbFormat, 0, size);
	return pbFormat;
}

bool CMediaType::Matches(const AM_MEDIA_TYPE &other) const
{
	// Format blocks are compared byte by byte, and memcmp is skipped for empty ones, whose
	// pointers may be null. Sample size, the flags and pUnk play no part.
	return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
		cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}
