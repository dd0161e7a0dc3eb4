#ifndef N_GRAYSCALE_IMAGE_STATISTICS_H_INCLUDED
#define N_GRAYSCALE_IMAGE_STATISTICS_H_INCLUDED

/* Whole-image measures of 8-bit grayscale images, percentiles, the global
   normalisation to a target mean and deviation, and the contrast stretches.
   Means are rounded half up; the deviation is the rounded square root of the
   variance.  percent runs from 0 to 100; the percentile target count of N
   pixels is (N * percent + 50) / 100. */

#include <NMediaProc.h>

N_BEGIN_C

N_API NResult NGrayscaleImageFindMin(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageFindMinRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageFindMax(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageFindMaxRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageFindRange(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageFindRangeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) N_NOEXCEPT;
/* The 32-bit sum wraps for more than 16 843 009 white pixels. */
N_API NResult NGrayscaleImageGetSum(HNImage hImage, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetSumRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetMean(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetMeanRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) N_NOEXCEPT;
/* The rounded mean of squares minus the square of the rounded mean, modulo
   65 536 (it can fall below zero when all values lie within one level). */
N_API NResult NGrayscaleImageGetVariance(HNImage hImage, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetVarianceRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetDeviation(HNImage hImage, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetDeviationRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	NByte *pValue) N_NOEXCEPT;

N_API NResult NGrayscaleImageNormalize(HNImage hImage, NByte mean, NByte deviation, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeDst(HNImage hImage, HNImage hDstImage, NByte mean, NByte deviation) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeInPlace(HNImage hImage, NByte mean, NByte deviation) N_NOEXCEPT;
/* Works in place when both memories are the same. */
N_API NResult NGrayscaleImageNormalizeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte mean, NByte deviation) N_NOEXCEPT;

N_API NResult NGrayscaleImageGetLowerPercentile(HNImage hImage, NInt32 percent, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetLowerPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels,
	NSizeType stride, NInt32 percent, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetUpperPercentile(HNImage hImage, NInt32 percent, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetUpperPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels,
	NSizeType stride, NInt32 percent, NByte *pValue) N_NOEXCEPT;
/* The upper percentile is searched no lower than the lower one. */
N_API NResult NGrayscaleImageGetPercentileRange(HNImage hImage, NInt32 percent, NByte *pValue) N_NOEXCEPT;
N_API NResult NGrayscaleImageGetPercentileRangeRaw(NUInt32 width, NUInt32 height, const void *pPixels,
	NSizeType stride, NInt32 percent, NByte *pValue) N_NOEXCEPT;

/* Stretch between the smallest and largest value; a uniform image gives 128. */
N_API NResult NGrayscaleImageStretch(HNImage hImage, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchDst(HNImage hImage, HNImage hDstImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchInPlace(HNImage hImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride) N_NOEXCEPT;
/* Stretch between the lower and upper percentile; an empty range gives 128. */
N_API NResult NGrayscaleImageStretchPercentile(HNImage hImage, NInt32 percent, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileDst(HNImage hImage, HNImage hDstImage, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileInPlace(HNImage hImage, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels,
	NSizeType stride, void *pDstPixels, NSizeType dstStride, NInt32 percent) N_NOEXCEPT;

N_END_C

#endif
