#ifndef N_GRAYSCALE_IMAGE_TWO_IMAGE_OPERATIONS_H_INCLUDED
#define N_GRAYSCALE_IMAGE_TWO_IMAGE_OPERATIONS_H_INCLUDED

/* Operations combining two similar 8-bit grayscale images pixel by pixel.
   InPlace stores into the first image, InPlaceSecond into the second. */

#include <NMediaProc.h>

N_BEGIN_C

/* (weight1 p1 + (100 - weight1) p2 + 50) / 100, weight1 in 0..100. */
N_API NResult NGrayscaleImageBlend(HNImage hImage1, HNImage hImage2, NInt32 weight1, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageBlendDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage, NInt32 weight1) N_NOEXCEPT;
N_API NResult NGrayscaleImageBlendInPlace(HNImage hImage1, HNImage hImage2, NInt32 weight1) N_NOEXCEPT;
N_API NResult NGrayscaleImageBlendInPlaceSecond(HNImage hImage1, HNImage hImage2, NInt32 weight1) N_NOEXCEPT;
N_API NResult NGrayscaleImageBlendRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride, NInt32 weight1) N_NOEXCEPT;

N_API NResult NGrayscaleImageAbsDiff(HNImage hImage1, HNImage hImage2, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageAbsDiffDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageAbsDiffInPlace(HNImage hImage1, HNImage hImage2) N_NOEXCEPT;
N_API NResult NGrayscaleImageAbsDiffInPlaceSecond(HNImage hImage1, HNImage hImage2) N_NOEXCEPT;
N_API NResult NGrayscaleImageAbsDiffRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride) N_NOEXCEPT;

/* The rounded mean absolute difference; 0 for images without pixels. */
N_API NResult NGrayscaleImageGetMeanAbsDiff(HNImage hImage1, HNImage hImage2, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetMeanAbsDiffRaw(NUInt32 width, NUInt32 height, const void *pPixels1,
	NSizeType stride1, const void *pPixels2, NSizeType stride2, NByte *pValue) N_NOEXCEPT;
/* The correlation coefficient r mapped to 0..255 as (r + 1) * 127.5 rounded;
   0 when either image is uniform (or has no pixels). */
N_API NResult NGrayscaleImageGetCorrelation(HNImage hImage1, HNImage hImage2, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetCorrelationRaw(NUInt32 width, NUInt32 height, const void *pPixels1,
	NSizeType stride1, const void *pPixels2, NSizeType stride2, NByte *pValue) N_NOEXCEPT;

/* The correlation byte over the clipped window around each pixel; 0 where
   either window is uniform.  RawInPlace overwrites the first buffer. */
N_API NResult NGrayscaleImageCorrelationLocal(HNImage hImage1, HNImage hImage2, NInt32 window,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageCorrelationLocalDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage,
	NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageCorrelationLocalInPlace(HNImage hImage1, HNImage hImage2, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageCorrelationLocalInPlaceSecond(HNImage hImage1, HNImage hImage2, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageCorrelationLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels1,
	NSizeType stride1, const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride,
	NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageCorrelationLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels1,
	NSizeType stride1, const void *pPixels2, NSizeType stride2, NInt32 window) N_NOEXCEPT;

/* Fades hImage toward white where the criteria value is low: at or below
   lo the pixel becomes 255, at or above hi it is kept, in between it is
   pulled toward 255 by the square of the remaining distance.  lo < hi. */
N_API NResult NGrayscaleImageCriteriaFade(HNImage hImage, HNImage hCriteriaImage, NByte lo, NByte hi,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageCriteriaFadeDst(HNImage hImage, HNImage hCriteriaImage, HNImage hDstImage, NByte lo,
	NByte hi) N_NOEXCEPT;
N_API NResult NGrayscaleImageCriteriaFadeInPlace(HNImage hImage, HNImage hCriteriaImage, NByte lo, NByte hi) N_NOEXCEPT;
N_API NResult NGrayscaleImageCriteriaFadeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	const void *pCriteriaPixels, NSizeType criteriaStride, void *pDstPixels, NSizeType dstStride, NByte lo,
	NByte hi) N_NOEXCEPT;

/* Fades the parts of hImage that neither changed since hPrevImage nor carry
   local contrast, within the two images' common top-left rectangle: the
   change is the local mean (differenceWindow) of the difference of both
   images' local percentile stretches (window, percent), blended by weight
   (percent) with the current image's local percentile range, smoothed by
   mixWindow and used as the criteria of a fade between lo and hi. */
N_API NResult NGrayscaleImageHighlightChanges(HNImage hPrevImage, HNImage hImage, NInt32 window, NInt32 percent,
	NInt32 differenceWindow, NInt32 weight, NInt32 mixWindow, NByte lo, NByte hi) N_NOEXCEPT;

N_END_C

#endif
