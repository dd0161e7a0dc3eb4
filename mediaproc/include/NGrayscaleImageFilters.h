#ifndef N_GRAYSCALE_IMAGE_FILTERS_H_INCLUDED
#define N_GRAYSCALE_IMAGE_FILTERS_H_INCLUDED

/* Window filters of 8-bit grayscale images: the output pixel depends on the
   (2 * window + 1)-square around it, clipped to the image (pixels outside
   are not counted, so border windows are smaller).  The Raw forms read up to
   window rows below the row they write: their destination must not overlap
   the source; the RawInPlace forms keep copies of the rows they still need.
   Sums are kept in 64 bits, so no window size overflows them. */

#include <NMediaProc.h>

N_BEGIN_C

/* The rounded mean of the window. */
N_API NResult NGrayscaleImageLocalMean(HNImage hImage, NInt32 window, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalMeanDst(HNImage hImage, HNImage hDstImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalMeanInPlace(HNImage hImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalMeanRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalMeanRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window) N_NOEXCEPT;

/* The rounded square root of the window's rounded variance. */
N_API NResult NGrayscaleImageLocalDeviation(HNImage hImage, NInt32 window, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalDeviationDst(HNImage hImage, HNImage hDstImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalDeviationInPlace(HNImage hImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalDeviationRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalDeviationRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window) N_NOEXCEPT;

/* The global normalisation's rule with the window's mean and variance. */
N_API NResult NGrayscaleImageNormalizeLocal(HNImage hImage, NInt32 window, NByte mean, NByte deviation, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeLocalDst(HNImage hImage, HNImage hDstImage, NInt32 window, NByte mean, NByte deviation) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeLocalInPlace(HNImage hImage, NInt32 window, NByte mean, NByte deviation) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NByte mean, NByte deviation) N_NOEXCEPT;
N_API NResult NGrayscaleImageNormalizeLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window, NByte mean, NByte deviation) N_NOEXCEPT;

/* 255 where the pixel is at least the window's mean, else 0. */
N_API NResult NGrayscaleImageThresholdLocal(HNImage hImage, NInt32 window, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdLocalDst(HNImage hImage, HNImage hDstImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdLocalInPlace(HNImage hImage, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window) N_NOEXCEPT;

/* The rounded mean of the 3 x 3 neighbourhood inside the image. */
N_API NResult NGrayscaleImageSmooth(HNImage hImage, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageSmoothDst(HNImage hImage, HNImage hDstImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageSmoothInPlace(HNImage hImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageSmoothRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride) N_NOEXCEPT;
N_API NResult NGrayscaleImageSmoothRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride) N_NOEXCEPT;

/* The window's lower percentile. */
N_API NResult NGrayscaleImageLocalLowerPercentile(HNImage hImage, NInt32 window, NInt32 percent, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalLowerPercentileDst(HNImage hImage, HNImage hDstImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalLowerPercentileInPlace(HNImage hImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalLowerPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalLowerPercentileRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window, NInt32 percent) N_NOEXCEPT;

/* The window's upper percentile. */
N_API NResult NGrayscaleImageLocalUpperPercentile(HNImage hImage, NInt32 window, NInt32 percent, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalUpperPercentileDst(HNImage hImage, HNImage hDstImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalUpperPercentileInPlace(HNImage hImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalUpperPercentileRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalUpperPercentileRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window, NInt32 percent) N_NOEXCEPT;

/* The window's upper minus lower percentile, 0 when they cross. */
N_API NResult NGrayscaleImageLocalPercentileRange(HNImage hImage, NInt32 window, NInt32 percent, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalPercentileRangeDst(HNImage hImage, HNImage hDstImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalPercentileRangeInPlace(HNImage hImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalPercentileRangeRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageLocalPercentileRangeRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window, NInt32 percent) N_NOEXCEPT;

/* The pixel stretched between the window's percentiles; 128 for an empty range. */
N_API NResult NGrayscaleImageStretchPercentileLocal(HNImage hImage, NInt32 window, NInt32 percent, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileLocalDst(HNImage hImage, HNImage hDstImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileLocalInPlace(HNImage hImage, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NInt32 percent) N_NOEXCEPT;
N_API NResult NGrayscaleImageStretchPercentileLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window, NInt32 percent) N_NOEXCEPT;

N_END_C

#endif
