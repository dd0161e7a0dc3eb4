/*
 * Marks what changed between two grayscale images by rewriting the current one in place. The two
 * are cut to their common top-left size, stretched locally and compared. The smoothed difference
 * is blended with the current image's local percentile range, smoothed again and handed to the
 * fade as its criteria.
 */
#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageTwoImageOperations.h>

#include "ImageForms.h"

using namespace MediaProc;

namespace
{

// An image over the top-left width x height pixels of another one.
NResult CreateView(const GrayImage &image, NUInt32 width, NUInt32 height, HNImage *phView) noexcept
{
	return NImageCreateWrapper(0x301001, width, height, image.stride, image.pixels, image.stride * height, NFalse, 0,
		phView);
}

struct Handles
{
	// Null until created, so the destructor can run after a failure at any step.
	HNImage prev = nullptr, current = nullptr, a = nullptr, b = nullptr;
	~Handles()
	{
		NObjectFree(prev);
		NObjectFree(current);
		NObjectFree(a);
		NObjectFree(b);
	}
};

} // namespace

NResult NGrayscaleImageHighlightChanges(HNImage hPrevImage, HNImage hImage, NInt32 window, NInt32 percent,
	NInt32 differenceWindow, NInt32 weight, NInt32 mixWindow, NByte lo, NByte hi) noexcept
{
	GrayImage prev, current;
	N_CHECK(CheckAndReadGray(hPrevImage, "hPrevImage", prev));
	N_CHECK(CheckAndReadGray(hImage, "hImage", current));
	const NUInt32 width = prev.width < current.width ? prev.width : current.width;
	const NUInt32 height = prev.height < current.height ? prev.height : current.height;
	Handles h;
	N_CHECK(CreateView(prev, width, height, &h.prev));
	N_CHECK(CreateView(current, width, height, &h.current));
	N_CHECK(NGrayscaleImageStretchPercentileLocal(h.prev, window, percent, &h.a));
	N_CHECK(NGrayscaleImageStretchPercentileLocal(h.current, window, percent, &h.b));
	N_CHECK(NGrayscaleImageAbsDiffInPlace(h.a, h.b));
	N_CHECK(NGrayscaleImageLocalMeanDst(h.a, h.b, differenceWindow));
	// Has to come before the fade, which overwrites the pixels of h.current. h.a is free for reuse
	// because its difference is already averaged into h.b.
	N_CHECK(NGrayscaleImageLocalPercentileRangeDst(h.current, h.a, window, percent));
	N_CHECK(NGrayscaleImageBlendInPlace(h.b, h.a, weight));
	N_CHECK(NGrayscaleImageLocalMeanDst(h.b, h.a, mixWindow));
	N_CHECK(NGrayscaleImageCriteriaFadeInPlace(h.current, h.a, lo, hi));
	return N_OK;
}
