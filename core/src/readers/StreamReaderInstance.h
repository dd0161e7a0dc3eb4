#ifndef N_READERS_STREAM_READER_INSTANCE_H_INCLUDED
#define N_READERS_STREAM_READER_INSTANCE_H_INCLUDED

// The stream reader's fields and the source of its characters: pieces of the
// stream decoded through a fixed byte buffer (StreamReaderPieces.cpp).

#include <NStreamReader.h>

#include "readers/ReaderCharacters.h"

struct StreamReaderInstance
{
	NTextReader base;
	HNStream hStream;
	NBool ownsStream;
	NEncoding encoding;    // replaced when detection finds a preamble
	NBool detectEncoding;  // detection from a preamble is still to be done
	NBool preambleCheck;   // the encoding's own preamble may still be at the start
	NByte *bytes;
	NInt byteSize;
	NInt byteCount;        // valid bytes from the buffer's start
	NInt kept;             // undecoded bytes at the front: an incomplete character, or the start
	                       // of the text while its preamble is still undecided
	NInt charCapacity;
	ReaderCharacters characters;
};

inline StreamReaderInstance *StreamReaderOf(HNObject hObject) noexcept
{
	return reinterpret_cast<StreamReaderInstance *>(hObject);
}

inline constexpr NInt StreamReaderBufferSize = 1024;

struct StreamPieces
{
	static ReaderCharacters &Characters(HNTextReader hReader) noexcept { return StreamReaderOf(hReader)->characters; }

	// Allocates the character buffer of the width when there is none.
	template <typename TChar>
	static NResult Prepare(HNTextReader hReader) noexcept;

	template <typename TChar>
	static NResult NextPiece(HNTextReader hReader) noexcept;
};

#endif
