#ifndef N_CUSTOM_STREAM_H_INCLUDED
#define N_CUSTOM_STREAM_H_INCLUDED

#include <NStreams.h>

/* A stream whose ten operations are the caller's callbacks; each takes the
   caller's parameter first, and a negative result is passed on as it is.
   The callbacks keep the meaning of the stream operations (-1 from ReadByte
   at the end, origin 2 counting back from the end). */
typedef NResult (*NCustomStreamFlushProc)(void *pParam);
typedef NResult (*NCustomStreamGetLengthProc)(void *pParam, NLong *pValue);
typedef NResult (*NCustomStreamSetLengthProc)(void *pParam, NLong value);
typedef NResult (*NCustomStreamGetPositionProc)(void *pParam, NLong *pValue);
typedef NResult (*NCustomStreamSetPositionProc)(void *pParam, NLong value);
typedef NResult (*NCustomStreamSeekProc)(void *pParam, NLong offset, NSeekOrigin origin);
typedef NResult (*NCustomStreamReadByteProc)(void *pParam, NInt *pValue);
typedef NResult (*NCustomStreamReadProc)(void *pParam, void *pBuffer, NSizeType count, NSizeType *pCountRead);
typedef NResult (*NCustomStreamWriteByteProc)(void *pParam, NByte value);
typedef NResult (*NCustomStreamWriteProc)(void *pParam, const void *pBuffer, NSizeType count);

N_BEGIN_C

N_API HNType NCustomStreamTypeOf(void) N_NOEXCEPT;
N_API HNType NBufferedStreamTypeOf(void) N_NOEXCEPT;

/* All ten callbacks are required whatever the capabilities. */
N_API NResult NCustomStreamCreate(NBool canRead, NBool canWrite, NBool canSeek, NCustomStreamFlushProc pFlush,
	NCustomStreamGetLengthProc pGetLength, NCustomStreamSetLengthProc pSetLength,
	NCustomStreamGetPositionProc pGetPosition, NCustomStreamSetPositionProc pSetPosition, NCustomStreamSeekProc pSeek,
	NCustomStreamReadByteProc pReadByte, NCustomStreamReadProc pRead, NCustomStreamWriteByteProc pWriteByte,
	NCustomStreamWriteProc pWrite, void *pParam, HNCustomStream *phStream) N_NOEXCEPT;

/* A buffer of bufferSize bytes in front of hInnerStream, with its
   capabilities; with ownsStream the inner stream is freed with it (a failed
   create leaves it to the caller).  Freeing writes out pending bytes first. */
N_API NResult NBufferedStreamCreate(HNStream hInnerStream, NBool ownsStream, NSSizeType bufferSize,
	HNBufferedStream *phStream) N_NOEXCEPT;
/* A 4096-byte buffer. */
N_API NResult NBufferedStreamCreateDefault(HNStream hInnerStream, NBool ownsStream, HNBufferedStream *phStream) N_NOEXCEPT;

N_END_C

#endif
