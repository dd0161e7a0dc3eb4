/*
 * Wraps the plain and the 64-byte aligned allocators, turning failure results into exceptions.
 * Blocks from LVAllocate go back through LVFree, those from LVAllocateAligned through
 * LVFreeAligned.
 */
#include <LVMemory.hpp>
#include <NErrors.h>
#include <NExceptions.hpp>
#include <NMemory.h>

namespace Tessivar::Lumivane::Internal
{

namespace
{

NSizeType ByteSize(NSizeType count, NSizeType elementSize)
{
	NSizeType size;
	// Without this check a wrapped product would yield a block far smaller than the caller asked
	// for.
	if (__builtin_mul_overflow(count, elementSize, &size)) throw new NOverflowException();
	// An empty request still asks for one byte, so the allocator never sees size 0.
	return size == 0 ? 1 : size;
}

}

void *LVAllocate(NSizeType count, NSizeType elementSize, bool zeroed)
{
	void *pBlock = nullptr;
	const NSizeType size = ByteSize(count, elementSize);
	const NResult result = zeroed ? NCAlloc(size, &pBlock) : NAlloc(size, &pBlock);
	if (N_FAILED(result)) ThrowLastError(result);
	return pBlock;
}

void LVFree(void *pBlock) noexcept
{
	NFree(pBlock);
}

void *LVAllocateAligned(NSizeType count, NSizeType elementSize, bool zeroed)
{
	void *pBlock = nullptr;
	const NSizeType size = ByteSize(count, elementSize);
	const NResult result =
		zeroed ? NAlignedOffsetCAlloc(size, 64, 0, &pBlock) : NAlignedOffsetAlloc(size, 64, 0, &pBlock);
	if (N_FAILED(result)) ThrowLastError(result);
	return pBlock;
}

void LVFreeAligned(void *pBlock) noexcept
{
	NAlignedFree(pBlock);
}

}
