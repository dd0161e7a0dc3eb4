#ifndef FINGER_ROW_IMAGE_H_INCLUDED
#define FINGER_ROW_IMAGE_H_INCLUDED

// The image of every fingerprint extraction stage: an array of row pointers,
// each row width unsigned bytes.  The rows and their pointers are one block,
// so an image is freed at once; stages see only the row array.
//
// Pixel conventions: grayscale ridges are dark; binary and skeleton images
// have ridge pixels 0 and background 255.  An orientation image holds a
// ridge orientation 0..127 (128 steps to a half turn from +x toward +y, y
// downwards) in bits 0..6 and the bad-area flag in bit 7.

#include <NTypes.h>

namespace Biometrics
{

using FingerImage = NByte **;

inline constexpr NByte fingerBadFlag = 0x80;
inline constexpr NByte fingerOrientationMask = 0x7F;

// Rows of undefined contents; on failure *pImage is NULL.
NResult FingerAllocImage(NInt32 width, NInt32 height, FingerImage *pImage) noexcept;
void FingerFreeImage(FingerImage image) noexcept;
NResult FingerCopyImage(NInt32 width, NInt32 height, FingerImage destination, const FingerImage source) noexcept;
NResult FingerInvertImage(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept;
NResult FingerFillImage(NInt32 width, NInt32 height, FingerImage image, NByte value) noexcept;

// Owns one image for the length of a stage.
class FingerImageHolder
{
public:
	FingerImageHolder() = default;
	FingerImageHolder(const FingerImageHolder &) = delete;
	FingerImageHolder &operator=(const FingerImageHolder &) = delete;
	~FingerImageHolder() { FingerFreeImage(image_); }
	NResult Alloc(NInt32 width, NInt32 height) noexcept { return FingerAllocImage(width, height, &image_); }
	FingerImage Get() const noexcept { return image_; }

private:
	FingerImage image_ = nullptr;
};

}

#endif
