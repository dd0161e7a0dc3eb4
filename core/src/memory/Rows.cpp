/*
 * Offers the block operations in terms of element counts. The raw functions compute a byte size
 * that must fit in 32 bits and pass it to the matching block function, so an oversized row is
 * refused before memory is touched. The typed fills go through FillBytes for one-byte elements and
 * FillRow for wider ones. Copying to a bounded row and cloning return the element count on
 * success.
 */
#include <NMemory.h>
#include <NCheck.h>
#include "memory/RowSize.h"

#include <string.h>

namespace
{

// The checks NCopyRowRawDst and NCloneRowRaw share, in their order.
NResult SourceRowSize(const void *pSrcRow, NInt srcLength, NSizeType elementSize, NSizeType *pSize) noexcept
{
	if (srcLength < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcLength is less than zero", "srcLength");
	// A null source is accepted for an empty row.
	if (srcLength != 0) N_CHECK_NULL(pSrcRow);
	return NRowSize(static_cast<NSizeType>(srcLength), elementSize, pSize);
}

// The action runs only if the byte size fits, and its result is returned unchanged.
template <typename TAction>
NResult WithRowSize(NSizeType count, NSizeType elementSize, TAction action) noexcept
{
	NSizeType size = 0;
	N_CHECK(NRowSize(count, elementSize, &size));
	return action(size);
}

template <typename T>
NResult FillRow(T *pRow, T value, NSizeType count) noexcept
{
	// Dividing avoids overflow in the test itself: for 4-byte elements the limit is 1073741823. It
	// comes before the null check, so an oversized count is reported first.
	if (count > N_UINT32_MAX / sizeof(T)) return NSetError(N_E_OVERFLOW);
	if (count == 0) return N_OK;
	N_CHECK_NULL(pRow);
	for (NSizeType i = 0; i < count; ++i) pRow[i] = value;
	return N_OK;
}

template <typename T>
NResult FillBytes(T *pBlock, T value, NSizeType count) noexcept
{
	static_assert(sizeof(T) == 1);
	// The cast keeps the bit pattern of a signed value: -1 fills with 0xFF.
	return NFill(pBlock, static_cast<unsigned char>(value), count);
}

}

NResult NAllocRowRaw(NSizeType count, NSizeType elementSize, void **ppBlock) noexcept
{
	// A size overflow would return before NAlloc sets the output, so it is cleared here. A null
	// ppBlock is left for NAlloc to report.
	if (ppBlock) *ppBlock = nullptr;
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NAlloc(size, ppBlock); });
}

NResult NCAllocRowRaw(NSizeType count, NSizeType elementSize, void **ppBlock) noexcept
{
	if (ppBlock) *ppBlock = nullptr;
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NCAlloc(size, ppBlock); });
}

NResult NReAllocRowRaw(void **ppBlock, NSizeType count, NSizeType elementSize) noexcept
{
	// On a size overflow NReAlloc is not called, so the caller's block is neither freed nor
	// changed.
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NReAlloc(ppBlock, size); });
}

NResult NCopyRowRaw(void *pDstBlock, const void *pSrcBlock, NSizeType count, NSizeType elementSize) noexcept
{
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NCopy(pDstBlock, pSrcBlock, size); });
}

NResult NMoveRowRaw(void *pDstBlock, const void *pSrcBlock, NSizeType count, NSizeType elementSize) noexcept
{
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NMove(pDstBlock, pSrcBlock, size); });
}

NResult NClearRowRaw(void *pBlock, NSizeType count, NSizeType elementSize) noexcept
{
	return WithRowSize(count, elementSize, [&](NSizeType size) { return NFill(pBlock, 0, size); });
}

NResult NCopyRowRawDst(const void *pSrcRow, NInt srcLength, NSizeType elementSize, void *pDstRow, NInt dstLength) noexcept
{
	NSizeType size = 0;
	N_CHECK(SourceRowSize(pSrcRow, srcLength, elementSize, &size));
	if (dstLength < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "dstLength is less than zero", "dstLength");
	// A null destination asks only for the length needed; the source and both lengths have been
	// checked by then.
	if (!pDstRow) return srcLength;
	if (dstLength < srcLength) return NSetError(N_E_ARGUMENT, "dstLength is insufficient");
	if (size != 0) memcpy(pDstRow, pSrcRow, size);
	// Success is a length rather than N_OK, so callers must test for failure and not for equality
	// with N_OK.
	return srcLength;
}

NResult NCloneRowRaw(const void *pSrcRow, NInt srcLength, NSizeType elementSize, void **ppDstRow) noexcept
{
	NSizeType size = 0;
	N_CHECK(SourceRowSize(pSrcRow, srcLength, elementSize, &size));
	N_CHECK_NULL(ppDstRow);
	// The clone belongs to the caller, who releases it with NFree. An empty row also comes through
	// here, with size 0, so its pointer may be null.
	N_CHECK(NAlloc(size, ppDstRow));
	if (size != 0) memcpy(*ppDstRow, pSrcRow, size);
	return srcLength;
}

NResult NFillByteRow(NByte *pBlock, NByte value, NSizeType count) noexcept
{
	return FillBytes(pBlock, value, count);
}

NResult NFillSByteRow(NSByte *pBlock, NSByte value, NSizeType count) noexcept
{
	return FillBytes(pBlock, value, count);
}

NResult NFillACharRow(NAChar *pBlock, NAChar value, NSizeType count) noexcept
{
	return FillBytes(pBlock, value, count);
}

// Wider elements are assigned one by one, since a byte fill cannot repeat a value such as 0x1234.
NResult NFillUInt16Row(NUInt16 *pRow, NUInt16 value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillInt16Row(NInt16 *pRow, NInt16 value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillWCharRow(NWChar *pRow, NWChar value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillUInt32Row(NUInt32 *pRow, NUInt32 value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillInt32Row(NInt32 *pRow, NInt32 value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillBoolRow(NBool *pRow, NBool value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

NResult NFillUInt64Row(NUInt64 *pRow, NUInt64 value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}

// The value is stored by assignment, so each entry gets the complete double and not one repeated
// byte.
NResult NFillDoubleRow(NDouble *pRow, NDouble value, NSizeType count) noexcept
{
	return FillRow(pRow, value, count);
}
