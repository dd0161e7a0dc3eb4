#ifndef N_GRAYSCALE_IMAGE_FFT_H_INCLUDED
#define N_GRAYSCALE_IMAGE_FFT_H_INCLUDED

/* The two-dimensional discrete Fourier transform of 8-bit grayscale images
   whose sides are powers of two.  A spectrum is a pair of 32-bit float
   grayscale images (real and imaginary parts) of the image's size.  The
   forward transform takes v / 255 and uses exp(+2 pi i (y p / H + x q / W))
   without scaling; the inverse uses the opposite sign, scales by 1 / (W H)
   and maps the real parts to 0..255 over their range widened to at least
   -1..1. */

#include <NMediaProc.h>

N_BEGIN_C

N_API NResult NGrayscaleImageFft(HNImage hSrc, HNImage *pHDstReal, HNImage *pHDstImaginary) N_NOEXCEPT;
N_API NResult NGrayscaleImageInverseFft(HNImage hSrcReal, HNImage hSrcImaginary, HNImage *pHDst) N_NOEXCEPT;
/* Multiplies the spectrum in place by mask / 255. */
N_API NResult NGrayscaleImageFftMask(HNImage hSrcReal, HNImage hSrcImaginary, HNImage hMask) N_NOEXCEPT;
/* ln(|z| + 1) stretched over 0..255 (all 0 when it is the same everywhere). */
N_API NResult NGrayscaleImageFftMagnitude(HNImage hSrcReal, HNImage hSrcImaginary, HNImage *pHMagnitude) N_NOEXCEPT;
/* The smallest powers of two not below the image's width and height. */
N_API NResult NGrayscaleImageGetFftSize(HNImage hSrc, NUInt32 *pWidth, NUInt32 *pHeight) N_NOEXCEPT;

N_END_C

#endif
