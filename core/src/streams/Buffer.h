#ifndef N_BUFFER_INTERNAL_H_INCLUDED
#define N_BUFFER_INTERNAL_H_INCLUDED

// Operations on the growable block record of NMemoryStream.h.

#include <NMemoryStream.h>

// Allocates a block of capacity bytes.
NResult NBufferInit(NBuffer *pBuffer, NUInt32 capacity, NUInt32 maxSize, NInt32 growth) noexcept;
// Frees the block; capacity 0 and pointer NULL.
void NBufferDispose(NBuffer *pBuffer) noexcept;
// Makes room for required bytes by the growth rule: -7 "NBuffer is not
// growable", -12 "value is greater than NBuffer.MaxSize"; nothing changes on
// failure.
NResult NBufferEnsureCapacity(NBuffer *pBuffer, NInt64 required) noexcept;
// Reallocates to exactly value bytes (at least 16) when value is above the
// capacity, with the same refusals as above.
NResult NBufferReserveExactly(NBuffer *pBuffer, NInt64 value) noexcept;

#endif
