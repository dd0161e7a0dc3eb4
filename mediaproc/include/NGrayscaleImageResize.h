#ifndef N_GRAYSCALE_IMAGE_RESIZE_H_INCLUDED
#define N_GRAYSCALE_IMAGE_RESIZE_H_INCLUDED

/* Resizing a rectangle of an 8-bit grayscale image into a rectangle of
   another image or into a new image.  Equal rectangle sizes copy the rows
   whatever the mode.  Bilinear has exact paths for halving (2 x 2 rounded
   means) and doubling; other ratios use 8-bit fixed-point weights measured
   from the top-left corners of the pixels (not from their centres). */

#include <NMediaProc.h>

typedef enum NInterpolationMode_
{
	nimBilinear = 3,
	nimBicubic = 4, /* not implemented: fails unless the sizes are equal */
	nimNearestNeighbor = 5
} NInterpolationMode;

N_BEGIN_C

/* The new image keeps the source's declared range and aspect flag; its
   resolutions scale with the pixel counts (dstWidth / srcWidth across). */
N_API NResult NGrayscaleImageResize(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, NUInt32 dstWidth, NUInt32 dstHeight, NInterpolationMode interpolationMode,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageResizeDst(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop, NUInt32 dstWidth, NUInt32 dstHeight,
	NInterpolationMode interpolationMode) N_NOEXCEPT;
N_API NResult NGrayscaleImageResizeCore(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop, NUInt32 dstWidth, NUInt32 dstHeight,
	NInterpolationMode interpolationMode) N_NOEXCEPT;
N_API NResult NGrayscaleImageResizeNearestRaw(NUInt32 srcWidth, NUInt32 srcHeight, NSizeType srcStride,
	const void *pSrcPixels, NUInt32 dstWidth, NUInt32 dstHeight, NSizeType dstStride, void *pDstPixels) N_NOEXCEPT;
N_API NResult NGrayscaleImageResizeBilinearRaw(NUInt32 srcWidth, NUInt32 srcHeight, NSizeType srcStride,
	const void *pSrcPixels, NUInt32 dstWidth, NUInt32 dstHeight, NSizeType dstStride, void *pDstPixels) N_NOEXCEPT;

N_END_C

#endif
