/*
 * Gives a block its storage, fills it and frees it, with capacity telling owned memory from
 * borrowed at each step.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "features/FeatureBlocks.h"

#include <cstring>

namespace Biometrics
{

namespace
{

constexpr NSizeType blockAlignment = 16;

}

NResult ReserveBlock(FeatureBlock &block, NSizeType size) noexcept
{
	if (block.capacity >= size && block.pData) return N_OK;
	// Releasing first resets the block, so a failed allocation leaves it empty rather than
	// pointing at freed memory.
	ReleaseBlock(block);
	void *pData = nullptr;
	// Owned storage never has capacity 0, which marks a borrowed block.
	const NSizeType allocated = size == 0 ? 1 : size;
	N_CHECK(NAlignedOffsetAlloc(allocated, blockAlignment, 0, &pData));
	block.pData = static_cast<NByte *>(pData);
	block.capacity = allocated;
	return N_OK;
}

NResult CopyBlock(FeatureBlock &block, const NByte *pSource, NSizeType size) noexcept
{
	// Forgets whatever the block held without freeing it, so the block passed in must not own
	// storage.
	block = FeatureBlock{};
	N_CHECK(ReserveBlock(block, size));
	if (size != 0) memcpy(block.pData, pSource, size);
	return N_OK;
}

void ReleaseBlock(FeatureBlock &block) noexcept
{
	if (block.capacity != 0) NAlignedFree(block.pData);
	block = FeatureBlock{};
}

NResult FillBlock(FeatureBlock &block, bool borrowed, const NByte *pSource, NSizeType size) noexcept
{
	if (borrowed)
	{
		block.pData = const_cast<NByte *>(pSource);
		block.capacity = 0;
		return N_OK;
	}
	N_CHECK(ReserveBlock(block, size));
	if (size != 0) memcpy(block.pData, pSource, size);
	return N_OK;
}

}
