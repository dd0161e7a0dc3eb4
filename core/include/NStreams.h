#ifndef N_STREAMS_H_INCLUDED
#define N_STREAMS_H_INCLUDED

#include <NObject.h>
#include <NByteOrder.h>

/* The abstract byte stream.  Every stream kind derives from NStream and
   overrides the ten operations of NStreamType; the handle API below checks
   the arguments and the capabilities (fixed when the stream is created)
   before it calls an operation, so operations never see a NULL out-pointer
   or a call the stream does not support.  Counts never exceed N_UINT_MAX
   when they reach an operation. */

typedef enum NSeekOrigin_ N_ENUM_INT32
{
	nsoBegin = 0,
	nsoCurrent = 1,
	/* counts back from the end: the position becomes length - offset */
	nsoEnd = 2
} NSeekOrigin;

typedef enum NFileAccess_ N_ENUM_INT32
{
	nfaRead = 1,
	nfaWrite = 2,
	nfaReadWrite = 3
} NFileAccess;

typedef NResult (*NStreamFlushProc)(HNStream hStream);
typedef NResult (*NStreamGetLengthProc)(HNStream hStream, NLong *pValue);
typedef NResult (*NStreamSetLengthProc)(HNStream hStream, NLong value);
typedef NResult (*NStreamGetPositionProc)(HNStream hStream, NLong *pValue);
typedef NResult (*NStreamSetPositionProc)(HNStream hStream, NLong value);
typedef NResult (*NStreamSeekProc)(HNStream hStream, NLong offset, NSeekOrigin origin);
/* The next byte as 0..255, or -1 at the end of the stream (no error). */
typedef NResult (*NStreamReadByteProc)(HNStream hStream, NInt *pValue);
typedef NResult (*NStreamReadProc)(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead);
typedef NResult (*NStreamWriteByteProc)(HNStream hStream, NByte value);
typedef NResult (*NStreamWriteProc)(HNStream hStream, const void *pBuffer, NSizeType count);

/* The type record of NStream and its kinds: the operations follow the slot
   area of NType.  NStream's own operations fail with N_E_NOT_IMPLEMENTED. */
typedef struct NStreamType_
{
	NType type;
	NStreamFlushProc pFlush;
	NStreamGetLengthProc pGetLength;
	NStreamSetLengthProc pSetLength;
	NStreamGetPositionProc pGetPosition;
	NStreamSetPositionProc pSetPosition;
	NStreamSeekProc pSeek;
	NStreamReadByteProc pReadByte;
	NStreamReadProc pRead;
	NStreamWriteByteProc pWriteByte;
	NStreamWriteProc pWrite;
} NStreamType;

typedef struct NStream_
{
	NObject object;
	NBool canRead;
	NBool canWrite;
	NBool canSeek;
} NStream;

N_BEGIN_C

N_API NBool NSeekOriginIsValid(NSeekOrigin value) N_NOEXCEPT;
N_API NBool NFileAccessIsValid(NFileAccess value) N_NOEXCEPT;

N_API HNType NStreamTypeOf(void) N_NOEXCEPT;
N_API HNType NNullStreamTypeOf(void) N_NOEXCEPT;

N_API NResult NStreamGetCanRead(HNStream hStream, NBool *pValue) N_NOEXCEPT;
N_API NResult NStreamGetCanWrite(HNStream hStream, NBool *pValue) N_NOEXCEPT;
N_API NResult NStreamGetCanSeek(HNStream hStream, NBool *pValue) N_NOEXCEPT;
N_API NResult NStreamFlush(HNStream hStream) N_NOEXCEPT;
N_API NResult NStreamGetLength(HNStream hStream, NLong *pValue) N_NOEXCEPT;
N_API NResult NStreamSetLength(HNStream hStream, NLong value) N_NOEXCEPT;
N_API NResult NStreamGetPosition(HNStream hStream, NLong *pValue) N_NOEXCEPT;
N_API NResult NStreamSetPosition(HNStream hStream, NLong value) N_NOEXCEPT;
N_API NResult NStreamSeek(HNStream hStream, NLong offset, NSeekOrigin origin) N_NOEXCEPT;
N_API NResult NStreamReadByte(HNStream hStream, NInt *pValue) N_NOEXCEPT;
/* Reads up to count bytes; reading at or past the end is no error. */
N_API NResult NStreamRead(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) N_NOEXCEPT;
N_API NResult NStreamWriteByte(HNStream hStream, NByte value) N_NOEXCEPT;
N_API NResult NStreamWrite(HNStream hStream, const void *pBuffer, NSizeType count) N_NOEXCEPT;

/* How far the stream has moved since startPosition (the low 32 bits), or 0;
   never fails outward: failures go to the error report callbacks and the
   caller's current error is kept. */
N_API void NStreamGetSizeSincePosition(HNStream hStream, NLong startPosition, NUInt *pSize) N_NOEXCEPT;

/* The shared null stream: reads meet the end, writes go nowhere, length and
   position stay 0.  Not owned by the caller, who must not free it. */
N_API NResult NStreamGetNull(HNStream *phValue) N_NOEXCEPT;

/* For stream kinds: each creating function sets the capabilities right after
   creating the object; they never change afterwards. */
N_API NResult NStreamSetCapabilities(HNStream hStream, NBool canRead, NBool canWrite, NBool canSeek) N_NOEXCEPT;
N_API NResult NNullStreamCreate(HNStream *phStream) N_NOEXCEPT;

N_END_C

#endif
