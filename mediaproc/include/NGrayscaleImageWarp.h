#ifndef N_GRAYSCALE_IMAGE_WARP_H_INCLUDED
#define N_GRAYSCALE_IMAGE_WARP_H_INCLUDED

/* Cutting a rotated, scaled rectangle out of an 8-bit grayscale image into a
   destination of its own size.  The rectangle is centred on the source point
   (scale * centerX, scale * centerY), turned by angle (radians) and spans
   halfWidth and halfHeight source pixels (times scale) each way from the
   centre; it is sampled bilinearly in single precision.  Destination pixels
   that fall outside the source (the last row and column count as outside)
   get backgroundColor (0..255), or with -1 are filled from their inner
   neighbours, nearest to the centre first. */

#include <NMediaProc.h>

N_BEGIN_C

/* Scales by the integer factor k between two resolutions: pixels repeated
   k x k times to enlarge, k x k block means (rounded) to shrink.
   *pScale receives k or 1 / k.  When the factor is 1 no image is made:
   *phResultImage is hImage itself, so the caller must free the result only
   when it differs from hImage. */
N_API NResult NGrayscaleImageScaleToResolution(HNImage hImage, NDouble resolution, NDouble targetResolution,
	HNImage *phResultImage, NDouble *pScale) N_NOEXCEPT;
N_API NResult NGrayscaleImageWarp(HNImage hImage, HNImage hDstImage, NDouble scale, NInt32 centerX, NInt32 centerY,
	NDouble angle, NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor) N_NOEXCEPT;
/* stride 0: the default stride. */
N_API NResult NGrayscaleImageCreateWarped(HNImage hImage, NDouble scale, NInt32 centerX, NInt32 centerY,
	NDouble angle, NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor, NUInt32 width, NUInt32 height,
	NSizeType stride, HNImage *phResultImage) N_NOEXCEPT;
/* Brings the source first to the scale at which halfWidth matches half the
   destination's width (an integer factor), then warps it. */
N_API NResult NGrayscaleImageRotate(HNImage hImage, HNImage hDstImage, NInt32 centerX, NInt32 centerY, NDouble angle,
	NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor) N_NOEXCEPT;
N_API NResult NGrayscaleImageCreateRotated(HNImage hImage, NInt32 centerX, NInt32 centerY, NDouble angle,
	NInt32 halfWidth, NInt32 halfHeight, NInt32 backgroundColor, NUInt32 width, NUInt32 height, NSizeType stride,
	HNImage *phResultImage) N_NOEXCEPT;

N_END_C

#endif
