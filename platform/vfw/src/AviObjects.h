#ifndef N_AVI_OBJECTS_H_INCLUDED
#define N_AVI_OBJECTS_H_INCLUDED

// The AVI file and stream records behind PAVIFILE and PAVISTREAM.  A file
// keeps the records of its streams until it closes, because the headers
// written last need what their streams were; a stream's references only
// decide when it lets go of its file.

#include <NPlatformVfw.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct NAviIndexEntry
{
	DWORD chunkId;
	DWORD flags;
	DWORD offset; // from the 'movi' list type
	DWORD size;
};

struct NAviStream
{
	ULONG references = 1;
	// A stream of the file, or a compressed stream over a source stream.
	NAviFile *pFile = nullptr;
	NAviStream *pSource = nullptr;

	// File streams.
	AVISTREAMINFOW info{};
	std::vector<BYTE> format;
	DWORD chunkId = 0; // "NNdb" or "NNdc", fixed when the headers are written
	DWORD length = 0;
	DWORD largestChunk = 0;
	int64_t strhAt = -1; // where the stream header is in the file

	// Compressed streams; no compressor: frames pass through.
	HIC hic = 0;
	DWORD quality = ICQUALITY_DEFAULT;
	bool begun = false;
	BITMAPINFOHEADER input{};
	std::vector<BYTE> output; // the compressor's format
	std::vector<BYTE> frame; // one compressed frame
};

struct NAviFile
{
	ULONG references = 1;
	FILE *pStream = nullptr;
	uint64_t limit = 0;
	std::vector<std::unique_ptr<NAviStream>> streams;
	bool headersWritten = false;
	int64_t avihAt = -1;
	int64_t moviAt = -1; // the 'movi' list's "LIST"
	uint64_t end = 0; // where the next chunk goes
	std::vector<NAviIndexEntry> index;
};

// The file layout (AviLayout.cpp).
HRESULT NAviWriteHeaders(NAviFile &file) noexcept;
HRESULT NAviWriteChunk(NAviFile &file, NAviStream &stream, const void *pData, DWORD size, DWORD flags) noexcept;
// Completes the file (headers when no frame came, index, sizes) and closes it.
void NAviClose(NAviFile &file) noexcept;

// The limit of files opened from now on.
uint64_t NAviFileSizeLimit() noexcept;

#endif
