// Decoding a stream piece by piece: bytes are read into the byte buffer after
// those kept from the last piece (an incomplete character), the preamble is
// skipped or detected at the start, and the bytes are decoded into the
// character buffer with partial sources allowed, so that a character cut by
// the buffer's edge is completed by the next piece.
//
// The decoded text never depends on how many bytes each read hands out: the
// start of the text is only examined once enough bytes to decide are there
// (or the stream has ended), and nothing is decoded before that.

#include "readers/StreamReaderInstance.h"

namespace {

template <typename TChar>
NResult MaxCharCount(NEncoding encoding, NInt byteCount, NInt *pCharCount) noexcept
{
	if constexpr (sizeof(TChar) == 1)
		return NEncodingGetMaxCharCountA(encoding, byteCount, pCharCount);
	else
		return NEncodingGetMaxCharCountW(encoding, byteCount, pCharCount);
}

template <typename TChar>
NResult GetChars(NEncoding encoding, const NByte *pData, NSizeType dataSize, NSizeType *pDataUsed, TChar *arChars,
	NInt charsLength, NInt *pCharsUsed) noexcept
{
	if constexpr (sizeof(TChar) == 1)
		return NEncodingGetCharsA(encoding, pData, dataSize, NTrue, pDataUsed, arChars, charsLength, pCharsUsed, NFalse);
	else
		return NEncodingGetCharsW(encoding, pData, dataSize, NTrue, pDataUsed, arChars, charsLength, pCharsUsed, NFalse);
}

template <typename TChar>
NResult AllocateChars(StreamReaderInstance *reader) noexcept
{
	NInt capacity = 0;
	N_CHECK(MaxCharCount<TChar>(reader->encoding, reader->byteSize, &capacity));
	void *block = nullptr;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(capacity), sizeof(TChar), &block));
	CharsOf<TChar>(reader->characters) = static_cast<TChar *>(block);
	reader->charCapacity = capacity;
	return N_OK;
}

void DropFront(StreamReaderInstance *reader, NInt count) noexcept
{
	reader->byteCount -= count;
	memmove(reader->bytes, reader->bytes + count, static_cast<size_t>(reader->byteCount));
}

// Compares the buffered bytes with the encoding's own preamble and removes
// it when it is there whole; readOn when the bytes so far match but are
// fewer than the preamble.
NResult SkipOwnPreamble(StreamReaderInstance *reader, bool &readOn) noexcept
{
	NByte preamble[4];
	NSizeType length = 0;
	N_CHECK(NEncodingGetPreamble(reader->encoding, preamble, sizeof(preamble), &length));
	const NSizeType compared = std::min(static_cast<NSizeType>(reader->byteCount), length);
	readOn = false;
	if (memcmp(reader->bytes, preamble, compared) != 0)
	{
		reader->preambleCheck = NFalse;
		return N_OK;
	}
	if (compared < length)
	{
		readOn = true;
		return N_OK;
	}
	DropFront(reader, static_cast<NInt>(length));
	reader->preambleCheck = NFalse;
	reader->detectEncoding = NFalse;
	return N_OK;
}

// A preamble at the start of the text switches to its encoding; the
// character buffers are made again for it. Decided once, on the bytes there.
template <typename TChar>
NResult DetectEncoding(StreamReaderInstance *reader) noexcept
{
	reader->detectEncoding = NFalse;
	NSizeType length = 0;
	NEncoding found = neSystemCodePage;
	N_CHECK(NEncodingFromPreamble(reader->bytes, static_cast<NSizeType>(reader->byteCount), &length, &found));
	if (found == neSystemCodePage) return N_OK;
	reader->encoding = found;
	DropFront(reader, static_cast<NInt>(length));
	FreeCharacters(reader->characters);
	N_CHECK(AllocateChars<TChar>(reader));
	return N_OK;
}

// The longest preamble: FF FE alone may still be the start of FF FE 00 00.
inline constexpr NInt DetectionBytes = 4;

// Skips the encoding's own preamble and detects another one while the start
// of the text is being examined; readOn when more bytes are needed to decide.
template <typename TChar>
NResult ExamineStart(StreamReaderInstance *reader, bool atEnd, bool &readOn) noexcept
{
	readOn = false;
	if (reader->preambleCheck)
	{
		N_CHECK(SkipOwnPreamble(reader, readOn));
		if (readOn) return N_OK;
	}
	if (!reader->detectEncoding) return N_OK;
	if (reader->byteCount < DetectionBytes && !atEnd)
	{
		readOn = true;
		return N_OK;
	}
	return DetectEncoding<TChar>(reader);
}

template <typename TChar>
NResult DecodeBuffered(StreamReaderInstance *reader) noexcept
{
	ReaderCharacters &characters = reader->characters;
	NSizeType used = 0;
	NInt decoded = 0;
	N_CHECK(GetChars<TChar>(reader->encoding, reader->bytes, static_cast<NSizeType>(reader->byteCount), &used,
		CharsOf<TChar>(characters), reader->charCapacity, &decoded));
	characters.count = decoded;
	DropFront(reader, static_cast<NInt>(used));
	reader->kept = reader->byteCount;
	return N_OK;
}

}

template <typename TChar>
NResult StreamPieces::Prepare(HNTextReader hReader) noexcept
{
	StreamReaderInstance *reader = StreamReaderOf(hReader);
	return CharsOf<TChar>(reader->characters) ? N_OK : AllocateChars<TChar>(reader);
}

template <typename TChar>
NResult StreamPieces::NextPiece(HNTextReader hReader) noexcept
{
	StreamReaderInstance *reader = StreamReaderOf(hReader);
	reader->characters.count = 0;
	reader->characters.position = 0;
	for (;;)
	{
		NSizeType got = 0;
		N_CHECK(NStreamRead(reader->hStream, reader->bytes + reader->kept,
			static_cast<NSizeType>(reader->byteSize - reader->kept), &got));
		const bool atEnd = got == 0;
		reader->byteCount = reader->kept + static_cast<NInt>(got);
		reader->kept = 0;
		bool readOn = false;
		if (reader->byteCount > 0) N_CHECK(ExamineStart<TChar>(reader, atEnd, readOn));
		if (readOn && !atEnd)
		{
			reader->kept = reader->byteCount;
			continue;
		}
		if (!readOn && reader->byteCount > 0) N_CHECK(DecodeBuffered<TChar>(reader));
		if (reader->characters.count > 0) return N_OK;
		if (atEnd)
		{
			// An incomplete character, or a start of the own preamble, at the
			// very end of the stream is dropped.
			reader->kept = 0;
			reader->byteCount = 0;
			return N_OK;
		}
	}
}

template NResult StreamPieces::Prepare<NAChar>(HNTextReader) noexcept;
template NResult StreamPieces::Prepare<NWChar>(HNTextReader) noexcept;
template NResult StreamPieces::NextPiece<NAChar>(HNTextReader) noexcept;
template NResult StreamPieces::NextPiece<NWChar>(HNTextReader) noexcept;
