#include "PicturePool.h"

#include <NCheck.h>
#include <NObject.h>

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace
{

// A reader's caller holds one picture or two while the next is made; a
// caller that held many gives back more than is worth keeping.
constexpr size_t keptBlocks = 4;

// The block's record sits before its pixels, which start on a cache line.
constexpr NSizeType headerSize = 64;

}

struct PicturePool::Block
{
	PicturePool *pool;
	NSizeType size;

	NByte *Pixels() { return reinterpret_cast<NByte *>(this) + headerSize; }
	static Block *Make(PicturePool *pool, NSizeType size)
	{
		void *memory = std::aligned_alloc(headerSize, headerSize + (size + headerSize - 1) / headerSize * headerSize);
		return memory ? new (memory) Block{pool, size} : nullptr;
	}
	// A kept block's pixels are poisoned, so that a caller who reads an
	// image after freeing it is still caught.
	static void Free(Block *block)
	{
		ASAN_UNPOISON_MEMORY_REGION(block->Pixels(), block->size);
		std::free(block);
	}
};

NResult PicturePool::Create(PicturePool **ppPool)
{
	N_CHECK_NULL(ppPool);
	*ppPool = new (std::nothrow) PicturePool;
	return *ppPool ? N_OK : NSetError(N_E_OUT_OF_MEMORY);
}

PicturePool::~PicturePool()
{
	for (Block *block : kept_) Block::Free(block);
}

void PicturePool::Release()
{
	std::vector<Block *> kept;
	{
		std::lock_guard<std::mutex> lock(lock_);
		released_ = true;
		kept.swap(kept_);
	}
	for (Block *block : kept) Block::Free(block);
	Unref();
}

void PicturePool::Unref()
{
	if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NResult PicturePool::Take(NSizeType size, Block **ppBlock)
{
	Block *block = nullptr;
	std::vector<Block *> stale;
	{
		std::lock_guard<std::mutex> lock(lock_);
		// The pictures changed their size: the blocks kept fit no more.
		if (!kept_.empty() && kept_.back()->size != size) stale.swap(kept_);
		else if (!kept_.empty())
		{
			block = kept_.back();
			kept_.pop_back();
		}
	}
	for (Block *old : stale) Block::Free(old);
	if (block) ASAN_UNPOISON_MEMORY_REGION(block->Pixels(), block->size);
	else if (!(block = Block::Make(this, size))) return NSetError(N_E_OUT_OF_MEMORY);
	references_.fetch_add(1, std::memory_order_relaxed);
	*ppBlock = block;
	return N_OK;
}

void PicturePool::GiveBack(Block *block)
{
	{
		std::lock_guard<std::mutex> lock(lock_);
		if (!released_ && kept_.size() < keptBlocks && (kept_.empty() || kept_.back()->size == block->size))
		{
			ASAN_POISON_MEMORY_REGION(block->Pixels(), block->size);
			kept_.push_back(block);
			block = nullptr;
		}
	}
	if (block) Block::Free(block);
	Unref();
}

void PicturePool::OnImageFreed(HNObject, void *pParam)
{
	auto *block = static_cast<Block *>(pParam);
	block->pool->GiveBack(block);
}

NResult PicturePool::CreateImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
	NSizeType srcPixelsSize, NUInt32 flags, HNImage *phImage)
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	N_CHECK_NULL(pSrcPixels);
	if (srcStride == 0 || srcPixelsSize / srcStride < height)
		return NSetError(N_E_ARGUMENT, "srcPixelsSize is less than srcStride * height");
	NSizeType stride = 0;
	N_CHECK(NPixelFormatGetRowSize(npfRgb, width, 4, &stride));
	if (static_cast<NUInt64>(stride) * height > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	const NSizeType size = stride * height;
	// The source rows are read through an image over them, written into the
	// block in the image's own layout: channels and rows turned as the flags
	// say, by the image library's row conversion.
	HNImage hSource = nullptr;
	N_CHECK(NImageCreateWrapper(npfRgb, width, height, srcStride, const_cast<void *>(pSrcPixels), srcStride * height,
		NFalse, 0, &hSource));
	Block *block = nullptr;
	NResult result = Take(size, &block);
	if (N_SUCCEEDED(result))
		result = NImageCopyToData(hSource, npfRgb, width, height, stride, block->Pixels(), size, 0, 0,
			((flags & nifSrcReverseChannels) ? nifReverseChannels : 0) |
				((flags & nifSrcBottomToTop) ? nifBottomToTop : 0));
	NObjectFree(hSource);
	HNImage hImage = nullptr;
	if (N_SUCCEEDED(result))
		result = NImageCreateWrapper(npfRgb, width, height, stride, block->Pixels(), size, NFalse, 0, &hImage);
	if (N_SUCCEEDED(result)) result = NObjectAddDisposeCallback(hImage, OnImageFreed, block);
	if (N_FAILED(result))
	{
		if (hImage) NObjectFree(hImage);
		if (block) GiveBack(block);
		return result;
	}
	*phImage = hImage;
	return N_OK;
}
