#ifndef N_IHEAD_H_INCLUDED
#define N_IHEAD_H_INCLUDED

/* NIST IHead raster images: grey images of 1, 2, 4 or 8 bits, uncompressed
   or with the lossless compression 6, are read; images are written
   uncompressed as 8-bit grey. */

#include <NImageIO.h>

N_BEGIN_C

N_API HNType IHeadInfoTypeOf(void) N_NOEXCEPT;

/* Checks an info (its header fields) and an image for IHead; either may be
   NULL. */
N_API NResult IHeadInfoCheck(HNImageInfo hInfo, HNImage hImage) N_NOEXCEPT;

N_API NResult NImageCreateFromIHeadFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromIHeadFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromIHeadMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromIHeadStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageSaveToIHeadFileA(HNImage hImage, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToIHeadFileW(HNImage hImage, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToIHeadMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToIHeadStream(HNImage hImage, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
