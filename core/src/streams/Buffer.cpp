/*
 * Keeps the memory block of an NBuffer record, replacing it in Reallocate when more room is
 * needed. Both growing calls return early if the capacity suffices, then test that growth is
 * allowed and that the new size is within MaxSize. Sizes stay 64-bit until those tests have passed
 * and are narrowed to NUInt32 only afterwards.
 */
#include "streams/Buffer.h"

#include <NMemory.h>

#include <NCheck.h>
#include "list/Growth.h"

#include <string.h>

namespace {

NResult Reallocate(NBuffer *pBuffer, NUInt32 capacity) noexcept
{
	// The pointer is tested too, so that NBufferInit with capacity 0 still reaches the allocator
	// although the capacities match.
	if (capacity == pBuffer->capacity && pBuffer->pointer) return N_OK;
	void *pBlock = pBuffer->pointer;
	if (pBuffer->alignment == 0)
	{
		// Works on a copy of the pointer, so a failure leaves the record as it was.
		N_CHECK(NReAlloc(&pBlock, capacity));
	}
	else
	{
		// The aligned reallocation releases the old block when it fails, so
		// the content moves only once the new block exists.
		N_CHECK(NAlignedOffsetAlloc(capacity, pBuffer->alignment, 0, &pBlock));
		// Copies the smaller of the two sizes: going from 16 to 64 bytes moves 16.
		if (pBuffer->pointer) memcpy(pBlock, pBuffer->pointer, pBuffer->capacity < capacity ? pBuffer->capacity : capacity);
		NAlignedFree(pBuffer->pointer);
	}
	pBuffer->pointer = static_cast<NByte *>(pBlock);
	pBuffer->capacity = capacity;
	return N_OK;
}

NResult CheckGrowable(const NBuffer *pBuffer) noexcept
{
	return pBuffer->growth == 0 ? NSetError(N_E_INVALID_OPERATION, "NBuffer is not growable") : N_OK;
}

NResult CheckMaxSize(const NBuffer *pBuffer, NInt64 value) noexcept
{
	return value > static_cast<NInt64>(pBuffer->MaxSize)
		? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is greater than NBuffer.MaxSize") : N_OK;
}

NUInt32 AtLeastMinimum(NInt64 capacity) noexcept
{
	return static_cast<NUInt32>(capacity < N_BUFFER_MIN_CAPACITY ? N_BUFFER_MIN_CAPACITY : capacity);
}

}

NResult NBufferInit(NBuffer *pBuffer, NUInt32 capacity, NUInt32 maxSize, NInt32 growth) noexcept
{
	*pBuffer = {maxSize, growth, 0, 0, nullptr};
	return Reallocate(pBuffer, capacity);
}

void NBufferDispose(NBuffer *pBuffer) noexcept
{
	// Alignment chose the allocator, so it must also choose the matching free and may not change
	// while a block is held.
	if (pBuffer->alignment == 0)
		NFree(pBuffer->pointer);
	else
		NAlignedFree(pBuffer->pointer);
	pBuffer->pointer = nullptr;
	pBuffer->capacity = 0;
}

NResult NBufferEnsureCapacity(NBuffer *pBuffer, NInt64 required) noexcept
{
	if (required <= static_cast<NInt64>(pBuffer->capacity)) return N_OK;
	N_CHECK(CheckGrowable(pBuffer));
	const NInt64 capacity = NGrownCapacity(pBuffer->capacity, pBuffer->growth, required, N_BUFFER_MIN_CAPACITY);
	// The limit applies to the grown capacity rather than to required.
	N_CHECK(CheckMaxSize(pBuffer, capacity));
	return Reallocate(pBuffer, AtLeastMinimum(capacity));
}

NResult NBufferReserveExactly(NBuffer *pBuffer, NInt64 value) noexcept
{
	if (value <= static_cast<NInt64>(pBuffer->capacity)) return N_OK;
	N_CHECK(CheckGrowable(pBuffer));
	N_CHECK(CheckMaxSize(pBuffer, value));
	return Reallocate(pBuffer, AtLeastMinimum(value));
}
