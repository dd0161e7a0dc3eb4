/*
 * Allocates blocks in which the address plus a chosen offset is a multiple of a power of two.
 * Every allocation ends in AlignedAlloc, which over-allocates from the heap and writes a header
 * that HeaderOf later finds from the block's address alone. For that reason these blocks must be
 * resized and freed here, not with NReAlloc or NFree. The row functions turn element counts into
 * bytes and pass them on.
 */
#include <NMemory.h>
#include <NCheck.h>
#include "memory/Heap.h"
#include "memory/RowSize.h"

#include <string.h>

// An aligned block p lies inside a heap block; just below p, aligned down to
// the header's own alignment, a header keeps the requested size (for
// reallocation) and the heap block's address (for freeing).

namespace
{

struct AlignedHeader
{
	NSizeType size;
	void *pHeapBlock;
};

constexpr NSizeType minAlignment = 4;
// Room for the header below p wherever p falls.
constexpr NSizeType headerSlack = sizeof(AlignedHeader) + alignof(AlignedHeader) - 1;

constexpr NUIntPtr AlignDown(NUIntPtr value, NSizeType alignment) noexcept
{
	// Clears the low bits, which works only for a power of 2: 45 with alignment 16 gives 32.
	return value & ~static_cast<NUIntPtr>(alignment - 1);
}

AlignedHeader *HeaderOf(void *pBlock) noexcept
{
	// Must repeat the computation used when the header was written. For a 16-byte header aligned
	// to 8, a block at 1003 has its header end at 1000 and start at 984.
	const NUIntPtr headerEnd = AlignDown(reinterpret_cast<NUIntPtr>(pBlock), alignof(AlignedHeader));
	return reinterpret_cast<AlignedHeader *>(headerEnd - sizeof(AlignedHeader));
}

NResult AlignedAlloc(NSizeType size, NSizeType alignment, NSizeType offset, void **ppBlock, bool zeroFill) noexcept
{
	N_CHECK_NULL(ppBlock);
	*ppBlock = nullptr;
	// A power of 2 shares no bits with itself less one, while 12 & 11 is 8 and is refused. An
	// alignment of 0 passes and is raised to the minimum below.
	if ((alignment & (alignment - 1)) != 0) return NSetError(N_E_ARGUMENT, "alignment must be power of 2");
	if (size < offset) return NSetError(N_E_ARGUMENT, "offset is invalid", "offset");
	if (alignment < minAlignment) alignment = minAlignment;
	// The subtraction cannot wrap: a power of 2 within 32 bits is at most 2^31.
	if (alignment > N_UINT32_MAX || size > N_UINT32_MAX - alignment - headerSlack) return NSetError(N_E_OVERFLOW);

	void *pHeapBlock = NHeapAlloc(size + alignment + headerSlack, zeroFill);
	if (!pHeapBlock) return NSetError(N_E_OUT_OF_MEMORY);
	const NUIntPtr heapStart = reinterpret_cast<NUIntPtr>(pHeapBlock);
	// The slack comes first so that the header fits above heapStart. With heapStart 1000, slack
	// 23, alignment 16 and offset 4, the sum 1042 aligns down to 1040 and the block starts at
	// 1036, so that block + 4 is aligned.
	void *pBlock = reinterpret_cast<void *>(AlignDown(heapStart + headerSlack + alignment - 1 + offset, alignment) - offset);
	*HeaderOf(pBlock) = {size, pHeapBlock};
	*ppBlock = pBlock;
	return N_OK;
}

template <typename TAction>
NResult WithAlignedRowSizes(NSizeType count, NSizeType offsetCount, NSizeType elementSize, TAction action) noexcept
{
	NSizeType size = 0, offset = 0;
	// The offset is counted in elements too: 3 elements of 4 bytes ask for byte 12 to be aligned.
	N_CHECK(NRowSize(count, elementSize, &size));
	N_CHECK(NRowSize(offsetCount, elementSize, &offset));
	return action(size, offset);
}

}

NResult NAlignedOffsetAlloc(NSizeType size, NSizeType alignment, NSizeType offset, void **ppBlock) noexcept
{
	return AlignedAlloc(size, alignment, offset, ppBlock, false);
}

NResult NAlignedOffsetCAlloc(NSizeType size, NSizeType alignment, NSizeType offset, void **ppBlock) noexcept
{
	return AlignedAlloc(size, alignment, offset, ppBlock, true);
}

NResult NAlignedOffsetReAlloc(void **ppBlock, NSizeType size, NSizeType alignment, NSizeType offset) noexcept
{
	N_CHECK_NULL(ppBlock);
	// The old pointer is saved first, because AlignedAlloc clears *ppBlock.
	void *pOldBlock = *ppBlock;
	*ppBlock = nullptr;
	NResult result = N_OK;
	if (size != 0)
	{
		result = AlignedAlloc(size, alignment, offset, ppBlock, false);
		if (N_SUCCEEDED(result) && pOldBlock)
		{
			const NSizeType oldSize = HeaderOf(pOldBlock)->size;
			memcpy(*ppBlock, pOldBlock, oldSize < size ? oldSize : size);
		}
	}
	// The old block is released even when the allocation failed, and *ppBlock is then null;
	// NReAlloc keeps the old block in that case.
	NAlignedFree(pOldBlock);
	return result;
}

void NAlignedFree(void *pBlock) noexcept
{
	if (pBlock) NHeapFree(HeaderOf(pBlock)->pHeapBlock);
}

NResult NAlignedOffsetAllocRowRaw(NSizeType count, NSizeType alignment, NSizeType offsetCount,
	NSizeType elementSize, void **ppBlock) noexcept
{
	// Cleared here because a size overflow returns before the allocation function gets to do it.
	if (ppBlock) *ppBlock = nullptr;
	return WithAlignedRowSizes(count, offsetCount, elementSize, [&](NSizeType size, NSizeType offset) {
		return NAlignedOffsetAlloc(size, alignment, offset, ppBlock);
	});
}

NResult NAlignedOffsetCAllocRowRaw(NSizeType count, NSizeType alignment, NSizeType offsetCount,
	NSizeType elementSize, void **ppBlock) noexcept
{
	if (ppBlock) *ppBlock = nullptr;
	return WithAlignedRowSizes(count, offsetCount, elementSize, [&](NSizeType size, NSizeType offset) {
		return NAlignedOffsetCAlloc(size, alignment, offset, ppBlock);
	});
}

NResult NAlignedOffsetReAllocRowRaw(void **ppBlock, NSizeType count, NSizeType alignment,
	NSizeType offsetCount, NSizeType elementSize) noexcept
{
	// A size overflow returns before the reallocation starts, so the old block then stays with the
	// caller.
	return WithAlignedRowSizes(count, offsetCount, elementSize, [&](NSizeType size, NSizeType offset) {
		return NAlignedOffsetReAlloc(ppBlock, size, alignment, offset);
	});
}
