#ifndef N_MEDIA_PROC_H_INCLUDED
#define N_MEDIA_PROC_H_INCLUDED

/* The image-processing library's module "NMediaProc".  It only identifies
   the library: the operations keep no state, and every call allocates its
   own work memory and frees it before returning.

   Every operation X comes in some of these forms:
     X(hImage, ..., pHResultImage)   a new image like the source
     XDst(hImage, hDstImage, ...)    into an image similar to the source
     XInPlace(hImage, ...)           over the source
     XRaw(width, height, pPixels, stride, pDstPixels, dstStride, ...)
     XRawInPlace(width, height, pPixels, stride, ...)
   The handle forms check handles and call the raw form, which checks the
   parameters.  Two grayscale images are similar when width, height and the
   declared minimum and maximum values are equal (stride and resolution play
   no part). */

#include <NCore.h>
#include <NImage.h>

N_BEGIN_C

N_API HNModule NMediaProcModuleOf(void) N_NOEXCEPT;
N_API NResult NMediaProcModuleCreate(HNModule *phModule) N_NOEXCEPT;
N_API NResult NMediaProcModuleInit(HNModule hModule) N_NOEXCEPT;
N_API NResult NMediaProcGetInfoA(NLibraryInfoA *pInfo) N_NOEXCEPT;
N_API NResult NMediaProcGetInfoW(NLibraryInfoW *pInfo) N_NOEXCEPT;

/* A new image of the source's size, declared range, resolutions and
   aspect flag, with the default stride. */
N_API NResult NGrayscaleImageCreateLike(HNImage hImage, HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NRgbImageCreateLike(HNImage hImage, HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NGrayscaleImageIsSimilar(HNImage hImage1, HNImage hImage2, NBool *pResult) N_NOEXCEPT;
N_API NResult NRgbImageIsSimilar(HNImage hImage1, HNImage hImage2, NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
