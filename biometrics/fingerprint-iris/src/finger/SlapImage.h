#ifndef FINGER_SLAP_IMAGE_H_INCLUDED
#define FINGER_SLAP_IMAGE_H_INCLUDED

// The 8-bit rows of an image that slap segmentation and finger detection
// read: the image's own plane when it is 8-bit grayscale, else a grayscale
// copy that lives as long as the view.

#include <NImage.h>

#include <cstddef>

namespace Biometrics
{

class SlapPixels
{
public:
	SlapPixels() = default;
	SlapPixels(const SlapPixels &) = delete;
	SlapPixels &operator=(const SlapPixels &) = delete;
	~SlapPixels() { NObjectFree(hCopy_); }

	NResult Open(HNImage hImage) noexcept;
	NInt32 Width() const noexcept { return width_; }
	NInt32 Height() const noexcept { return height_; }
	const NByte *Row(NInt32 y) const noexcept { return pixels_ + static_cast<std::size_t>(y) * stride_; }
	NByte At(NInt32 x, NInt32 y) const noexcept { return Row(y)[x]; }

private:
	HNImage hCopy_ = nullptr;
	const NByte *pixels_ = nullptr;
	NInt32 width_ = 0;
	NInt32 height_ = 0;
	std::size_t stride_ = 0;
};

// The checks slap segmentation makes of every image it is given: minimum
// and maximum values 0 and 255, sizes and resolutions within 32 bits.
NResult SlapCheckImage(HNImage hImage) noexcept;

}

#endif
