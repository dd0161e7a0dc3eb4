#ifndef N_GRAYSCALE_IMAGE_POINT_OPERATIONS_H_INCLUDED
#define N_GRAYSCALE_IMAGE_POINT_OPERATIONS_H_INCLUDED

/* Operations on 8-bit grayscale images whose output pixel depends on the
   same input pixel only.  The raw forms of the inversion and the
   brightness/contrast take the declared minimum and maximum that the handle
   forms read from the image. */

#include <NMediaProc.h>

N_BEGIN_C

/* 255 where v >= threshold, else 0. */
N_API NResult NGrayscaleImageThreshold(HNImage hImage, NByte threshold, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdDst(HNImage hImage, HNImage hDstImage, NByte threshold) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdInPlace(HNImage hImage, NByte threshold) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte threshold) N_NOEXCEPT;
N_API NResult NGrayscaleImageThresholdRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NByte threshold) N_NOEXCEPT;

/* (M - v) mod 256 with M the larger declared bound: 255 - v for 0..255. */
N_API NResult NGrayscaleImageInvert(HNImage hImage, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageInvertDst(HNImage hImage, HNImage hDstImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageInvertInPlace(HNImage hImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageInvertRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NByte minValue, NByte maxValue) N_NOEXCEPT;

/* Brightness and contrast run from -1 to 1 (clamped; 0 and 0 is nearly the
   identity); the declared range bounds every output. */
N_API NResult NGrayscaleImageMakeBrightnessContrastTable(NByte *pTable, NByte minValue, NByte maxValue,
	NDouble brightness, NDouble contrast) N_NOEXCEPT;
N_API NResult NGrayscaleImageBrightnessContrast(HNImage hImage, NDouble brightness, NDouble contrast,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageBrightnessContrastDst(HNImage hImage, HNImage hDstImage, NDouble brightness,
	NDouble contrast) N_NOEXCEPT;
N_API NResult NGrayscaleImageBrightnessContrastInPlace(HNImage hImage, NDouble brightness, NDouble contrast) N_NOEXCEPT;
N_API NResult NGrayscaleImageBrightnessContrastRaw(NUInt32 width, NUInt32 height, const void *pPixels,
	NSizeType stride, void *pDstPixels, NSizeType dstStride, NByte minValue, NByte maxValue, NDouble brightness,
	NDouble contrast) N_NOEXCEPT;

N_END_C

#endif
