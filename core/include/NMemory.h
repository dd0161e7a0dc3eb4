#ifndef N_MEMORY_H_INCLUDED
#define N_MEMORY_H_INCLUDED

#include <NTypes.h>

/* The core heap.  Every block that crosses the handle API comes from here
   and goes back with NFree (NAlignedFree for aligned blocks), never with
   another runtime's free.

   Row functions take an element count and an element size; the row's byte
   size must fit in 32 bits or the call fails with N_E_OVERFLOW.  An element
   size of 0 makes an empty row. */

N_BEGIN_C

/* A request for 0 bytes may give NULL, which is no failure. */
N_API NResult NAlloc(NSizeType size, void **ppBlock) N_NOEXCEPT;
N_API NResult NCAlloc(NSizeType size, void **ppBlock) N_NOEXCEPT;
/* Size 0 releases the block and stores NULL; a failure leaves *ppBlock and
   the block untouched. */
N_API NResult NReAlloc(void **ppBlock, NSizeType size) N_NOEXCEPT;
N_API void NFree(void *pBlock) N_NOEXCEPT;

/* A size of 0 succeeds whatever the pointers. */
N_API NResult NCopy(void *pDstBlock, const void *pSrcBlock, NSizeType size) N_NOEXCEPT;
N_API NResult NMove(void *pDstBlock, const void *pSrcBlock, NSizeType size) N_NOEXCEPT;
/* Sets size bytes to the low byte of value. */
N_API NResult NFill(void *pBlock, NInt value, NSizeType size) N_NOEXCEPT;
/* *pResult = -1, 0 or 1 by the first differing byte, compared unsigned. */
N_API NResult NCompare(const void *pBlock1, const void *pBlock2, NSizeType size, NInt *pResult) N_NOEXCEPT;

N_API NResult NAllocRowRaw(NSizeType count, NSizeType elementSize, void **ppBlock) N_NOEXCEPT;
N_API NResult NCAllocRowRaw(NSizeType count, NSizeType elementSize, void **ppBlock) N_NOEXCEPT;
N_API NResult NReAllocRowRaw(void **ppBlock, NSizeType count, NSizeType elementSize) N_NOEXCEPT;
N_API NResult NCopyRowRaw(void *pDstBlock, const void *pSrcBlock, NSizeType count, NSizeType elementSize) N_NOEXCEPT;
N_API NResult NMoveRowRaw(void *pDstBlock, const void *pSrcBlock, NSizeType count, NSizeType elementSize) N_NOEXCEPT;
N_API NResult NClearRowRaw(void *pBlock, NSizeType count, NSizeType elementSize) N_NOEXCEPT;
/* Copies srcLength elements into a caller row of dstLength elements and
   returns srcLength; a NULL pDstRow only measures. */
N_API NResult NCopyRowRawDst(const void *pSrcRow, NInt srcLength, NSizeType elementSize,
	void *pDstRow, NInt dstLength) N_NOEXCEPT;
/* Copies srcLength elements into a new block (free with NFree) and returns
   srcLength. */
N_API NResult NCloneRowRaw(const void *pSrcRow, NInt srcLength, NSizeType elementSize, void **ppDstRow) N_NOEXCEPT;

/* Fills of count elements. */
N_API NResult NFillByteRow(NByte *pBlock, NByte value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillSByteRow(NSByte *pBlock, NSByte value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillACharRow(NAChar *pBlock, NAChar value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillUInt16Row(NUInt16 *pRow, NUInt16 value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillInt16Row(NInt16 *pRow, NInt16 value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillWCharRow(NWChar *pRow, NWChar value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillUInt32Row(NUInt32 *pRow, NUInt32 value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillInt32Row(NInt32 *pRow, NInt32 value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillBoolRow(NBool *pRow, NBool value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillUInt64Row(NUInt64 *pRow, NUInt64 value, NSizeType count) N_NOEXCEPT;
N_API NResult NFillDoubleRow(NDouble *pRow, NDouble value, NSizeType count) N_NOEXCEPT;

/* Aligned blocks: the start p is chosen so that p + offset is a multiple of
   alignment (a power of two; 0 and values below 4 mean 4); offset lies in
   0..size.  Free with NAlignedFree.  A failed reallocation leaves *ppBlock
   NULL with the old block released. */
N_API NResult NAlignedOffsetAlloc(NSizeType size, NSizeType alignment, NSizeType offset, void **ppBlock) N_NOEXCEPT;
N_API NResult NAlignedOffsetCAlloc(NSizeType size, NSizeType alignment, NSizeType offset, void **ppBlock) N_NOEXCEPT;
N_API NResult NAlignedOffsetReAlloc(void **ppBlock, NSizeType size, NSizeType alignment, NSizeType offset) N_NOEXCEPT;
N_API void NAlignedFree(void *pBlock) N_NOEXCEPT;
N_API NResult NAlignedOffsetAllocRowRaw(NSizeType count, NSizeType alignment, NSizeType offsetCount,
	NSizeType elementSize, void **ppBlock) N_NOEXCEPT;
N_API NResult NAlignedOffsetCAllocRowRaw(NSizeType count, NSizeType alignment, NSizeType offsetCount,
	NSizeType elementSize, void **ppBlock) N_NOEXCEPT;
N_API NResult NAlignedOffsetReAllocRowRaw(void **ppBlock, NSizeType count, NSizeType alignment,
	NSizeType offsetCount, NSizeType elementSize) N_NOEXCEPT;

N_END_C

#endif
