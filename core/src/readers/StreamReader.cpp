// The text reader over a stream.

#include <NTypeDefinition.h>

#include "readers/OverFile.h"
#include "readers/StreamReaderInstance.h"
#include "readers/TextReaderKind.h"
#include "streams/SharedNullObjects.h"
#include "streams/StreamKind.h"

namespace {

NStreamReaderType streamReaderTypeRecord;

// Also runs for a reader given up halfway through creation. ownsStream is set only after
// NObjectOwn has succeeded, so until then the stream is left to the caller.
void StreamReaderDispose(HNObject hObject) noexcept
{
	StreamReaderInstance *reader = StreamReaderOf(hObject);
	NFree(reader->bytes);
	reader->bytes = nullptr;
	FreeCharacters(reader->characters);
	if (reader->ownsStream) NObjectFreeOwned(hObject, reader->hStream);
	reader->hStream = nullptr;
}

void SetStreamReaderSlots(NStreamReaderType &record) noexcept
{
	record.textReaderType.type.pDispose = StreamReaderDispose;
	// StreamPieces supplies the decoded characters, and the shared templates build all ten
	// operations on it.
	SetCharacterSlots<StreamPieces>(record.textReaderType);
	record.pGetStream = [](HNStreamReader hReader, HNStream *phValue) noexcept {
		*phValue = StreamReaderOf(hReader)->hStream;
		return N_OK;
	};
	record.pGetEncoding = [](HNStreamReader hReader, NEncoding *pValue) noexcept {
		*pValue = StreamReaderOf(hReader)->encoding;
		return N_OK;
	};
}

// The cast holds only for types based on NStreamReaderTypeOf, whose records have the stream reader
// slots; GetField checks that before it calls this.
const NStreamReaderType *StreamReaderTypeRecordOf(HNStreamReader hReader) noexcept
{
	return reinterpret_cast<const NStreamReaderType *>(hReader->hType);
}

// Calls the slot of the object's own type, so a null stream reader answers with its own functions.
// The name is passed in so that the error names the public function's argument.
template <typename TSlot, typename TValue>
NResult GetField(HNStreamReader hReader, TValue *pValue, TSlot NStreamReaderType::*slot, const char *valueName) noexcept
{
	N_CHECK_TYPE(hReader, NStreamReaderTypeOf);
	if (!pValue) return NSetErrorArgNull(valueName);
	N_CHECK((StreamReaderTypeRecordOf(hReader)->*slot)(hReader, pValue));
	return N_OK;
}

// Run before anything is allocated, so that a stream that cannot be read is refused at creation
// and not at the first read.
NResult CheckStream(HNStream hStream) noexcept
{
	NBool canRead = NFalse;
	N_CHECK(NStreamGetCanRead(hStream, &canRead));
	return canRead ? N_OK : NSetError(N_E_ARGUMENT, "The specified stream does not support reading");
}

// Whether decoding the next piece of the started width gives nothing.
template <typename TChar>
NResult PieceIsEmpty(HNStreamReader hReader, NBool *pValue) noexcept
{
	// A width counts as started even when allocating its buffer then failed, so the buffer may
	// still be missing here.
	N_CHECK(StreamPieces::Prepare<TChar>(hReader));
	// This replaces the current piece, so it may run only when every decoded character has been
	// handed out. What it decodes is not lost: it stays at position 0 for the next read.
	N_CHECK(StreamPieces::NextPiece<TChar>(hReader));
	*pValue = StreamReaderOf(hReader)->characters.count == 0;
	return N_OK;
}

}

HNType NStreamReaderTypeOf(void) noexcept
{
	return NTypeDefine<StreamReaderInstance, NTextReader, NTextReaderType>(streamReaderTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NTextReaderTypeOf, .szName = u"NStreamReader",
			.pSetSlots = SetStreamReaderSlots});
}

