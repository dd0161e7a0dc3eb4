#ifndef N_MEMORY_STREAM_H_INCLUDED
#define N_MEMORY_STREAM_H_INCLUDED

#include <NStreams.h>

/* The growable block record.  growth 0: not growable; above 0: bytes added
   per step; below 0: each step adds capacity / -growth (at least 16).
   MaxSize 0xFFFFFFFF means no limit.  A non-zero alignment means the block
   comes from the aligned allocator. */
typedef struct NBuffer_
{
	NUInt32 MaxSize;
	NInt32 growth;
	NUInt32 capacity;
	NUInt32 alignment;
	NByte *pointer;
} NBuffer;

#define N_BUFFER_MIN_CAPACITY 16

/* Asked before an embedded stream's length grows; false refuses. */
typedef NBool (*NMemoryStreamCanLengthGrowToProc)(NLong newLength, void *pParam);
/* Told after an embedded stream's length was set. */
typedef void (*NMemoryStreamLengthChangedProc)(void *pParam);

N_BEGIN_C

N_API HNType NMemoryStreamTypeOf(void) N_NOEXCEPT;

/* A growable stream over a block of its own (capacity and maxCapacity are
   raised to 16). */
N_API NResult NMemoryStreamCreateEx(NUInt32 capacity, NUInt32 maxCapacity, NInt32 growth, HNMemoryStream *phStream) N_NOEXCEPT;
N_API NResult NMemoryStreamCreate(HNMemoryStream *phStream) N_NOEXCEPT;
N_API NResult NMemoryStreamCreateWithCapacity(NUInt32 capacity, HNMemoryStream *phStream) N_NOEXCEPT;
N_API NResult NMemoryStreamCreateWithMaxCapacity(NUInt32 capacity, NUInt32 maxCapacity, HNMemoryStream *phStream) N_NOEXCEPT;

/* A stream over the caller's block of fixed size; it never grows.  A block
   handed over with ownsBuffer must come from NAlloc: the stream frees it. */
N_API NResult NMemoryStreamCreateFromBufferEx(void *pBuffer, NUInt32 bufferSize, NBool canWrite, NBool ownsBuffer,
	NBool publiclyVisible, HNMemoryStream *phStream) N_NOEXCEPT;
N_API NResult NMemoryStreamCreateReadOnlyFromBuffer(const void *pBuffer, NUInt32 bufferSize, HNMemoryStream *phStream) N_NOEXCEPT;
N_API NResult NMemoryStreamCreateFromBuffer(void *pBuffer, NUInt32 bufferSize, HNMemoryStream *phStream) N_NOEXCEPT;

/* A growable stream whose owner is asked before its length grows and told
   after it changed. */
N_API NResult NMemoryStreamCreateEmbedded(NMemoryStreamCanLengthGrowToProc pCanLengthGrowTo,
	NMemoryStreamLengthChangedProc pLengthChanged, void *pParam, HNMemoryStream *phStream) N_NOEXCEPT;

/* The block's address, valid until the block grows, is detached or the
   stream is freed. */
N_API NResult NMemoryStreamGetBuffer(HNMemoryStream hStream, void **ppValue) N_NOEXCEPT;
/* Hands the stream's own block and its length to the caller (free with
   NFree); the stream is left empty, without a block. */
N_API NResult NMemoryStreamDetachBuffer(HNMemoryStream hStream, void **ppBuffer, NUInt32 *pBufferSize) N_NOEXCEPT;
N_API NResult NMemoryStreamGetCapacity(HNMemoryStream hStream, NUInt32 *pValue) N_NOEXCEPT;
/* Copies the whole content, whatever the position, into pBuffer, which must
   hold the stream's length (NStreamGetLength) in bytes. */
N_API NResult NMemoryStreamCopyTo(HNMemoryStream hStream, void *pBuffer) N_NOEXCEPT;
/* Writes the whole content to hDstStream. */
N_API NResult NMemoryStreamWriteTo(HNMemoryStream hStream, HNStream hDstStream) N_NOEXCEPT;

N_END_C

#endif
