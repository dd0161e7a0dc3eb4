#ifndef PICTURE_POOL_H_INCLUDED
#define PICTURE_POOL_H_INCLUDED

// The memory a reader's stream hands its pictures out in, used again and
// again as a capture allocator uses its buffers: each image the caller gets
// wraps a block of the pool, which comes back to the pool when the caller
// frees the image.  A fresh block for every picture would be given back to
// the system when freed and the next picture would fault its pages in
// again, one by one.  Large blocks come from the system directly, not from
// the heap, so that every one the pool does not keep goes back to the
// system as it is freed, whatever the host program's allocator does.
//
// The pool is counted: its owner holds one reference and every block out
// holds one, so an image may outlive the reader that made it; its block then
// goes back to the system when the image is freed.  A caller may hold any
// number of pictures: the pool makes blocks as they are needed and keeps a
// few of those that come back.

#include <NImage.h>

#include <atomic>
#include <mutex>
#include <vector>

class PicturePool
{
public:
	static NResult Create(PicturePool **ppPool);
	// The owner lets go: the blocks kept are freed, those out stay with
	// their images.
	void Release();

	// An RGB image of its own, as NImageCreateFromDataEx makes one from
	// 24-bit rows (flags: nifSrcReverseChannels, nifSrcBottomToTop), whose
	// pixels are a block of the pool.
	NResult CreateImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
		NSizeType srcPixelsSize, NUInt32 flags, HNImage *phImage);
	// The same image with its pixels still to come: Complete copies them
	// in, on the thread that hands the image out, so that the thread that
	// made the source goes on meanwhile.  The source stays readable until
	// release(owner), called once when it is copied or the image is freed
	// first.
	using ReleaseSource = void (*)(void *owner);
	NResult CreatePendingImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
		NSizeType srcPixelsSize, NUInt32 flags, ReleaseSource release, void *owner, HNImage *phImage);
	// Copies the pixels of an image CreatePendingImage made; nothing for
	// one whose pixels are in, or that the pool did not make.
	NResult Complete(HNImage hImage);

private:
	struct Block;

	PicturePool() = default;
	~PicturePool();
	NResult Take(NSizeType size, Block **ppBlock);
	// A block for the picture, and an image over it.
	NResult MakeImage(NUInt32 width, NUInt32 height, NSizeType srcStride, const void *pSrcPixels,
		NSizeType srcPixelsSize, Block **ppBlock, HNImage *phImage);
	void GiveBack(Block *block);
	void Unref();
	static void OnImageFreed(HNObject hImage, void *pParam);

	std::atomic<int> references_{1};
	std::mutex lock_;
	bool released_ = false;
	// Blocks that came back, all of one size (the latest picture size).
	std::vector<Block *> kept_;
	// Blocks of pending images whose pixels are still to come.
	std::vector<Block *> pending_;
};

#endif
