#ifndef N_RGB_IMAGE_OPERATIONS_H_INCLUDED
#define N_RGB_IMAGE_OPERATIONS_H_INCLUDED

/* Operations on 24-bit colour images (NRgbImage: three bytes a pixel,
   channel 0 first).  Two colour images are similar when width, height and
   all channels of the declared minimum and maximum are equal.

   The colour raw forms take (width, height, stride, pPixels, pMinValue,
   pMaxValue, dstStride, pDstPixels, ...); a stride is too small when
   stride / 3 is below the width.  Matrix and blend coefficients are 16.16
   fixed point: trunc(c * 65536), summed in 32-bit integers. */

#include <NMediaProc.h>
#include <NTypedImages.h>

N_BEGIN_C

/* Each channel c mapped through the grayscale brightness/contrast table of
   (minimum c, maximum c, brightness c, contrast c). */
N_API NResult NRgbImageBrightnessContrast(HNImage hImage, NDouble brightness, NDouble contrast,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NRgbImageBrightnessContrastDst(HNImage hImage, HNImage hDstImage, NDouble brightness,
	NDouble contrast) N_NOEXCEPT;
N_API NResult NRgbImageBrightnessContrastInPlace(HNImage hImage, NDouble brightness, NDouble contrast) N_NOEXCEPT;
N_API NResult NRgbImageBrightnessContrastChannels(HNImage hImage, NDouble brightness0, NDouble contrast0,
	NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NRgbImageBrightnessContrastChannelsDst(HNImage hImage, HNImage hDstImage, NDouble brightness0,
	NDouble contrast0, NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2) N_NOEXCEPT;
N_API NResult NRgbImageBrightnessContrastChannelsInPlace(HNImage hImage, NDouble brightness0, NDouble contrast0,
	NDouble brightness1, NDouble contrast1, NDouble brightness2, NDouble contrast2) N_NOEXCEPT;
/* The three brightness values come first, then the three contrast values. */
N_API NResult NRgbImageBrightnessContrastRaw(NUInt32 width, NUInt32 height, NSizeType stride, const void *pPixels,
	const NRgb *pMinValue, const NRgb *pMaxValue, NSizeType dstStride, void *pDstPixels, NDouble brightness0,
	NDouble brightness1, NDouble brightness2, NDouble contrast0, NDouble contrast1, NDouble contrast2) N_NOEXCEPT;

/* Per channel (M - v) mod 256, M the larger declared bound of the channel. */
N_API NResult NRgbImageInvert(HNImage hImage, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NRgbImageInvertDst(HNImage hImage, HNImage hDstImage) N_NOEXCEPT;
N_API NResult NRgbImageInvertInPlace(HNImage hImage) N_NOEXCEPT;
N_API NResult NRgbImageInvertRaw(NUInt32 width, NUInt32 height, NSizeType stride, const void *pPixels,
	const NRgb *pMinValue, const NRgb *pMaxValue, NSizeType dstStride, void *pDstPixels) N_NOEXCEPT;

/* pColorMatrix: 16 doubles, row-major m[r][c]; rows 0..2 weigh input
   channels 0..2, row 3 is a constant in pixel units; columns 0..2 give the
   output channels (clamped to 0..255).  The destination must be at least as
   wide and high as the source (it need not be similar). */
N_API NResult NRgbImageApplyColorMatrix(HNImage hImage, const NDouble *pColorMatrix, HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NRgbImageApplyColorMatrixDst(HNImage hImage, HNImage hDstImage, const NDouble *pColorMatrix) N_NOEXCEPT;
N_API NResult NRgbImageApplyColorMatrixInPlace(HNImage hImage, const NDouble *pColorMatrix) N_NOEXCEPT;

/* Image B over image A into D.  B is a colour image or an 8-bit grayscale
   image (its value standing for all three channels); A, B and D have the
   same width and height.  InPlace stores into A.

   Overlay: B is transformed by the matrix as above, except that row 3 is in
   units of the full range (times 255); column 3 gives the opacity a (1.0 is
   65 280 of 65 536), and D = (A (65536 - a) + a t) >> 16, clamped. */
N_API NResult NRgbImageOverlay(HNImage hImageA, HNImage hImageB, const NDouble *pColorMatrix,
	HNImage *pHResultImage) N_NOEXCEPT;
N_API NResult NRgbImageOverlayDst(HNImage hImageA, HNImage hImageB, HNImage hImageD,
	const NDouble *pColorMatrix) N_NOEXCEPT;
N_API NResult NRgbImageOverlayInPlace(HNImage hImageA, HNImage hImageB, const NDouble *pColorMatrix) N_NOEXCEPT;

/* D = (A (65536 - w) + B w) >> 16 with w = trunc(alpha 65536); alpha is
   clamped to 0..1 (not a number counts as 0). */
N_API NResult NRgbImageBlend(HNImage hImageA, HNImage hImageB, NDouble alpha, HNImage *pHImageD) N_NOEXCEPT;
N_API NResult NRgbImageBlendDst(HNImage hImageA, HNImage hImageB, HNImage hImageD, NDouble alpha) N_NOEXCEPT;
N_API NResult NRgbImageBlendInPlace(HNImage hImageA, HNImage hImageB, NDouble alpha) N_NOEXCEPT;

/* D_c = (f A_c + k_c B_c) >> 16 with f = trunc(65536 - alpha 65536) and
   k_c = trunc(alpha tint_c 65536); alpha and the tints are clamped to 0..1. */
N_API NResult NRgbImageBlendTinted(HNImage hImageA, HNImage hImageB, NDouble alpha, NDouble tint0, NDouble tint1,
	NDouble tint2, HNImage *pHImageD) N_NOEXCEPT;
N_API NResult NRgbImageBlendTintedDst(HNImage hImageA, HNImage hImageB, HNImage hImageD, NDouble alpha,
	NDouble tint0, NDouble tint1, NDouble tint2) N_NOEXCEPT;
N_API NResult NRgbImageBlendTintedInPlace(HNImage hImageA, HNImage hImageB, NDouble alpha, NDouble tint0,
	NDouble tint1, NDouble tint2) N_NOEXCEPT;

N_END_C

#endif