// Everything that can fail comes before the stream is taken over. On failure the caller still owns
// the stream, which CreateOverFile relies on when it closes the file.
NResult NStreamReaderCreateEx(HNStream hStream, NBool ownsStream, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) noexcept
{
	NClearOutHandle(phReader);
	N_CHECK_NULL(hStream);
	if (!NEncodingIsValid(encoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "encoding is an invalid enum value", "encoding");
	N_CHECK_NULL(phReader);
	N_CHECK(CheckStream(hStream));
	NHalfMadeObject reader;
	N_CHECK(NObjectCreate(NStreamReaderTypeOf(), reader.Out()));
	StreamReaderInstance *instance = reader.As<StreamReaderInstance>();
	void *bytes = nullptr;
	N_CHECK(NCAlloc(StreamReaderBufferSize, &bytes));
	instance->bytes = static_cast<NByte *>(bytes);
	instance->byteSize = StreamReaderBufferSize;
	// Only a starting value: allocating a character buffer replaces it with the most characters
	// that a full byte buffer can decode to in the current encoding.
	instance->charCapacity = StreamReaderBufferSize;
	instance->encoding = encoding;
	instance->detectEncoding = detectEncoding;
	NByte preamble[4];
	NSizeType preambleLength = 0;
	N_CHECK(NEncodingGetPreamble(encoding, preamble, sizeof(preamble), &preambleLength));
	// An encoding without a preamble has nothing to skip, so the check at the start of the text is
	// switched off for it.
	instance->preambleCheck = preambleLength > 0;
	// Owning comes last: a reader that fails before it leaves the stream to the caller.
	if (ownsStream) N_CHECK(NObjectOwn(reader.Get(), hStream));
	// Set only after owning has succeeded, so that disposing of a reader that failed there does
	// not free a stream it never owned.
	instance->hStream = hStream;
	instance->ownsStream = ownsStream;
	reader.Release(phReader);
	return N_OK;
}

// UTF-8 is only the first assumption: a preamble of another encoding at the start of the text
// replaces it.
NResult NStreamReaderCreate(HNStream hStream, NBool ownsStream, HNStreamReader *phReader) noexcept
{
	return NStreamReaderCreateEx(hStream, ownsStream, neUtf8, NTrue, phReader);
}

template <typename TChar>
static NResult CreateFromFile(const TChar *szFileName, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) noexcept
{
	// Needed here as well as in NStreamReaderCreateEx, which is never reached when the file cannot
	// be opened.
	NClearOutHandle(phReader);
	return CreateOverFile(szFileName, [&](HNStream hStream) noexcept {
		// The reader owns the stream, so the file closes with it; if creation fails,
		// CreateOverFile frees the stream instead.
		return NStreamReaderCreateEx(hStream, NTrue, encoding, detectEncoding, phReader);
	});
}

NResult NStreamReaderCreateFromFileExA(const NAChar *szFileName, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) noexcept
{
	return CreateFromFile(szFileName, encoding, detectEncoding, phReader);
}

NResult NStreamReaderCreateFromFileExW(const NWChar *szFileName, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) noexcept
{
	return CreateFromFile(szFileName, encoding, detectEncoding, phReader);
}

NResult NStreamReaderCreateFromFileA(const NAChar *szFileName, HNStreamReader *phReader) noexcept
{
	return CreateFromFile(szFileName, neUtf8, NTrue, phReader);
}

NResult NStreamReaderCreateFromFileW(const NWChar *szFileName, HNStreamReader *phReader) noexcept
{
	return CreateFromFile(szFileName, neUtf8, NTrue, phReader);
}

// The handle is given as the reader holds it. The reader decodes ahead in pieces of up to 1024
// bytes, so the stream's position is usually past the last character handed out.
NResult NStreamReaderGetStream(HNStreamReader hReader, HNStream *phValue) noexcept
{
	return GetField(hReader, phValue, &NStreamReaderType::pGetStream, "phValue");
}

// The answer can change with the first read, when a detected preamble replaces the encoding given
// at creation.
NResult NStreamReaderGetEncoding(HNStreamReader hReader, NEncoding *pValue) noexcept
{
	return GetField(hReader, pValue, &NStreamReaderType::pGetEncoding, "pValue");
}

// May read from the stream: once the decoded characters are used up, only an attempt to decode
// more can tell whether the end is reached. With 3 characters decoded and 2 handed out, the answer
// is NFalse without any reading.
NResult NStreamReaderGetEndOfStream(HNStreamReader hReader, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hReader, NStreamReaderTypeOf);
	N_CHECK_NULL(pValue);
	const ReaderCharacters &characters = StreamReaderOf(hReader)->characters;
	*pValue = NFalse;
	if (characters.position < characters.count) return N_OK;
	// The next piece has to be decoded in the width already started. Before the first read there
	// is none, so nothing is decoded and the answer stays NFalse.
	if (characters.narrowStarted) N_CHECK(PieceIsEmpty<NAChar>(hReader, pValue));
	else if (characters.wideStarted) N_CHECK(PieceIsEmpty<NWChar>(hReader, pValue));
	return N_OK;
}

// Gives the shared null reader instead of creating one for each call.
NResult NStreamReaderGetNull(HNStreamReader *phValue) noexcept
{
	N_CHECK_NULL(phValue);
	N_CHECK(NStreamsGetSharedNull(NStreamsSharedNull::streamReader, phValue));
	return N_OK;
}
