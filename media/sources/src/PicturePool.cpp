#include "PicturePool.h"

#include <NCheck.h>
#include <NObject.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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
constexpr NSizeType headerSize = 128;

// Blocks of at least this size (the C library's first mapping threshold)
// are mapped from the system.
constexpr NSizeType mappedFrom = 128 * 1024;

}

struct PicturePool::Block
{
	PicturePool *pool;
	NSizeType size;
	// The rows still to be copied in, for a pending image.
	const void *source;
	NSizeType sourceStride;
	NUInt32 width, height, flags;
	ReleaseSource release;
	void *owner;

	// The rows in, as the image library turns channels and rows: through an
	// image over the source, into the block in the image's own layout.
	NResult Fill(NSizeType stride)
	{
		HNImage hSource = nullptr;
		N_CHECK(NImageCreateWrapper(npfRgb, width, height, sourceStride, const_cast<void *>(source),
			sourceStride * height, NFalse, 0, &hSource));
		const NResult result = NImageCopyToData(hSource, npfRgb, width, height, stride, Pixels(), size, 0, 0,
			((flags & nifSrcReverseChannels) ? nifReverseChannels : 0) |
				((flags & nifSrcBottomToTop) ? nifBottomToTop : 0));
		NObjectFree(hSource);
		return result;
	}
	void LetSourceGo()
	{
		if (release) release(owner);
		release = nullptr;
		source = nullptr;
	}

	NByte *Pixels() { return reinterpret_cast<NByte *>(this) + headerSize; }
	// Large blocks are mapped from the system and unmapped when freed, so
	// that what the caller frees goes back at once: heap blocks of their
	// size stay with the process once the C library's mapping threshold
	// has risen past them, which it does as mapped blocks are freed.
	// Smaller ones (below the threshold's starting value) come from the
	// heap, as they always did.
	static bool Mapped(NSizeType size) { return size >= mappedFrom; }
	static size_t MappedSize(NSizeType size)
	{
		static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		return (headerSize + size + page - 1) / page * page;
	}
	static Block *Make(PicturePool *pool, NSizeType size)
	{
		static_assert(sizeof(Block) <= headerSize, "a block's record fits before its pixels");
		void *memory = nullptr;
		if (!Mapped(size))
			memory = std::aligned_alloc(headerSize, headerSize + (size + headerSize - 1) / headerSize * headerSize);
		else if (void *mapped = mmap(nullptr, MappedSize(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
				 mapped != MAP_FAILED)
			memory = mapped;
		return memory ? new (memory) Block{pool, size, nullptr, 0, 0, 0, 0, nullptr, nullptr} : nullptr;
	}
	// A kept block's pixels are poisoned, so that a caller who reads an
	// image after freeing it is still caught.
	static void Free(Block *block)
	{
		ASAN_UNPOISON_MEMORY_REGION(block->Pixels(), block->size);
		if (Mapped(block->size)) munmap(block, MappedSize(block->size));
		else std::free(block);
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
	block->LetSourceGo();
	{
		std::lock_guard<std::mutex> lock(lock_);
		pending_.erase(std::remove(pending_.begin(), pending_.end(), block), pending_.end());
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

NResult PicturePool::MakeImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
	NSizeType srcPixelsSize, Block **ppBlock, HNImage *phImage)
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	N_CHECK_NULL(pSrcPixels);
	if (srcStride == 0 || srcPixelsSize / srcStride < height)
		return NSetError(N_E_ARGUMENT, "srcPixelsSize is less than srcStride * height");
	NSizeType rowSize = 0, stride = 0;
	N_CHECK(NPixelFormatGetRowSize(npfRgb, width, 1, &rowSize));
	if (srcStride < rowSize) return NSetError(N_E_ARGUMENT, "srcStride is less than expected for width");
	N_CHECK(NPixelFormatGetRowSize(npfRgb, width, 4, &stride));
	if (static_cast<NUInt64>(stride) * height > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	const NSizeType size = stride * height;
	Block *block = nullptr;
	N_CHECK(Take(size, &block));
	block->source = pSrcPixels;
	block->sourceStride = srcStride;
	block->width = width;
	block->height = height;
	HNImage hImage = nullptr;
	NResult result = NImageCreateWrapper(npfRgb, width, height, stride, block->Pixels(), size, NFalse, 0, &hImage);
	if (N_SUCCEEDED(result)) result = NObjectAddDisposeCallback(hImage, OnImageFreed, block);
	if (N_FAILED(result))
	{
		if (hImage) NObjectFree(hImage);
		GiveBack(block);
		return result;
	}
	*ppBlock = block;
	*phImage = hImage;
	return N_OK;
}

NResult PicturePool::CreateImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
	NSizeType srcPixelsSize, NUInt32 flags, HNImage *phImage)
{
	Block *block = nullptr;
	N_CHECK(MakeImage(width, height, srcStride, pSrcPixels, srcPixelsSize, &block, phImage));
	block->flags = flags;
	NSizeType stride = 0;
	NImageGetStride(*phImage, &stride);
	const NResult result = block->Fill(stride);
	block->source = nullptr;
	if (N_FAILED(result))
	{
		NObjectFree(*phImage);
		*phImage = nullptr;
	}
	return result;
}

NResult PicturePool::CreatePendingImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
	NSizeType srcPixelsSize, NUInt32 flags, ReleaseSource release, void *owner, HNImage *phImage)
{
	Block *block = nullptr;
	NResult result = MakeImage(width, height, srcStride, pSrcPixels, srcPixelsSize, &block, phImage);
	// The source goes now when there is no image to take it.
	if (N_FAILED(result))
	{
		if (release) release(owner);
		return result;
	}
	block->flags = flags;
	block->release = release;
	block->owner = owner;
	std::lock_guard<std::mutex> lock(lock_);
	pending_.push_back(block);
	return N_OK;
}

NResult PicturePool::Complete(HNImage hImage)
{
	void *pixels = nullptr;
	NSizeType stride = 0;
	N_CHECK(NImageGetPixels(hImage, &pixels));
	N_CHECK(NImageGetStride(hImage, &stride));
	Block *block = nullptr;
	{
		std::lock_guard<std::mutex> lock(lock_);
		auto found = std::find_if(pending_.begin(), pending_.end(),
			[pixels](Block *candidate) { return candidate->Pixels() == pixels; });
		if (found == pending_.end()) return N_OK;
		block = *found;
		pending_.erase(found);
	}
	const NResult result = block->Fill(stride);
	block->LetSourceGo();
	return result;
}
