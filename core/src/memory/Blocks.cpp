/*
 * Wraps the heap and the C memory functions in calls that report failures as NResult. Allocation
 * goes through Allocate and copying through Transfer, so that the variants differ only in a flag
 * or in the function passed. Blocks obtained here are released with NFree.
 */
#include <NMemory.h>
#include <NCheck.h>
#include "memory/Heap.h"

#include <string.h>

namespace
{

NResult Allocate(NSizeType size, void **ppBlock, bool zeroFill) noexcept
{
	N_CHECK_NULL(ppBlock);
	*ppBlock = NHeapAlloc(size, zeroFill);
	// The heap may answer a size of 0 with null, which is not a failure.
	if (!*ppBlock && size != 0) return NSetError(N_E_OUT_OF_MEMORY);
	return N_OK;
}

template <typename TTransfer>
NResult Transfer(void *pDstBlock, const void *pSrcBlock, NSizeType size, TTransfer transfer) noexcept
{
	// Tested before the pointers, so null blocks are accepted when there is nothing to transfer.
	if (size == 0) return N_OK;
	N_CHECK_NULL(pDstBlock);
	N_CHECK_NULL(pSrcBlock);
	transfer(pDstBlock, pSrcBlock, size);
	return N_OK;
}

}

NResult NAlloc(NSizeType size, void **ppBlock) noexcept
{
	return Allocate(size, ppBlock, false);
}

NResult NCAlloc(NSizeType size, void **ppBlock) noexcept
{
	return Allocate(size, ppBlock, true);
}

NResult NReAlloc(void **ppBlock, NSizeType size) noexcept
{
	N_CHECK_NULL(ppBlock);
	// Resizing to 0 is a free; it is handled here because runtimes differ on realloc with size 0.
	if (size == 0)
	{
		NHeapFree(*ppBlock);
		*ppBlock = nullptr;
		return N_OK;
	}
	void *pBlock = NHeapReAlloc(*ppBlock, size);
	// *ppBlock still holds the old block, which stays valid and belongs to the caller.
	if (!pBlock) return NSetError(N_E_OUT_OF_MEMORY);
	*ppBlock = pBlock;
	return N_OK;
}

void NFree(void *pBlock) noexcept
{
	NHeapFree(pBlock);
}

NResult NCopy(void *pDstBlock, const void *pSrcBlock, NSizeType size) noexcept
{
	return Transfer(pDstBlock, pSrcBlock, size, memcpy);
}

NResult NMove(void *pDstBlock, const void *pSrcBlock, NSizeType size) noexcept
{
	return Transfer(pDstBlock, pSrcBlock, size, memmove);
}

NResult NFill(void *pBlock, NInt value, NSizeType size) noexcept
{
	if (size == 0) return N_OK;
	N_CHECK_NULL(pBlock);
	// Only the low byte of value counts: 0x1FF fills with 0xFF.
	memset(pBlock, static_cast<unsigned char>(value), size);
	return N_OK;
}

NResult NCompare(const void *pBlock1, const void *pBlock2, NSizeType size, NInt *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	*pResult = 0;
	if (size == 0) return N_OK;
	N_CHECK_NULL(pBlock1);
	N_CHECK_NULL(pBlock2);
	// memcmp orders by the first differing byte taken as unsigned.
	const int difference = memcmp(pBlock1, pBlock2, size);
	*pResult = (difference > 0) - (difference < 0);
	return N_OK;
}
