#ifndef N_STREAM_READER_H_INCLUDED
#define N_STREAM_READER_H_INCLUDED

#include <NTextReaders.h>
#include <NEncodings.h>
#include <NStreams.h>

/* A text reader over a stream: bytes are pulled through a 1024-byte buffer
   and decoded piece by piece, so characters and CR LF pairs may cross the
   buffer's edges.  The encoding's own preamble is skipped at the start; with
   detection on, a preamble of another encoding at the start switches to that
   encoding.  The stream moves ahead of the characters handed out by what is
   buffered.  With ownsStream the reader owns the stream and frees it with
   itself (a failed create leaves it to the caller); without it the stream
   must outlive the reader.  The NTextReader
   functions read from it. */

typedef NResult (*NStreamReaderGetStreamProc)(HNStreamReader hReader, HNStream *phValue);
typedef NResult (*NStreamReaderGetEncodingProc)(HNStreamReader hReader, NEncoding *pValue);

typedef struct NStreamReaderType_
{
	NTextReaderType textReaderType;
	NStreamReaderGetStreamProc pGetStream;
	NStreamReaderGetEncodingProc pGetEncoding;
} NStreamReaderType;

N_BEGIN_C

N_API HNType NStreamReaderTypeOf(void) N_NOEXCEPT;
N_API HNType NNullStreamReaderTypeOf(void) N_NOEXCEPT;

N_API NResult NStreamReaderCreateEx(HNStream hStream, NBool ownsStream, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) N_NOEXCEPT;
/* UTF-8 with detection. */
N_API NResult NStreamReaderCreate(HNStream hStream, NBool ownsStream, HNStreamReader *phReader) N_NOEXCEPT;
/* Over the file opened for reading, owned by the reader. */
N_API NResult NStreamReaderCreateFromFileExA(const NAChar *szFileName, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) N_NOEXCEPT;
N_API NResult NStreamReaderCreateFromFileExW(const NWChar *szFileName, NEncoding encoding, NBool detectEncoding,
	HNStreamReader *phReader) N_NOEXCEPT;
N_API NResult NStreamReaderCreateFromFileA(const NAChar *szFileName, HNStreamReader *phReader) N_NOEXCEPT;
N_API NResult NStreamReaderCreateFromFileW(const NWChar *szFileName, HNStreamReader *phReader) N_NOEXCEPT;

/* The stream itself, not a new reference. */
N_API NResult NStreamReaderGetStream(HNStreamReader hReader, HNStream *phValue) N_NOEXCEPT;
/* The encoding decoded now (detection may have replaced the one given). */
N_API NResult NStreamReaderGetEncoding(HNStreamReader hReader, NEncoding *pValue) N_NOEXCEPT;
/* False while decoded characters are left and before the first read;
   otherwise decodes the next piece and tells whether it gave nothing. */
N_API NResult NStreamReaderGetEndOfStream(HNStreamReader hReader, NBool *pValue) N_NOEXCEPT;

/* The shared null stream reader, always at the end.  Not owned by the
   caller, who must not free it. */
N_API NResult NStreamReaderGetNull(HNStreamReader *phValue) N_NOEXCEPT;

N_END_C

#endif
